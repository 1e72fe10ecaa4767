// Names from the databases are shown as text wherever the front desk shows
// them: a room name and a pay-TV title on the board's due-out line, its tool
// tip and the statistics, an item name in the bill lines, a member's name in
// the checkouts. Each hostile name is shown literally, at the size of a line
// of text, and the file it names as an image is never opened. On both
// engines.

#include "../FrontDeskInstallation.h"

#include <OutsideText.h>

#include <board/BoardTimer.h>
#include <board/LobbixView.h>
#include <board/TileListCtrl.h>
#include <consumption/DlgCsLbjz.h>
#include <oldtags/DlgGukejiezhang.h>

#include <Tablor/ConnectionString.h>

#include <platform/Profile.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace {

using testsupport::Hostile;

const QDateTime kNow(QDate(2026, 5, 1), QTime(14, 0, 0));

class HostileNameTest : public ::testing::TestWithParam<std::tuple<testsupport::Engine, Hostile>> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_trap.Ready());
        m_name = testsupport::HostileText(std::get<1>(GetParam()), m_trap);
        testsupport::InstallationSetup setup;
        setup.engine = std::get<0>(GetParam());
        if (!m_desk.Make(setup, kNow))
            GTEST_SKIP();
    }
    void TearDown() override { QToolTip::hideText(); }

    // Names sample room 101 `m_name` and puts a guest in it until `end`,
    // on bill B1, with one line of an item named `m_name`.
    void OccupyTheHostileRoom(const QDateTime& end)
    {
        m_desk.Run(QStringLiteral("update tbl_base_bhsz set strbhname=?, nbhzt=1, strkdh='B1' where strbhname='101' "
                                  "and nxtlbIndex=1"),
                   {m_name});
        m_desk.Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nxtlbIndex) values ('B1', ?, 0, 1)"),
                   {kNow.addDays(-1)});
        m_desk.Run(QStringLiteral("insert into tbl_jz_kdbhsyb (strkdh, nbhIndex, strbhname, dtkssj, dtjssj, nztbz, "
                                  "nxtlbIndex) select 'B1', nbhIndex, strbhname, ?, ?, 0, 1 from tbl_base_bhsz where "
                                  "strbhname=? and nxtlbIndex=1"),
                   {kNow.addDays(-1), end, m_name});
        m_desk.Run(QStringLiteral("insert into tbl_jz_bkxfb (strkdh, strbhname, strxfxmname, fjg, fsm, dtjlsj, nzs, "
                                  "strdlzh, nxtlbIndex, fxfzkl) values ('B1', ?, ?, 20, 1, ?, 0, 'admin', 1, 1)"),
                   {m_name, m_name, kNow.addSecs(-3600)});
    }

    // A pay-TV database beside the installation holding a charge for the
    // hostile room with the hostile title, whose fee is no amount: it stays
    // pending.
    void AddPendingPayTvCharge()
    {
        const QString settings = m_desk.SettingsPath();
        const QString catalogue = QStringLiteral("vod");
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("VODTYPE"), QStringLiteral("1"), settings);
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("PROVIDER"), QStringLiteral("SQLite"), settings);
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("DATASERVER"), m_desk.Folder(), settings);
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("DATA"), catalogue, settings);
        m_desk.App().ReadSettings();
        const QString connection =
            tablor::ConnectionString::Build(QString(), m_desk.Folder(), catalogue, QString(), QString());
        QString error;
        ASSERT_TRUE(tablor::CreateDatabase(connection, error)) << error.toStdString();
        CADODatabase vod;
        ASSERT_EQ(vod.Open(connection), 1);
        m_desk.Run(QStringLiteral("create table vjdetail (ID integer primary key, FJH varchar(50), JMMC varchar(100), "
                                  "KSSJ datetime, JF float, ZT int)"),
                   {}, &vod);
        m_desk.Run(QStringLiteral("insert into vjdetail (FJH, JMMC, KSSJ, JF, ZT) values (?, ?, ?, 'abc', 1)"),
                   {m_name, m_name, kNow.addSecs(-1800)}, &vod);
    }

    void AddMember(const QString& number)
    {
        m_desk.Run(QStringLiteral("insert into tbl_Member_Manage (strMemberNumber, strMemberName, fRemainMoney, "
                                  "fIntegral, iMemberGradeID) values (?, ?, 50, 3, 0)"),
                   {number, m_name}, m_desk.MemberDb());
    }

    testsupport::FileOpenTrap m_trap;
    QString m_name;
    FrontDeskInstallation m_desk;
    platform::MessageBoxScript m_boxes;
};

TEST_P(HostileNameTest, TheBoardShowsTheRoomTitleAndItemAsText)
{
    OccupyTheHostileRoom(kNow.addSecs(10 * 60));
    AddPendingPayTvCharge();

    CLobbixView view;
    view.resize(1280, 720);
    view.show();
    auto* work = view.findChild<BoardTimer*>();
    ASSERT_NE(work, nullptr);
    work->SetWorkstationClock([] { return kNow; });
    view.OnTimer();
    work->WaitForImport();

    // The due-out line and its tool tip, the pending charge.
    QLabel* dueOut = view.DueOutLabel();
    EXPECT_EQ(dueOut->text(), m_name + QLatin1Char(';'));
    EXPECT_EQ(testsupport::LiteralLabelProblem(*dueOut, m_name).toStdString(), "");
    EXPECT_TRUE(dueOut->toolTip().startsWith(QStringLiteral("点播未入账: %1 电影(%1) ").arg(m_name)))
        << dueOut->toolTip().toStdString();
    QLabel* tip = testsupport::HoverToolTip(*dueOut);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), dueOut->toolTip());
    EXPECT_EQ(testsupport::LiteralLabelProblem(*tip, m_name).toStdString(), "");
    tip->grab();
    EXPECT_TRUE(view.StatText().contains(QStringLiteral("电影(%1)").arg(m_name)));

    // The bill lines of the room, as a click on its tile shows them.
    view.ArrangeTiles();
    for (int i = 0; i < view.TileList()->GetItemCount(); ++i)
        if (view.TileList()->GetItemData(i)->strbhname == m_name)
            QTest::mouseClick(view.TileList()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              view.TileList()->GetItemRect(i).center());
    ASSERT_EQ(view.SelectedName(), m_name);
    ASSERT_EQ(view.BillList()->topLevelItemCount(), 1);
    EXPECT_EQ(view.BillList()->topLevelItem(0)->text(0), m_name);

    EXPECT_EQ(testsupport::LabelsReadingMarkup(view).toStdString(), "");
    view.grab();
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().toStdString();
    EXPECT_FALSE(m_trap.Opened());
}

TEST_P(HostileNameTest, TheMemberConsumptionCheckoutShowsTheMembersNameAsText)
{
    AddMember(QStringLiteral("M001"));
    CDlgCsLbjz dlg;
    dlg.show();
    ASSERT_TRUE(dlg.LoadMember(QStringLiteral("M001")));

    auto* name = dlg.findChild<QLabel*>(QStringLiteral("1117"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), m_name);
    EXPECT_EQ(testsupport::LiteralLabelProblem(*name, m_name).toStdString(), "");
    EXPECT_EQ(testsupport::LabelsReadingMarkup(dlg).toStdString(), "");
    dlg.grab();
    EXPECT_FALSE(m_trap.Opened());
}

TEST_P(HostileNameTest, TheHandTagCheckoutShowsTheMembersNameAsText)
{
    AddMember(QStringLiteral("M001"));
    CDlgGukejiezhang dlg;
    dlg.OnInitDialog();
    dlg.show();
    dlg.findChild<QLineEdit*>(QStringLiteral("1061"))->setText(QStringLiteral("M001"));

    auto* name = dlg.findChild<QLabel*>(QStringLiteral("1117"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), m_name);
    EXPECT_EQ(testsupport::LiteralLabelProblem(*name, m_name).toStdString(), "");
    EXPECT_EQ(testsupport::LabelsReadingMarkup(dlg).toStdString(), "");
    dlg.grab();
    EXPECT_FALSE(m_trap.Opened());
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNameTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::ValuesIn(testsupport::AllHostileNames())),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + "_"
                                    + testsupport::HostileName(std::get<1>(info.param));
                         });

} // namespace
