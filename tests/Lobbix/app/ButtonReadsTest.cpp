// What a front-desk dialog reads when one of its buttons is pressed once it
// is open (查询, 刷新, 统计), dialog by dialog: the press returns at once, the
// dialog saying "读取中…" with the button off, the window answering while
// the read waits (its statement held on SQLite, its table locked by another
// session on PostgreSQL); once the read goes on the dialog shows what the
// window's own read of it gives, the button on again; a read that fails is
// told in Chinese, nothing of it shown as an answer. What is typed while a
// read runs stays, a dialog closed while it reads lets the read go, and a
// read behind a lock held past the busy bound is told busy.

#include "../FrontDeskInstallation.h"

#include <bills/BillsDesk.h>
#include <bills/Deposits.h>
#include <bills/DlgCxPrintReport.h>
#include <bills/DlgCzYjgl.h>
#include <bills/DlgGuaZhangZhangDan.h>
#include <bills/DlgKfrbb.h>
#include <bills/DlgShouyinChaXun.h>
#include <bills/FrontDeskQueries.h>
#include <consumption/DlgCzcpgl.h>
#include <consumption/DlgTcgl.h>
#include <consumption/SetMeals.h>
#include <members/DlgHycxCkcz.h>
#include <members/DlgHyyejf.h>
#include <members/DlgMemberXncz.h>
#include <members/DlgMemberxnczjl.h>
#include <oldtags/DlgBxcx.h>
#include <oldtags/DlgGKbzcx.h>
#include <oldtags/DlgHuiyuanguazhangdan.h>
#include <oldtags/DlgJsszmx.h>
#include <oldtags/DlgRkTj.h>
#include <oldtags/DlgSpwzcx.h>
#include <oldtags/DlgXftj.h>
#include <oldtags/OldTagQueries.h>
#include <oldtags/OldTechnicianQueries.h>
#include <reservations/DlgBaseXydw.h>
#include <reservations/DlgBkyd.h>
#include <reservations/DlgXydwXfbb.h>
#include <reservations/DlgXzxydw.h>
#include <rooms/DlgKfCzl.h>
#include <rooms/DlgKfFfyj.h>
#include <rooms/DlgKfFtb.h>
#include <rooms/DlgKfKrtjbb.h>
#include <rooms/DlgKfcxPrintReport.h>
#include <rooms/DlgKfftfx.h>
#include <rooms/DlgKfftgl.h>
#include <rooms/RoomDeposits.h>
#include <rooms/RoomReports.h>
#include <technicians/DlgJsgl.h>
#include <technicians/TechnicianQueue.h>

#include <board/TileListCtrl.h>
#include <board/RoomTileItem.h>
#include <common/ControlLibrary.h>

#include <DatabaseTest.h>
#include <TestSupport.h>
#include <WindowGaps.h>

#include <Tablor/AdoError.h>
#include <Tablor/BusyWait.h>
#include <Varnik/Global.h>
#include <Varnik/QueryResult.h>

#include <platform/AbandonedWork.h>
#include <platform/ExcelExport.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>
#include <platform/OpeningRead.h>
#include <platform/OpeningReadControls.h>
#include <platform/PressReadNotice.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace {

using testsupport::Engine;
using testsupport::WindowGaps;

const QDateTime kNow(QDate(2026, 5, 1), QTime(14, 0, 0));

// Runs the window's events until `done`, within a generous bound.
bool RunUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Runs the window's events for a while, as a desk goes on working.
void KeepWorking(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

platform::PressReadNotice* Notice(QDialog& dlg)
{
    return dlg.findChild<platform::PressReadNotice*>();
}

QAbstractButton* Button(QDialog& dlg, int id)
{
    return dlg.findChild<QAbstractButton*>(QString::number(id));
}

QTreeWidget* ListOf(QDialog& dlg, int id)
{
    return dlg.findChild<QTreeWidget*>(QString::number(id));
}

// The rows list `id` shows, each "a|b|c"; a list showing a failed read shows none.
QStringList Rows(QDialog& dlg, int id)
{
    QTreeWidget* list = ListOf(dlg, id);
    if (!list)
        return {QStringLiteral("<no list %1>").arg(id)};
    return platform::ListReadFailed(list) ? QStringList() : testsupport::ListRows(list);
}

// `rows` as list `id` shows them, each row's cells up to the list's columns.
QStringList AsListed(QDialog& dlg, int id, const std::vector<QStringList>& rows)
{
    const QTreeWidget* list = ListOf(dlg, id);
    const int columns = list ? list->columnCount() : 0;
    QStringList listed;
    for (QStringList row : rows) {
        while (row.size() < columns)
            row << QString();
        listed << row.mid(0, columns).join(u'|');
    }
    return listed;
}

// The texts of the edits or labels `ids` show.
QStringList Texts(QDialog& dlg, std::initializer_list<int> ids)
{
    QStringList texts;
    for (int id : ids) {
        const QString name = QString::number(id);
        if (const auto* edit = dlg.findChild<QLineEdit*>(name))
            texts << edit->text();
        else if (const auto* label = dlg.findChild<QLabel*>(name))
            texts << label->text();
        else
            texts << QStringLiteral("<no %1>").arg(id);
    }
    return texts;
}

// The names of the rooms a tile list shows.
QStringList Tiles(QDialog& dlg, const char* id)
{
    const auto* tiles = dlg.findChild<CTileListCtrl*>(QLatin1String(id));
    QStringList names;
    for (int i = 0; tiles && i < tiles->GetItemCount(); ++i)
        names << tiles->GetItemData(i)->strbhname;
    return names;
}

// One dialog and the button pressed: its venue kind, the database and a
// table its read needs (held or locked by the test), how it opens, what it
// shows of the read and what the window's own read of the same gives (none
// where another test pins the rows).
struct ButtonCase {
    const char* name;
    int venueKind;
    bool memberDatabase;
    const char* table;
    int button;
    std::function<std::unique_ptr<QDialog>()> open;
    std::function<void(QDialog&)> press;
    std::function<QStringList(QDialog&)> shown;
    std::function<QStringList(QDialog&, CADODatabase& main, CADODatabase& member)> expected;
};

void PrintTo(const ButtonCase& c, std::ostream* os)
{
    *os << c.name;
}

// Makes a dialog, `set` filling what the test needs in it, and opens it.
template <class Dialog>
std::function<std::unique_ptr<QDialog>()> Opening(std::function<void(Dialog&)> set = {})
{
    return [set] {
        auto dlg = std::make_unique<Dialog>();
        if (set)
            set(*dlg);
        if constexpr (requires { dlg->OnInitDialog(); })
            dlg->OnInitDialog();
        return std::unique_ptr<QDialog>(std::move(dlg));
    };
}

template <class Dialog>
std::function<void(QDialog&)> Pressing(void (Dialog::*handler)())
{
    return [handler](QDialog& dlg) { (static_cast<Dialog&>(dlg).*handler)(); };
}

std::function<QStringList(QDialog&)> ListShown(int id)
{
    return [id](QDialog& dlg) { return Rows(dlg, id); };
}

template <class Dialog>
Dialog& Of(QDialog& dlg)
{
    return static_cast<Dialog&>(dlg);
}

int Grace()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    return app ? app->m_nCssj : 5;
}

QString ShiftStart()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    return app ? app->m_strShiftStart : QString();
}

const ButtonCase kCases[] = {
    {"onAccountBills", 2, false, "tbl_jz_kdjl", 1045, Opening<CDlgGuaZhangZhangDan>(),
     Pressing(&CDlgGuaZhangZhangDan::OnQuery), ListShown(1056),
     [](QDialog& dlg, CADODatabase& db, CADODatabase&) {
         const auto& d = Of<CDlgGuaZhangZhangDan>(dlg);
         return AsListed(dlg, 1056, bills::OnAccountBills(db, d.m_dtStart, d.m_dtEnd, 2, d.m_strBillPrefix));
     }},
    {"cashierQuery", 2, false, "tbl_jz_skjl", 1045, Opening<CDlgShouyinChaXun>(),
     Pressing(&CDlgShouyinChaXun::OnQuery), ListShown(1055),
     [](QDialog& dlg, CADODatabase& db, CADODatabase&) {
         const auto& d = Of<CDlgShouyinChaXun>(dlg);
         return AsListed(dlg, 1055, bills::CashierPayments(db, d.m_dtStart, d.m_dtEnd, 2, d.m_strOperator));
     }},
    {"takings", 2, false, "tbl_jz_skjl", 1079, Opening<CDlgCxPrintReport>(), Pressing(&CDlgCxPrintReport::OnQuery),
     [](QDialog& dlg) { return Texts(dlg, {1062, 1140, 1141, 1181, 1123}); },
     [](QDialog& dlg, CADODatabase& db, CADODatabase&) {
         const auto& d = Of<CDlgCxPrintReport>(dlg);
         const bills::OperatorTakings t =
             bills::Takings(db, d.m_dtStart, d.m_dtEnd, CGlobal::ReadOperatorName(db, 1), 2);
         return QStringList{money::Format(t.received), money::Format(t.cash), money::Format(t.voucher),
                            money::Format(t.memberCard), money::Format(t.bankCard)};
     }},
    {"dailyReport", 1, false, "tbl_jz_kdbhsyb", 1079, Opening<CDlgKfrbb>(), Pressing(&CDlgKfrbb::OnQuery),
     ListShown(1303),
     [](QDialog& dlg, CADODatabase& db, CADODatabase&) {
         const auto& d = Of<CDlgKfrbb>(dlg);
         return AsListed(dlg, 1303, bills::DailyReport(db, 1, d.m_dtStart, d.m_dtEnd, Grace()));
     }},
    {"deposits", 1, false, "tbl_cz_yjgl", 1079, Opening<CDlgCzYjgl>(), Pressing(&CDlgCzYjgl::OnQuery),
     ListShown(1295),
     [](QDialog& dlg, CADODatabase& db, CADODatabase&) {
         std::vector<int> ids;
         return AsListed(dlg, 1295, bills::DepositList(db, 0, ids));
     }},
    {"reservations", 1, false, "tbl_yd_ydb", 1079, Opening<CDlgBkyd>(), Pressing(&CDlgBkyd::OnQuery),
     ListShown(1137), {}},
    {"contractCompanies", 1, false, "tbl_base_xydw", 1045, Opening<CDlgBaseXydw>(),
     Pressing(&CDlgBaseXydw::OnQuery), ListShown(1283), {}},
    {"companyConsumption", 1, false, "tbl_base_xydw", 1079, Opening<CDlgXydwXfbb>(),
     Pressing(&CDlgXydwXfbb::OnQuery), ListShown(1348), {}},
    {"companyPicker", 1, false, "tbl_base_xydw", 1045, Opening<CDlgXzxydw>(), Pressing(&CDlgXzxydw::OnQuery),
     ListShown(1283), {}},
    {"setMeals", 2, false, "tbl_tc_tcb", 1079, Opening<CDlgTcgl>(), Pressing(&CDlgTcgl::OnQuery), ListShown(1199),
     [](QDialog& dlg, CADODatabase& db, CADODatabase&) {
         std::vector<QStringList> rows;
         for (const SetMeal& meal : setmeal::List(db, 2))
             rows.push_back({QString::number(rows.size()), meal.name, money::Format(meal.price)});
         return AsListed(dlg, 1199, rows);
     }},
    {"dispatchQueue", 2, false, "tbl_dy_dydl", 1079, Opening<CDlgCzcpgl>(), Pressing(&CDlgCzcpgl::OnRefresh),
     ListShown(1221), {}},
    {"technicians", 2, false, "tbl_base_jsgl", 1079, Opening<CDlgJsgl>(), Pressing(&CDlgJsgl::RefreshQueue),
     ListShown(1210),
     [](QDialog& dlg, CADODatabase& db, CADODatabase& member) {
         std::vector<QStringList> rows;
         for (const QueueRow& t : technicians::Queue(db, CGlobal::ReadServerDate(member)))
             rows.push_back({t.number,
                             t.state == static_cast<int>(TechnicianState::Idle) ? QStringLiteral("空闲")
                                                                               : QStringLiteral("上钟"),
                             t.place, t.remaining});
         return AsListed(dlg, 1210, rows);
     }},
    {"guestStatistics", 1, false, "tbl_jz_kdbhsyb", 1079, Opening<CDlgKfKrtjbb>(),
     Pressing(&CDlgKfKrtjbb::OnQuery), ListShown(1145),
     [](QDialog& dlg, CADODatabase& db, CADODatabase&) {
         const auto& d = Of<CDlgKfKrtjbb>(dlg);
         return AsListed(dlg, 1145,
                         roomreport::GuestStatistics(db, 1, d.m_dtStart, d.m_dtEnd, d.m_nThreshold, d.m_strName));
     }},
    {"roomStatusTable", 1, false, "tbl_base_bhsz", 1079, Opening<CDlgKfFtb>(), Pressing(&CDlgKfFtb::OnQuery),
     ListShown(1391),
     [](QDialog& dlg, CADODatabase& db, CADODatabase&) {
         return AsListed(dlg, 1391, roomreport::RoomStatus(db, 1).rows);
     }},
    {"occupancy", 1, false, "tbl_base_bhsz", 1079, Opening<CDlgKfCzl>(), Pressing(&CDlgKfCzl::OnQuery),
     ListShown(1388),
     [](QDialog& dlg, CADODatabase& db, CADODatabase&) {
         const auto& d = Of<CDlgKfCzl>(dlg);
         return AsListed(dlg, 1388, roomreport::Occupancy(db, 1, d.m_dtStart, d.m_dtEnd, Grace()));
     }},
    {"roomTakings", 1, false, "tbl_jz_skjl", 1079, Opening<CDlgKfcxPrintReport>(),
     Pressing(&CDlgKfcxPrintReport::OnQuery), [](QDialog& dlg) { return Texts(dlg, {1140, 1269, 1141, 1270}); },
     [](QDialog& dlg, CADODatabase& db, CADODatabase&) {
         const auto& d = Of<CDlgKfcxPrintReport>(dlg);
         const roomreport::CashierTotals t =
             roomreport::Cashier(db, d.m_dtStart, d.m_dtEnd, CGlobal::ReadOperatorName(db, 1), 1);
         return QStringList{money::Format(t.cash), money::Format(t.card), money::Format(t.preAuth),
                            money::Format(t.preAuthCompleted)};
     }},
    {"roomStateAnalysis", 1, false, "tbl_base_bhsz", 1079, Opening<CDlgKfftfx>(), Pressing(&CDlgKfftfx::OnQuery),
     [](QDialog& dlg) { return Tiles(dlg, "1145"); }, {}},
    {"roomDeposits", 1, false, "tbl_jz_kdjl", 1079, Opening<CDlgKfFfyj>(), Pressing(&CDlgKfFfyj::OnQuery),
     ListShown(1393),
     [](QDialog& dlg, CADODatabase& db, CADODatabase&) {
         return AsListed(dlg, 1393, roomdeposit::Bills(db, 1, Of<CDlgKfFfyj>(dlg).m_strBillNo, false));
     }},
    {"roomStates", 1, false, "tbl_base_bhsz", 1012, Opening<CDlgKfftgl>(), Pressing(&CDlgKfftgl::OnRefresh),
     [](QDialog& dlg) { return Tiles(dlg, "1040"); }, {}},
    {"virtualGrants", 2, true, "tbl_member_xnczjl", 1079, Opening<CDlgMemberxnczjl>(),
     Pressing(&CDlgMemberxnczjl::OnQuery), ListShown(1316), {}},
    {"countCardTopUps", 2, true, "tbl_hy_csczjl", 1079, Opening<CDlgHycxCkcz>(), Pressing(&CDlgHycxCkcz::OnQuery),
     ListShown(1377), {}},
    {"memberBalances", 2, true, "tbl_Member_Manage", 1079, Opening<CDlgHyyejf>(), Pressing(&CDlgHyyejf::OnQuery),
     ListShown(1104), {}},
    {"virtualRecharge", 2, true, "tbl_Member_Manage", 1310, Opening<CDlgMemberXncz>(),
     Pressing(&CDlgMemberXncz::OnQuery), ListShown(1308), {}},
    {"entrances", 3, false, "tbl_Base_menpiao", 1067, Opening<CDlgRkTj>(), Pressing(&CDlgRkTj::OnCount),
     [](QDialog& dlg) { return Texts(dlg, {1061, 1071}); },
     [](QDialog& dlg, CADODatabase& db, CADODatabase&) {
         const auto& d = Of<CDlgRkTj>(dlg);
         const oldtags::StatisticsDay day = oldtags::StatisticsDayOf(d.m_dtDate.date(), ShiftStart());
         return QStringList{oldtags::EntranceCounts(db, day.after, day.upTo),
                            oldtags::EntranceCounts(db, d.m_dtPeriodStart, d.m_dtPeriodEnd)};
     }},
    {"tagPlace", 3, false, "tbl_Base_ShouPai", 1045,
     Opening<CDlgSpwzcx>([](CDlgSpwzcx& d) {
         d.m_strTagNo = QStringLiteral("A01");
         d.UpdateData(false);
     }),
     Pressing(&CDlgSpwzcx::OnQuery), [](QDialog& dlg) { return Texts(dlg, {1046}); },
     [](QDialog&, CADODatabase& db, CADODatabase&) {
         return QStringList{oldtags::TagLocation(db, QStringLiteral("A01"))};
     }},
    {"technicianLines", 3, false, "tbl_Guest_ConsumeList", 1079, Opening<CDlgJsszmx>(),
     Pressing(&CDlgJsszmx::OnQuery), ListShown(1080),
     [](QDialog& dlg, CADODatabase& db, CADODatabase&) {
         const auto& d = Of<CDlgJsszmx>(dlg);
         std::vector<QStringList> rows;
         oldtech::ServiceDetails(db, d.m_dtDate.date(), ShiftStart(), d.m_strTechnician, rows);
         return AsListed(dlg, 1080, rows);
     }},
    {"consumptionSums", 3, false, "tbl_Guest_KaiDan_bxlist", 1067, Opening<CDlgXftj>(),
     Pressing(&CDlgXftj::OnCount), [](QDialog& dlg) { return Texts(dlg, {1190, 1077, 1078, 1079, 1080}); },
     [](QDialog& dlg, CADODatabase& db, CADODatabase&) {
         const oldtags::StatisticsDay day = oldtags::StatisticsDayOf(Of<CDlgXftj>(dlg).m_dtDate.date(), ShiftStart());
         const oldtags::ConsumptionSums s = oldtags::ConsumptionOf(db, day.after, day.upTo);
         return QStringList{money::Format(s.bathFees), money::Format(s.consumption), money::Format(s.settled),
                            money::Format(s.onAccount), money::Format(s.free)};
     }},
    {"tagsByRemark", 3, false, "tbl_Guest_KaiDan_Record", 1045,
     Opening<CDlgGKbzcx>([](CDlgGKbzcx& d) {
         d.m_strRemark = QStringLiteral("穿红衣");
         d.UpdateData(false);
     }),
     Pressing(&CDlgGKbzcx::OnQuery), [](QDialog& dlg) { return Texts(dlg, {1039}); },
     [](QDialog&, CADODatabase& db, CADODatabase&) {
         return QStringList{oldtags::TagsByRemark(db, QStringLiteral("穿红衣"))};
     }},
    {"privateRooms", 3, false, "tbl_numberset", 1012, Opening<CDlgBxcx>(), Pressing(&CDlgBxcx::OnRefresh),
     [](QDialog& dlg) {
         QStringList names;
         for (const CBoxInfo& room : Of<CDlgBxcx>(dlg).Board()->Rooms())
             names << room.m_strNumberName;
         return names;
     },
     {}},
    {"memberOnAccount", 3, true, "tbl_Member_Consume_Record", 1045, Opening<CDlgHuiyuanguazhangdan>(),
     Pressing(&CDlgHuiyuanguazhangdan::OnQuery), ListShown(1056), {}},
};

// Whether `sql` reads `table`.
std::function<bool(const QString& sql)> Reads(const char* table)
{
    const QRegularExpression name(QStringLiteral("\\b%1\\b").arg(QLatin1String(table)),
                                  QRegularExpression::CaseInsensitiveOption);
    return [name](const QString& sql) { return sql.contains(name); };
}

// What the dialog told of a read that failed: its line, and its boxes.
QString Told(QDialog& dlg, const platform::MessageBoxScript& boxes)
{
    QStringList told;
    if (platform::PressReadNotice* notice = Notice(dlg); notice && notice->isVisibleTo(&dlg))
        told << notice->text();
    for (const QString& box : boxes.Texts())
        told << box;
    return told.join(u'\n');
}

// The installation every case of a suite shares: the reads write nothing.
class ButtonReads : public ::testing::TestWithParam<ButtonCase> {
protected:
    static void MakeDesk(Engine engine)
    {
        s_desk = std::make_unique<FrontDeskInstallation>();
        if (!s_desk->Make({engine, 1, true}, kNow)) {
            s_desk.reset();
            return;
        }
        CLobbixApp& app = s_desk->App();
        app.m_nMemberCardKind = 0;
        app.m_strCardReaderPort = s_desk->Folder() + QStringLiteral("/no-card-reader");
    }
    static void TearDownTestSuite() { s_desk.reset(); }

    void SetUp() override
    {
        if (!s_desk)
            GTEST_SKIP() << "no PostgreSQL test cluster";
        s_desk->App().m_nVenueKind = GetParam().venueKind;
    }
    void TearDown() override
    {
        // Reads let go end before the next case.
        EXPECT_TRUE(platform::WaitForAbandonedWork(60000));
    }

    // The dialog of the case, open, what it reads as it opens shown.
    std::unique_ptr<QDialog> Open()
    {
        std::unique_ptr<QDialog> dlg = GetParam().open();
        testsupport::AwaitOpeningReads(dlg.get());
        EXPECT_NE(Notice(*dlg), nullptr);
        EXPECT_NE(Button(*dlg, GetParam().button), nullptr);
        return dlg;
    }
    // Presses the case's button: it returns at once, the dialog saying it
    // reads with the button off.
    void PressAndSeeItReads(QDialog& dlg)
    {
        GetParam().press(dlg);
        platform::PressReadNotice* notice = Notice(dlg);
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->Reading());
        EXPECT_TRUE(notice->ShowsLoading());
        EXPECT_FALSE(Button(dlg, GetParam().button)->isEnabled()) << "the button stayed on while it reads";
    }
    // The read shown: the line gone, the button on, and what the dialog
    // shows is what the window's own read of it gives.
    void ExpectShown(QDialog& dlg)
    {
        const ButtonCase& c = GetParam();
        EXPECT_FALSE(Notice(dlg)->Reading());
        EXPECT_FALSE(Notice(dlg)->isVisibleTo(&dlg)) << Notice(dlg)->text().toStdString();
        EXPECT_TRUE(Button(dlg, c.button)->isEnabled());
        const QStringList shown = c.shown(dlg);
        if (c.expected)
            EXPECT_EQ(shown, c.expected(dlg, *s_desk->Db(), *s_desk->MemberDb()));
        else
            EXPECT_FALSE(shown.contains(platform::ReadFailedEntryText()));
    }

    static inline std::unique_ptr<FrontDeskInstallation> s_desk;
    platform::MessageBoxScript m_boxes;
    platform::ModalScript m_modals;
};

class ButtonReadsOnSQLite : public ButtonReads {
protected:
    static void SetUpTestSuite() { MakeDesk(Engine::SQLite); }
};

// The press returns at once and says it reads while the read's statement
// is held, the window answering; let go, the read shows what the window's
// own read gives.
TEST_P(ButtonReadsOnSQLite, ThePressSaysItReadsAndShowsWhatTheReadGives)
{
    std::unique_ptr<QDialog> dlg = Open();
    {
        testsupport::HeldStatements held(Reads(GetParam().table), 1);
        const WindowGaps gaps;
        PressAndSeeItReads(*dlg);
        ASSERT_TRUE(held.WaitUntilHeld(1, 30000)) << "the read never came to " << GetParam().table;
        KeepWorking(50);
        EXPECT_TRUE(Notice(*dlg)->Reading());
        EXPECT_LT(gaps.Longest(), 2000) << "the window's thread waited for the read";
    }
    testsupport::AwaitOpeningReads(dlg.get());
    ExpectShown(*dlg);
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
}

// A read that fails is told in Chinese, with the reason, and the button is
// on again for the next press.
TEST_P(ButtonReadsOnSQLite, AReadThatFailsIsToldInChineseAndTheButtonIsOnAgain)
{
    std::unique_ptr<QDialog> dlg = Open();
    {
        const testsupport::FailingStatements failing(Reads(GetParam().table));
        GetParam().press(*dlg);
        testsupport::AwaitOpeningReads(dlg.get());
    }
    const QString told = Told(*dlg, m_boxes);
    ASSERT_FALSE(told.isEmpty()) << "the failure was not told";
    EXPECT_TRUE(told.contains(QStringLiteral("Injected fault"))) << told.toStdString();
    // In the system's words around the reason (a load's in the data layer's own).
    EXPECT_TRUE(told.contains(QStringLiteral("失败")) || told.contains(QStringLiteral("重新读取")))
        << "not told in Chinese: " << told.toStdString();
    EXPECT_FALSE(Notice(*dlg)->Reading());
    EXPECT_TRUE(Button(*dlg, GetParam().button)->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ButtonReadsOnSQLite, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

class ButtonReadsOnPostgreSQL : public ButtonReads {
protected:
    static void SetUpTestSuite() { MakeDesk(Engine::PostgreSQL); }

    QString Connection()
    {
        return GetParam().memberDatabase ? s_desk->MemberConnectionString() : s_desk->MainConnectionString();
    }
};

// Another session holds the table the read needs: the press returns at
// once, the window answering while the read waits for the lock; once the
// lock goes the dialog shows what the window's own read gives.
TEST_P(ButtonReadsOnPostgreSQL, ThePressReturnsAtOnceBehindALockAndShowsTheResultOnceItGoes)
{
    const ButtonCase& c = GetParam();
    std::unique_ptr<QDialog> dlg = Open();
    CADODatabase holder;
    ASSERT_EQ(holder.Open(Connection()), 1);
    CADODatabase watcher;
    ASSERT_EQ(watcher.Open(Connection()), 1);
    holder.BeginTrans();
    testsupport::RunStatement(&holder,
                              QStringLiteral("lock table %1 in access exclusive mode").arg(QLatin1String(c.table)));
    {
        const WindowGaps gaps;
        PressAndSeeItReads(*dlg);
        ASSERT_TRUE(RunUntil([&] { return testsupport::LockWaitedFor(&watcher); })) << "no read waited for the table";
        EXPECT_TRUE(Notice(*dlg)->Reading());
        EXPECT_LT(gaps.Longest(), 2000) << "the window's thread waited for the read";
    }
    holder.RollbackTrans();
    testsupport::AwaitOpeningReads(dlg.get());
    ExpectShown(*dlg);
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ButtonReadsOnPostgreSQL, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

// What is typed into the form while the read runs stays once the read is
// shown (收银对账's totals are shown with its period); the dialog closed
// while a read runs lets it go, and nothing runs once it is gone.
TEST(ButtonReadWhileTyping, WhatIsTypedStaysAndADialogClosedLetsItsReadGo)
{
    FrontDeskInstallation desk;
    ASSERT_TRUE(desk.Make({Engine::SQLite, 2, true}, kNow));
    platform::MessageBoxScript boxes;
    auto dlg = std::make_unique<CDlgCxPrintReport>();
    auto* start = dlg->findChild<QDateTimeEdit*>(QStringLiteral("1053"));
    const QDateTime before = start->dateTime();
    {
        testsupport::HeldStatements held(Reads("tbl_jz_skjl"), 1);
        dlg->OnQuery();
        ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
        start->setFocus();
        start->setCurrentSection(QDateTimeEdit::DaySection);
        QTest::keyClick(start, Qt::Key_Down);
        ASSERT_NE(start->dateTime(), before);
    }
    const QDateTime typed = start->dateTime();
    testsupport::AwaitOpeningReads(dlg.get());
    EXPECT_EQ(start->dateTime(), typed) << "the read put back the period it read";
    EXPECT_EQ(dlg->m_dtStart, before) << "the totals are those of the period pressed";
    EXPECT_FALSE(dlg->findChild<QLineEdit*>(QStringLiteral("1140"))->text().isEmpty());

    {
        testsupport::HeldStatements held(Reads("tbl_jz_skjl"), 1);
        dlg->OnQuery();
        ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
        dlg.reset();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(platform::WaitForAbandonedWork(60000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front().toStdString();
}

// Another session holds the table past the busy bound: the read is told
// busy in the dialog's line, in Chinese, with what to press to read again,
// and the button is on again.
TEST(ButtonReadBound, AReadBehindALockPastTheBusyBoundIsToldBusy)
{
    FrontDeskInstallation desk;
    if (!desk.Make({Engine::PostgreSQL, 2, true}, kNow))
        GTEST_SKIP() << "no PostgreSQL test cluster";
    platform::MessageBoxScript boxes;
    const tablor::BusyWait before = tablor::DatabaseBusyWait();
    tablor::SetDatabaseBusyWait({500, 1500});
    varnik::testing::CloseKeptReadConnections();
    CADODatabase holder;
    ASSERT_EQ(holder.Open(desk.MainConnectionString()), 1);
    holder.BeginTrans();
    testsupport::RunStatement(&holder, QStringLiteral("lock table tbl_jz_kdjl in access exclusive mode"));

    CDlgGuaZhangZhangDan dlg;
    dlg.OnQuery();
    platform::PressReadNotice* notice = Notice(dlg);
    ASSERT_TRUE(RunUntil([&] { return !notice->Reading(); }));
    holder.RollbackTrans();
    tablor::SetDatabaseBusyWait(before);
    varnik::testing::CloseKeptReadConnections();

    EXPECT_TRUE(notice->isVisibleTo(&dlg));
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("读取失败："))) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains(tablor::DatabaseBusyText())) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().endsWith(QStringLiteral("请稍后按“查询”重新读取。"))) << notice->text().toStdString();
    EXPECT_TRUE(platform::ListReadFailed(dlg.List()));
    EXPECT_TRUE(dlg.findChild<QAbstractButton*>(QStringLiteral("1045"))->isEnabled());
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front().toStdString();
    EXPECT_TRUE(platform::WaitForAbandonedWork(60000));
}

// After a failed 查询 the list's entry saying so is no row: clicked, it is
// no choice for 更新 or 删除.
TEST(ButtonReadFailed, TheFailureEntryClickedIsNoChoice)
{
    FrontDeskInstallation desk;
    ASSERT_TRUE(desk.Make({Engine::SQLite, 2, true}, kNow));
    platform::MessageBoxScript boxes;
    desk.Run(QStringLiteral("insert into tbl_tc_tcb(strtcmc,ftcjg,nybdz,nxtlbIndex) values('双人套餐',188,1,2)"));
    const QString mealsBefore = desk.Rows(QStringLiteral("select * from tbl_tc_tcb")).join(u'\n');

    CDlgTcgl meals;
    meals.OnInitDialog();
    {
        const testsupport::FailingStatements failing(Reads("tbl_tc_tcb"));
        meals.OnQuery();
        testsupport::AwaitOpeningReads(&meals);
    }
    CDragDropListCtrl* list = meals.List();
    ASSERT_TRUE(platform::ListReadFailed(list));
    meals.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meals));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0)) << "the click made the entry current";
    EXPECT_EQ(list->GetSelectionMark(), -1);
    boxes.Clear();
    boxes.Answer(IDYES);
    meals.OnModify();
    meals.OnDelete();
    EXPECT_EQ(boxes.Texts(), (std::vector<QString>{QStringLiteral("请选择需要更新的项"),
                                                   QStringLiteral("请选择需要删除的项")}));
    EXPECT_FALSE(meals.Editing()) << "更新 opened a meal";
    EXPECT_EQ(desk.Rows(QStringLiteral("select * from tbl_tc_tcb")).join(u'\n'), mealsBefore);
}

// After a failed 查询 the list's entry saying so is no row: 导出 writes the
// sheet of an empty list (协议单位's own export, 客人统计's through the
// rooms' shared one).
TEST(ButtonReadFailed, AnExportAfterAFailedReadWritesNoRow)
{
    FrontDeskInstallation desk;
    ASSERT_TRUE(desk.Make({Engine::SQLite, 1, true}, kNow));
    platform::MessageBoxScript boxes;
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());

    CDlgBaseXydw companies;
    {
        const testsupport::FailingStatements failing(Reads("tbl_base_xydw"));
        companies.OnQuery();
        testsupport::AwaitOpeningReads(&companies);
    }
    ASSERT_TRUE(platform::ListReadFailed(companies.List()));
    EXPECT_TRUE(companies.findChild<QAbstractButton*>(QStringLiteral("1107"))->isEnabled()) << "导出 stays on";
    companies.OnExport();

    CDlgKfKrtjbb guests;
    testsupport::AwaitOpeningReads(&guests); // its period, from the desk's clock
    {
        const testsupport::FailingStatements failing(Reads("tbl_jz_kdbhsyb"));
        guests.OnQuery();
        testsupport::AwaitOpeningReads(&guests);
    }
    ASSERT_TRUE(platform::ListReadFailed(guests.List()));
    guests.OnExport();

    ASSERT_EQ(capture.Files().size(), 2u);
    EXPECT_EQ(testsupport::ReadXlsxSheet(capture.Files()[0]).value(QStringLiteral("G4")).value,
              QStringLiteral("协议价格"));
    EXPECT_EQ(testsupport::ReadXlsxSheet(capture.Files()[1]).value(QStringLiteral("E4")).value,
              QStringLiteral("入住次数"));
    for (const QString& file : capture.Files()) {
        const auto sheet = testsupport::ReadXlsxSheet(file);
        for (auto cell = sheet.begin(); cell != sheet.end(); ++cell) {
            int row = 0;
            int column = 0;
            ASSERT_TRUE(Sablune::ParseCellName(cell.key(), row, column));
            EXPECT_LT(row, 4) << cell.key().toStdString() << " " << cell.value().value.toStdString();
        }
    }
}

} // namespace
