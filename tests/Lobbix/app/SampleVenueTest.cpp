// The sample venue as the run command makes it, tried as a new user would:
// the settings read at start-up, the IC member card in its folder read
// through the simulated reader, a key card made for the guest in room 201
// on the simulated encoder, the logo, and the message panel on 127.0.0.1.

#include "../FrontDeskInstallation.h"

#include <board/BoardCommands.h>
#include <board/GuestKeyCard.h>
#include <common/LobbixApp.h>
#include <devices/Ic4442Card.h>
#include <devices/LPTCtrlEx.h>
#include <panels/BroadSock.h>
#include <rooms/DlgKfMulbjz.h>

#include <Schemore/SampleInstallation.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/Gbk.h>
#include <platform/MessageBox.h>
#include <platform/PrintFrame.h>

#include <QFile>
#include <QLineEdit>
#include <QPixmap>

#include <TestSupport.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Runs the production classes against a freshly made try-out installation on SQLite, so the tests
// need no database server. The application object supplies the settings, and the member card, the
// key card, the receipt and the bill are then each driven through their own class. The simulated
// devices work on plain files in the installation folder, which is why the tests compare the
// results with files or database rows there. Every test depends on SetUp having made the
// installation, since m_desk supplies the folder, the settings and the databases.
class SampleVenueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::InstallationSetup setup{testsupport::Engine::SQLite, 1};
        setup.tryOut = true;
        // A failed installation is a fatal failure here, not a skip, and GoogleTest then does not
        // run the test body.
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
    // Sending and listening are separate settings, so both are checked: with either one off
    // loopback the try-out would reach beyond this machine.
    const BroadcastEndpoint endpoint =
        BroadcastEndpointOf(app.m_strBroadcastAddress, app.m_strBroadcastListenAddress, app.m_nBroadcastPort);
    EXPECT_EQ(endpoint.sendAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(endpoint.listenAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(endpoint.sendPort, 5000);
    // A QPixmap is null both when the file is missing and when it cannot be decoded, so this
    // covers the two cases at once.
    EXPECT_FALSE(QPixmap(InFolder("vqlogo.png")).isNull());
    // F9 and the other board commands start on the selected room.
    EXPECT_EQ(app.m_nDbbh, 1);
    EXPECT_EQ(BoardCommandTable::HandedNumber(app.m_nDbbh, true, QStringLiteral("201")), QStringLiteral("201"));
}

TEST_F(SampleVenueTest, TheIcCardInTheReaderIsASampleMemberOfThisVenue)
{
    CIc4442Card card;
    card.Open();
    ASSERT_TRUE(card.IsReaderOpen());
    ASSERT_EQ(card.ReadCard(), 1) << card.m_nStatus;
    // The values read stay in the card object after the reader is closed; the comparisons below
    // rely on that.
    card.Close();
    EXPECT_EQ(card.m_nCardCode, m_desk.App().m_nMemberCardCode);
    CADORecordset rs(m_desk.MemberDb());
    ASSERT_TRUE(rs.Open(QStringLiteral("select * from tbl_Member_Manage where strCardNumber=?"), {card.m_strCardNo}));
    ASSERT_FALSE(rs.IsEOF()) << card.m_strCardNo.toStdString();
    EXPECT_EQ(rs.FieldString(QStringLiteral("strMemberName")), QStringLiteral("张三"));
    // The balance and points are held twice, on the card and in the member's row, and the two
    // copies must agree.
    EXPECT_DOUBLE_EQ(card.m_fBalance, rs.FieldFloat(QStringLiteral("fRemainMoney")));
    EXPECT_DOUBLE_EQ(card.m_fPoints, rs.FieldFloat(QStringLiteral("fIntegral")));
}

TEST_F(SampleVenueTest, AKeyCardIsMadeForTheGuestInRoom201)
{
    platform::MessageBoxScript boxes;
    GuestKeyCard(nullptr).IssueGuestCard(QString::fromLatin1(schemore::kTryOutRoom));
    // Comparing the whole list also proves that no second box, such as an error, came up.
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("发卡结束")});
    QFile card(InFolder("simcard-LOCK9200T.txt"));
    ASSERT_TRUE(card.open(QIODevice::ReadOnly));
    const QByteArray text = card.readAll();
    EXPECT_TRUE(text.contains("adel.room=")) << text.constData();
    EXPECT_TRUE(text.contains("201")) << text.constData();
}

TEST_F(SampleVenueTest, AReceiptPrintsIntoTheOwnerOnlyPrinterFile)
{
    const QString path = InFolder("receipt-printer.prn");
    ASSERT_EQ(m_desk.App().m_strReceiptPort, path);
    ASSERT_TRUE(QFile::exists(path));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type;
    // 0600 is read and write for the owner alone.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    CLPTCtrlEx printer(ReceiptPrinterSettingsOf(&m_desk.App()));
    EXPECT_EQ(printer.PrintReceipt({QStringLiteral("消费合计: 88.00")}), 1);
    // The second receipt must be added after the first: both texts are looked for in the file
    // below.
    EXPECT_EQ(printer.PrintReceipt({QStringLiteral("找零: 2.00")}), 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray printed = file.readAll();
    // The printer file holds GBK bytes, so the expected text is converted before the search.
    EXPECT_TRUE(printed.contains(platform::ToGbk(QStringLiteral("消费合计: 88.00"))));
    EXPECT_TRUE(printed.contains(platform::ToGbk(QStringLiteral("找零: 2.00"))));
}

TEST_F(SampleVenueTest, TheGuestBillIsPreviewedWithoutAPrinter)
{
    platform::MessageBoxScript boxes;
    platform::PrintCapture capture(InFolder("prints"));
    CDlgKfMulbjz dlg;
    dlg.m_strRoom = QString::fromLatin1(schemore::kTryOutRoom);
    dlg.OnInitDialog();
    // The opening reads must be finished before the amount is copied from edit 1264 below.
    testsupport::AwaitOpeningReads(dlg);
    // The guest pays what is due, so the bill balances and may be printed.
    dlg.findChild<QLineEdit*>(QStringLiteral("1263"))->setText(dlg.findChild<QLineEdit*>(QStringLiteral("1264"))->text());
    dlg.UpdateBalance();
    dlg.OnPrintBill();
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front().toStdString();
    ASSERT_EQ(capture.Jobs().size(), 1u);
    EXPECT_FALSE(capture.Jobs().front().directPrint);
}

} // namespace
