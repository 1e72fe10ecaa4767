// Names from the databases are shown as text wherever the front desk shows
// them: a room name and a pay-TV title on the board's due-out line, its tool
// tip and the statistics, an item name in the bill lines, a member's name in
// the checkouts. Each hostile name is shown literally, at the size of a line
// of text, and the file it names as an image is never opened. A name of two
// million characters is shown cut to its display length, in the time a
// short one takes, and stays whole in the data. On both engines.

#include "../FrontDeskInstallation.h"
#include "../panels/PanelFixture.h"

#include <OutsideText.h>

#include <board/BoardTimer.h>
#include <board/LobbixView.h>
#include <board/TileListCtrl.h>
#include <consumption/DlgCsLbjz.h>
#include <oldtags/DlgGukejiezhang.h>

#include <Schemore/SchemaDefinition.h>
#include <Tablor/ConnectionString.h>

#include <platform/PlainText.h>
#include <platform/Profile.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <TestSupport.h>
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
    testsupport::AwaitOpeningReads(dlg);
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

// ---- Names of two million characters -----------------------------------------

// `prefix` followed by as many letters as make two million characters.
QString LongName(const QString& prefix)
{
    return prefix + QString(2'000'000 - prefix.size(), u'x');
}

// A long text as a label or a cell shows it.
QString Shown(const QString& text)
{
    return text.left(platform::kDisplayLineLength) + QChar(platform::kDisplayCutMark);
}

class LongNameTest : public ::testing::TestWithParam<testsupport::Engine> {
protected:
    void SetUp() override
    {
        testsupport::InstallationSetup setup;
        setup.engine = GetParam();
        if (!m_desk.Make(setup, kNow))
            GTEST_SKIP();
    }
    void TearDown() override { QToolTip::hideText(); }

    bool IsPostgres() const { return GetParam() == testsupport::Engine::PostgreSQL; }

    // Makes `column` of `table` hold a text of any length, as a text column
    // does: on PostgreSQL the column becomes text and the indexes on it go
    // (an index entry holds a few kilobytes at most); SQLite's columns
    // already do. Values are then written through an expression, which the
    // data layer does not cut to the declared size.
    void HoldAnyText(CADODatabase* db, const std::vector<schemore::IndexDefinition>& indexes, const QString& table,
                     const QString& column)
    {
        if (!IsPostgres())
            return;
        for (const schemore::IndexDefinition& index : indexes)
            if (index.table == table && index.columns.contains(column))
                m_desk.Run(QStringLiteral("drop index if exists ") + schemore::IndexName(index), {}, db);
        m_desk.Run(QStringLiteral("alter table %1 alter column %2 type text").arg(table, column), {}, db);
    }

    // Names sample room 101 m_room and puts a guest in it, due out in ten
    // minutes, on bill B1 with one line of the item m_item; the pay-TV
    // database holds a pending charge for the room with the title m_title.
    void OccupyTheRoomWithAPendingCharge()
    {
        CADODatabase* main = m_desk.Db();
        for (const char* table : {"tbl_base_bhsz", "tbl_jz_kdbhsyb", "tbl_jz_bkxfb"})
            HoldAnyText(main, schemore::MainIndexes(), QString::fromLatin1(table), QStringLiteral("strbhname"));
        HoldAnyText(main, schemore::MainIndexes(), QStringLiteral("tbl_jz_bkxfb"), QStringLiteral("strxfxmname"));
        m_desk.Run(QStringLiteral("update tbl_base_bhsz set strbhname=substr(?, 1), nbhzt=1, strkdh='B1' where "
                                  "strbhname='101' and nxtlbIndex=1"),
                   {m_room});
        m_desk.Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nxtlbIndex) values ('B1', ?, 0, 1)"),
                   {kNow.addDays(-1)});
        m_desk.Run(QStringLiteral("insert into tbl_jz_kdbhsyb (strkdh, nbhIndex, strbhname, dtkssj, dtjssj, nztbz, "
                                  "nxtlbIndex) select 'B1', nbhIndex, strbhname, ?, ?, 0, 1 from tbl_base_bhsz where "
                                  "strkdh='B1' and nxtlbIndex=1"),
                   {kNow.addDays(-1), kNow.addSecs(10 * 60)});
        m_desk.Run(QStringLiteral("insert into tbl_jz_bkxfb (strkdh, strbhname, strxfxmname, fjg, fsm, dtjlsj, nzs, "
                                  "strdlzh, nxtlbIndex, fxfzkl) values ('B1', substr(?, 1), substr(?, 1), 20, 1, ?, "
                                  "0, 'admin', 1, 1)"),
                   {m_room, m_item, kNow.addSecs(-3600)});

        const QString settings = m_desk.SettingsPath();
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("VODTYPE"), QStringLiteral("1"), settings);
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("PROVIDER"), QStringLiteral("SQLite"), settings);
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("DATASERVER"), m_desk.Folder(), settings);
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("DATA"), QStringLiteral("vod"), settings);
        m_desk.App().ReadSettings();
        const QString connection = tablor::ConnectionString::Build(QString(), m_desk.Folder(), QStringLiteral("vod"),
                                                                   QString(), QString());
        QString error;
        ASSERT_TRUE(tablor::CreateDatabase(connection, error)) << error.toStdString();
        ASSERT_EQ(m_vod.Open(connection), 1);
        // The fee is no amount: the charge stays pending.
        m_desk.Run(QStringLiteral("create table vjdetail (ID integer primary key, FJH text, JMMC text, KSSJ datetime, "
                                  "JF float, ZT int)"),
                   {}, &m_vod);
        m_desk.Run(QStringLiteral("insert into vjdetail (FJH, JMMC, KSSJ, JF, ZT) values (?, ?, ?, 'abc', 1)"),
                   {m_room, m_title, kNow.addSecs(-1800)}, &m_vod);
    }

    void AddMember(const QString& number)
    {
        HoldAnyText(m_desk.MemberDb(), schemore::MemberIndexes(), QStringLiteral("tbl_Member_Manage"),
                    QStringLiteral("strMemberName"));
        m_desk.Run(QStringLiteral("insert into tbl_Member_Manage (strMemberNumber, strMemberName, fRemainMoney, "
                                  "fIntegral, iMemberGradeID) values (?, substr(?, 1), 50, 3, 0)"),
                   {number, m_member}, m_desk.MemberDb());
    }

    // The member's name as the member database holds it.
    QString StoredMemberName()
    {
        return m_desk.Text(QStringLiteral("select strMemberName from tbl_Member_Manage where strMemberNumber='M001'"),
                           {}, m_desk.MemberDb());
    }

    const QString m_room = LongName(QStringLiteral("房"));
    const QString m_title = LongName(QStringLiteral("片"));
    const QString m_item = LongName(QStringLiteral("品"));
    const QString m_member = LongName(QStringLiteral("客"));
    FrontDeskInstallation m_desk;
    CADODatabase m_vod;
    platform::MessageBoxScript m_boxes;
};

// The board's tick takes the pending charge in; the due-out line, its tool
// tip, the statistics box, the tiles and the bill lines each show their
// texts cut, and the data keeps them whole.
TEST_P(LongNameTest, TheBoardShowsTheRoomTitleAndItemCut)
{
    OccupyTheRoomWithAPendingCharge();

    CFormStat panel(nullptr, paneltest::LoopbackSetup());
    CLobbixView view;
    view.SetStatTextSink([&panel](const QString& text) { panel.SetStatText(text); });
    view.resize(1280, 720);
    view.show();
    auto* work = view.findChild<BoardTimer*>();
    ASSERT_NE(work, nullptr);
    work->SetWorkstationClock([] { return kNow; });
    view.OnTimer();
    work->WaitForImport();
    QCoreApplication::processEvents();

    // The due-out line and its tool tip.
    QLabel* dueOut = view.DueOutLabel();
    EXPECT_EQ(work->DueOutText(), m_room + QLatin1Char(';'));
    EXPECT_EQ(dueOut->text(), Shown(m_room));
    const QString pending =
        QStringLiteral("点播未入账: %1 电影(%2) 2026-05-01 13:30:00 abc").arg(Shown(m_room), Shown(m_title));
    EXPECT_EQ(dueOut->toolTip(), pending);
    QLabel* tip = testsupport::HoverToolTip(*dueOut);
    ASSERT_NE(tip, nullptr);
    // Its one long line cut to what fits across the screen.
    EXPECT_EQ(tip->text(), platform::TipText(pending, tip->screen()));
    EXPECT_TRUE(pending.startsWith(tip->text().chopped(1)));
    EXPECT_LE(tip->sizeHint().width(), tip->screen()->availableGeometry().width());
    tip->grab();

    // The statistics box, under the board's statistics.
    EXPECT_TRUE(view.StatText().endsWith(pending + QStringLiteral("\r\n")));
    EXPECT_EQ(panel.m_strStat, view.StatText());
    EXPECT_TRUE(panel.StatEdit()->toPlainText().contains(pending));
    panel.show();
    panel.grab();

    // The tiles and the bill lines of the room, as a click on its tile
    // shows them.
    view.ArrangeTiles();
    for (int i = 0; i < view.TileList()->GetItemCount(); ++i)
        if (view.TileList()->GetItemData(i)->strbhname == m_room)
            QTest::mouseClick(view.TileList()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              view.TileList()->GetItemRect(i).center());
    ASSERT_EQ(view.SelectedName(), m_room);
    ASSERT_EQ(view.BillList()->topLevelItemCount(), 1);
    // The line keeps the item (column 0) and the room (column 4) whole;
    // its cells show them cut.
    QTreeWidgetItem* line = view.BillList()->topLevelItem(0);
    EXPECT_EQ(line->text(0), m_item);
    EXPECT_EQ(line->text(4), m_room);
    auto* cells = qobject_cast<QStyledItemDelegate*>(view.BillList()->itemDelegate());
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->displayText(line->text(0), QLocale()), Shown(m_item));
    EXPECT_EQ(cells->displayText(line->text(4), QLocale()), Shown(m_room));
    view.grab();
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().left(200).toStdString();

    // The data keeps every text whole: the charge stays pending as it was.
    EXPECT_EQ(m_desk.Text(QStringLiteral("select JMMC from vjdetail where ZT=1"), {}, &m_vod), m_title);
    EXPECT_EQ(m_desk.Text(QStringLiteral("select strxfxmname from tbl_jz_bkxfb where strkdh='B1'")), m_item);
}

// Twenty thousand charges left pending by the pay-TV system: the due-out
// line's tip shows a screenful of them and counts the rest, and the line
// keeps them all.
TEST_P(LongNameTest, TheDueOutTipOfManyPendingChargesShowsAScreenful)
{
    constexpr int kCharges = 20'000;
    QList<VodCharge> pending;
    for (int i = 0; i < kCharges; ++i)
        pending << VodCharge{QStringLiteral("%1").arg(1000 + i), QStringLiteral("片%1").arg(i),
                             kNow.addSecs(-1800), QStringLiteral("abc")};
    CLobbixView view;
    view.resize(1280, 720);
    view.show();
    auto* work = view.findChild<BoardTimer*>();
    ASSERT_NE(work, nullptr);
    emit work->PendingVodChanged(PendingVodText(pending));
    QLabel* dueOut = view.DueOutLabel();
    EXPECT_EQ(dueOut->toolTip().count(u'\n'), kCharges - 1);

    QLabel* tip = testsupport::HoverToolTip(*dueOut);
    ASSERT_NE(tip, nullptr);
    const QStringList shown = tip->text().split(u'\n');
    ASSERT_GE(shown.size(), 2);
    const qsizetype kept = shown.size() - 1;
    EXPECT_EQ(shown.front(), QStringLiteral("点播未入账: 1000 电影(片0) 2026-05-01 13:30:00 abc"));
    EXPECT_EQ(shown.back(), platform::MoreLinesText(kCharges - kept));
    EXPECT_LE(tip->sizeHint().height(), tip->screen()->availableGeometry().height());
    tip->grab();
}

TEST_P(LongNameTest, TheMemberConsumptionCheckoutShowsTheMembersNameCut)
{
    AddMember(QStringLiteral("M001"));
    CDlgCsLbjz dlg;
    dlg.show();
    ASSERT_TRUE(dlg.LoadMember(QStringLiteral("M001")));

    auto* name = dlg.findChild<QLabel*>(QStringLiteral("1117"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), Shown(m_member));
    dlg.grab();
    EXPECT_EQ(StoredMemberName(), m_member);
}

TEST_P(LongNameTest, TheHandTagCheckoutShowsTheMembersNameCut)
{
    AddMember(QStringLiteral("M001"));
    CDlgGukejiezhang dlg;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(dlg);
    dlg.show();
    dlg.findChild<QLineEdit*>(QStringLiteral("1061"))->setText(QStringLiteral("M001"));

    auto* name = dlg.findChild<QLabel*>(QStringLiteral("1117"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), Shown(m_member));
    dlg.grab();
    EXPECT_EQ(StoredMemberName(), m_member);
}

INSTANTIATE_TEST_SUITE_P(Engines, LongNameTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         testsupport::EngineParamName);

} // namespace
