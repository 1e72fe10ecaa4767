// The sample venue as the run command makes it, tried as a new user would:
// the settings read at start-up, the IC member card in its folder read
// through the simulated reader, a key card made for the guest in room 201
// on the simulated encoder, the logo, and the message panel on 127.0.0.1.

#include "../FrontDeskInstallation.h"

#include <board/GuestKeyCard.h>
#include <common/LobbixApp.h>
#include <devices/Ic4442Card.h>
#include <panels/BroadSock.h>

#include <Schemore/SampleInstallation.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/MessageBox.h>

#include <QFile>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

class SampleVenueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::InstallationSetup setup{testsupport::Engine::SQLite, 1};
        setup.tryOut = true;
        ASSERT_TRUE(m_desk.Make(setup));
    }
    QString InFolder(const char* name) const { return m_desk.Folder() + QLatin1Char('/') + QLatin1String(name); }

    FrontDeskInstallation m_desk;
};

TEST_F(SampleVenueTest, StartUpReadsTheSimulatedDevicesAndTheLoopbackNetwork)
{
    const CLobbixApp& app = m_desk.App();
    EXPECT_EQ(app.m_nLockKind, 1);
    EXPECT_EQ(app.m_strLockServer, QStringLiteral("(local)"));
    EXPECT_EQ(app.m_nMemberCardKind, 1);
    EXPECT_EQ(app.m_nMemberCardCode, schemore::kTryOutCardCode);
    const BroadcastEndpoint endpoint =
        BroadcastEndpointOf(app.m_strBroadcastAddress, app.m_strBroadcastListenAddress, app.m_nBroadcastPort);
    EXPECT_EQ(endpoint.sendAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(endpoint.listenAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(endpoint.sendPort, 5000);
    EXPECT_FALSE(QPixmap(InFolder("vqlogo.png")).isNull());
}

TEST_F(SampleVenueTest, TheIcCardInTheReaderIsASampleMemberOfThisVenue)
{
    CIc4442Card card;
    card.Open();
    ASSERT_TRUE(card.IsReaderOpen());
    ASSERT_EQ(card.ReadCard(), 1) << card.m_nStatus;
    card.Close();
    EXPECT_EQ(card.m_nCardCode, m_desk.App().m_nMemberCardCode);
    CADORecordset rs(m_desk.MemberDb());
    ASSERT_TRUE(rs.Open(QStringLiteral("select * from tbl_Member_Manage where strCardNumber=?"), {card.m_strCardNo}));
    ASSERT_FALSE(rs.IsEOF()) << card.m_strCardNo.toStdString();
    EXPECT_EQ(rs.FieldString(QStringLiteral("strMemberName")), QStringLiteral("张三"));
    EXPECT_DOUBLE_EQ(card.m_fBalance, rs.FieldFloat(QStringLiteral("fRemainMoney")));
    EXPECT_DOUBLE_EQ(card.m_fPoints, rs.FieldFloat(QStringLiteral("fIntegral")));
}

TEST_F(SampleVenueTest, AKeyCardIsMadeForTheGuestInRoom201)
{
    platform::MessageBoxScript boxes;
    GuestKeyCard(nullptr).IssueGuestCard(QString::fromLatin1(schemore::kTryOutRoom));
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("发卡结束")});
    QFile card(InFolder("simcard-LOCK9200T.txt"));
    ASSERT_TRUE(card.open(QIODevice::ReadOnly));
    const QByteArray text = card.readAll();
    EXPECT_TRUE(text.contains("adel.room=")) << text.constData();
    EXPECT_TRUE(text.contains("201")) << text.constData();
}

} // namespace
