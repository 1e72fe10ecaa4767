// The night audit: the worked examples at 02:00 and 13:00, reruns that post
// nothing twice, the rooms it leaves alone, a room whose posting breaks at
// each of its steps (reported by name, the others posted), and the
// dialog's list.

#include "RoomsFixture.h"

#include <DatabaseHolder.h>

#include <app/MainFrm.h>
#include <rooms/DlgShYjsh.h>
#include <rooms/NightAudit.h>

#include <common/BillLock.h>
#include <consumption/ConsumptionPosting.h>

#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/FaultInjection.h>
#include <Tablor/StatementObserver.h>

#include <platform/OpeningRead.h>
#include <platform/OpeningReadControls.h>
#include <platform/PlainText.h>
#include <platform/RowList.h>

#include <QDateTimeEdit>

#include <chrono>
#include <optional>
#include <ostream>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace roomstest;

// The audit of account 1 at the server clock's time.
NightAuditResult AuditAtServerTime(RoomsDesk& desk)
{
    NightAuditInput input;
    input.venueKind = 1;
    input.dayTimes = roomstay::DayTimesOf(desk.App());
    input.account = 1;
    input.now = [] { return tablor::ServerClockNow(); };
    return nightaudit::PostRoomRent(*desk.Db(), input);
}

class RoomNightAuditTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_desk.Make(GetParam(), At("2026-06-02 02:00:00")))
            GTEST_SKIP() << "engine not available";
    }

    NightAuditResult Audit() { return AuditAtServerTime(m_desk); }

    QStringList Stamps(const QString& room)
    {
        QStringList stamps;
        CADORecordset rs(m_desk.Db());
        rs.Open(QStringLiteral("select dtjlsj from tbl_jz_bkxfb where strbhname=? and strxfxmname=? order by dtjlsj"),
                {room, QStringLiteral("房费")});
        for (; !rs.IsEOF(); rs.MoveNext())
            stamps << platform::FormatDateTime(rs.FieldODT(0));
        return stamps;
    }

    RoomsDesk m_desk;
    platform::MessageBoxScript m_boxes;
};

TEST_P(RoomNightAuditTest, PostsEachDueDayOnceAtTwoAndAtThirteen)
{
    m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("201"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"),
                  238.0, 2);
    NightAuditResult first = Audit();
    ASSERT_EQ(first.rows.size(), 1u) << first.failure.toStdString();
    EXPECT_EQ(first.rows[0].due, 1.0);
    EXPECT_EQ(first.rows[0].posted, 1.0);
    EXPECT_EQ(Stamps(QStringLiteral("201")), QStringList{"2026-06-01 14:30:00"});

    // Once more at the same time: nothing posted twice.
    NightAuditResult again = Audit();
    EXPECT_EQ(again.rows[0].already, 1.0);
    EXPECT_EQ(again.rows[0].posted, 0.0);

    tablor::FixServerClock(At("2026-06-02 13:00:00"));
    NightAuditResult later = Audit();
    EXPECT_EQ(later.rows[0].due, 2.0);
    EXPECT_EQ(later.rows[0].already, 1.0);
    EXPECT_EQ(later.rows[0].posted, 1.0);
    EXPECT_EQ(Stamps(QStringLiteral("201")), (QStringList{"2026-06-01 14:30:00", "2026-06-02 14:30:00"}));
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select sum(fjg*fsm) from tbl_jz_bkxfb")), 476.0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb where nzs=0 and fxfzkl=1 and nbjrzdxf=0")),
              2);
}

TEST_P(RoomNightAuditTest, EarlyArrivalTwoLinesHourlyAndFreeRoomsNothing)
{
    tablor::FixServerClock(At("2026-06-03 02:00:00"));
    m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("101"), At("2026-06-02 07:00:00"), At("2026-06-03 16:00:00"),
                  168.0, 1);
    m_desk.Occupy(QStringLiteral("B2"), QStringLiteral("102"), At("2026-06-02 20:00:00"), At("2026-06-02 23:00:00"),
                  60.0, -1);
    m_desk.Occupy(QStringLiteral("B3"), QStringLiteral("103"), At("2026-06-01 20:00:00"), At("2026-06-04 12:00:00"),
                  168.0, 1, 1);
    const NightAuditResult result = Audit();
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.rows[0].room, QStringLiteral("101"));
    EXPECT_EQ(result.rows[0].posted, 2.0);
    EXPECT_EQ(Stamps(QStringLiteral("101")), (QStringList{"2026-06-02 07:00:00", "2026-06-03 07:00:00"}));
    EXPECT_EQ(result.rows[1].room, QStringLiteral("102"));
    EXPECT_EQ(result.rows[1].due, 0.0);
    EXPECT_TRUE(Stamps(QStringLiteral("102")).isEmpty());
    EXPECT_TRUE(Stamps(QStringLiteral("103")).isEmpty());
}

TEST_P(RoomNightAuditTest, AnotherVenueKindPostsNothing)
{
    m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("201"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"),
                  238.0, 2);
    NightAuditInput input;
    input.venueKind = 2;
    input.dayTimes = roomstay::DayTimesOf(m_desk.App());
    input.now = [] { return tablor::ServerClockNow(); };
    EXPECT_TRUE(nightaudit::PostRoomRent(*m_desk.Db(), input).rows.empty());
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")), 0);
}

TEST_P(RoomNightAuditTest, ReadsWhatIsDueOnceWhateverTheNumberOfRooms)
{
    const auto statementsOfARerun = [&] {
        Audit();
        tablor::testing::ClearFaults();
        const NightAuditResult rerun = Audit();
        const int statements = tablor::testing::StatementsRun();
        tablor::testing::ClearFaults();
        for (const NightAuditRow& row : rerun.rows)
            EXPECT_EQ(row.posted, 0.0) << row.room.toStdString();
        return statements;
    };
    m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("101"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"),
                  168.0, 1);
    const int oneRoom = statementsOfARerun();
    int bill = 2;
    for (const char* room : {"102", "103", "201", "202"})
        m_desk.Occupy(QStringLiteral("B%1").arg(bill++), QString::fromLatin1(room), At("2026-06-01 14:30:00"),
                      At("2026-06-03 12:00:00"), 168.0, 1);
    EXPECT_EQ(statementsOfARerun(), oneRoom);
    EXPECT_EQ(Audit().rows.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Engines, RoomNightAuditTest, ::testing::ValuesIn(testsupport::AllEngines()), EngineTestName);

// ---------------------------------------------------------------- one room's posting broken

// A step of room 102's posting (bill B2) and how a fault is put into it:
// the statement of that step fails, or the room's commit does.
struct BrokenStep {
    const char* name;
    const char* statement; // a text the step's statement holds; null: the commit
};

void PrintTo(const BrokenStep& step, std::ostream* out)
{
    *out << step.name;
}

class RoomNightAuditFaultTest : public ::testing::TestWithParam<std::tuple<Engine, BrokenStep>> {
protected:
    void SetUp() override
    {
        if (!m_desk.Make(std::get<0>(GetParam()), At("2026-06-02 02:00:00")))
            GTEST_SKIP() << "engine not available";
        // One day due in each room, two on B2's.
        m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("101"), At("2026-06-01 14:30:00"),
                      At("2026-06-03 12:00:00"), 168.0, 1);
        m_desk.Occupy(QStringLiteral("B2"), QStringLiteral("102"), At("2026-05-31 14:30:00"),
                      At("2026-06-03 12:00:00"), 168.0, 1);
        m_desk.Occupy(QStringLiteral("B3"), QStringLiteral("103"), At("2026-06-01 14:30:00"),
                      At("2026-06-03 12:00:00"), 168.0, 1);
    }

    NightAuditResult Audit() { return AuditAtServerTime(m_desk); }

    int Lines(const QString& bill)
    {
        return m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb where strkdh=?"), {bill});
    }

    RoomsDesk m_desk;
    platform::MessageBoxScript m_boxes;
};

bool IsTransactionCommand(const QString& sql)
{
    return sql == QLatin1String("BEGIN") || sql == QLatin1String("COMMIT") || sql == QLatin1String("ROLLBACK")
           || sql.startsWith(QLatin1String("SAVEPOINT ")) || sql.startsWith(QLatin1String("RELEASE SAVEPOINT "))
           || sql.startsWith(QLatin1String("ROLLBACK TO SAVEPOINT "));
}

TEST_P(RoomNightAuditFaultTest, TheRoomIsReportedWithNothingWrittenAndTheOthersPost)
{
    const BrokenStep step = std::get<1>(GetParam());
    // Where the step lies among the audit's statements: a whole audit run
    // once, recorded, and taken back.
    int failAt = 0;
    {
        tablor::testing::ClearFaults();
        tablor::StatementRecorder recorder;
        const NightAuditResult clean = Audit();
        ASSERT_TRUE(clean.failure.isEmpty()) << clean.failure.toStdString();
        // The recorder also hears the transactions' own commands, which the
        // fault counter does not count.
        std::vector<tablor::RecordedStatement> statements;
        for (const tablor::RecordedStatement& statement : recorder.Statements())
            if (!IsTransactionCommand(statement.sql))
                statements.push_back(statement);
        ASSERT_EQ(int(statements.size()), tablor::testing::StatementsRun());
        for (size_t i = 0; step.statement && i < statements.size() && !failAt; ++i)
            if (statements[i].params.contains(QStringLiteral("B2"))
                && statements[i].sql.contains(QLatin1String(step.statement)))
                failAt = int(i) + 1;
        ASSERT_TRUE(failAt || !step.statement) << "no statement of B2 holds " << step.statement;
        m_desk.Run(QStringLiteral("delete from tbl_jz_bkxfb"));
    }

    tablor::testing::ClearFaults();
    if (step.statement)
        tablor::testing::FailStatement(failAt);
    else {
        // The rooms' shared transaction fails, and then B2's own.
        tablor::testing::FailCommit(1);
        tablor::testing::FailCommit(3);
    }
    const NightAuditResult broken = Audit();
    tablor::testing::ClearFaults();

    ASSERT_EQ(broken.failedRooms.size(), 1u) << broken.failure.toStdString();
    EXPECT_EQ(broken.failedRooms[0].room, QStringLiteral("102"));
    EXPECT_EQ(broken.failedRooms[0].billNo, QStringLiteral("B2"));
    EXPECT_TRUE(broken.failure.startsWith(QStringLiteral("102（B2）："))) << broken.failure.toStdString();
    EXPECT_EQ(Lines(QStringLiteral("B2")), 0) << "nothing half-written for the room";
    EXPECT_EQ(Lines(QStringLiteral("B1")), 1);
    EXPECT_EQ(Lines(QStringLiteral("B3")), 1);
    ASSERT_EQ(broken.rows.size(), 3u);
    EXPECT_EQ(broken.rows[1].room, QStringLiteral("102"));
    EXPECT_EQ(broken.rows[1].due, 2.0);
    EXPECT_EQ(broken.rows[1].posted, 0.0);
    EXPECT_EQ(broken.rows[2].posted, 1.0);

    // The next audit posts what the room lacks, and nothing twice.
    const NightAuditResult next = Audit();
    EXPECT_TRUE(next.failure.isEmpty()) << next.failure.toStdString();
    ASSERT_EQ(next.rows.size(), 3u);
    EXPECT_EQ(next.rows[0].posted, 0.0);
    EXPECT_EQ(next.rows[1].posted, 2.0);
    EXPECT_EQ(next.rows[2].posted, 0.0);
    EXPECT_EQ(Lines(QStringLiteral("B2")), 2);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")), 4);
}

const BrokenStep kBrokenSteps[] = {
    {"BillLock", "tbl_jz_kdjl"},
    {"StayRead", "tbl_jz_kdbhsyb"},
    {"RentDaysRead", "select strkdh, strbhname, dtjlsj, strxfxmname from tbl_jz_bkxfb"},
    {"FirstRentLine", "insert into tbl_jz_bkxfb"},
    {"Commit", nullptr},
};

// A room whose name another tool made two million characters long fails to
// post: the audit tells it by its name cut, with its bill and what kept it
// back whole, and the box that says so fits the screen with that reason.
TEST(RoomNightAuditLongNameTest, AFailedRoomIsToldByItsNameCutWithItsReasonWhole)
{
    RoomsDesk desk;
    if (!desk.Make(Engine::SQLite, At("2026-06-02 02:00:00")))
        GTEST_SKIP() << "engine not available";
    platform::MessageBoxScript boxes;
    desk.Occupy(QStringLiteral("B1"), QStringLiteral("101"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"),
                168.0, 1);
    desk.Occupy(QStringLiteral("B2"), QStringLiteral("102"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"),
                168.0, 1);
    const QString name = QStringLiteral("102") + QString(2'000'000, u'x');
    for (const char* table : {"tbl_base_bhsz", "tbl_jz_kdbhsyb"})
        desk.Run(QStringLiteral("update %1 set strbhname=substr(?, 1) where strbhname='102'").arg(QLatin1String(table)),
                 {name});

    // Both rooms' transaction fails, and then B2's own.
    tablor::testing::ClearFaults();
    tablor::testing::FailCommit(1);
    tablor::testing::FailCommit(3);
    const NightAuditResult broken = AuditAtServerTime(desk);
    tablor::testing::ClearFaults();
    ASSERT_EQ(broken.failedRooms.size(), 1u) << broken.failure.left(400).toStdString();
    EXPECT_EQ(broken.failedRooms[0].room, name);
    const QString told = name.left(platform::kDisplayLineLength) + QChar(platform::kDisplayCutMark)
                         + QStringLiteral("（B2）：") + broken.failedRooms[0].message;
    EXPECT_EQ(broken.failure, told);

    MessageBox(nullptr, QStringLiteral("房租没有过账：\n") + broken.failure, QStringLiteral("提示"), MB_OK);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].text.endsWith(QStringLiteral("（B2）：") + broken.failedRooms[0].message))
        << boxes.Boxes()[0].text.toStdString();
}

// A shared transaction that cannot commit once costs nothing: each room is
// then posted on its own.
TEST_P(RoomNightAuditFaultTest, ATransactionThatCannotCommitPostsEachRoomOnItsOwn)
{
    tablor::testing::ClearFaults();
    tablor::testing::FailCommit(1);
    const NightAuditResult result = Audit();
    tablor::testing::ClearFaults();
    EXPECT_TRUE(result.failure.isEmpty()) << result.failure.toStdString();
    EXPECT_TRUE(result.failedRooms.empty());
    ASSERT_EQ(result.rows.size(), 3u);
    EXPECT_EQ(result.rows[1].posted, 2.0);
    EXPECT_EQ(Lines(QStringLiteral("B1")), 1);
    EXPECT_EQ(Lines(QStringLiteral("B2")), 2);
    EXPECT_EQ(Lines(QStringLiteral("B3")), 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, RoomNightAuditFaultTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::ValuesIn(kBrokenSteps)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param))
                                    + std::string(std::get<1>(info.param).name);
                         });

// ---------------------------------------------------------------- a bill another desk holds

// Rooms 101, 102 and 103 on bills B1, B2 and B3, one day due in each, two
// in 102. Another desk holds a bill as every writer of a bill does, inside
// its transaction: on PostgreSQL the bill's row, on SQLite the database's
// one write lock, which is how SQLite holds any row.
class RoomNightAuditHeldBillTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_desk.Make(GetParam(), At("2026-06-02 02:00:00")))
            GTEST_SKIP() << "engine not available";
        m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("101"), At("2026-06-01 14:30:00"),
                      At("2026-06-03 12:00:00"), 168.0, 1);
        m_desk.Occupy(QStringLiteral("B2"), QStringLiteral("102"), At("2026-05-31 14:30:00"),
                      At("2026-06-03 12:00:00"), 168.0, 1);
        m_desk.Occupy(QStringLiteral("B3"), QStringLiteral("103"), At("2026-06-01 14:30:00"),
                      At("2026-06-03 12:00:00"), 168.0, 1);
    }

    bool IsSqlite() const { return GetParam() == Engine::SQLite; }

    void HoldBill(CADODatabase& desk, const QString& bill)
    {
        ASSERT_TRUE(desk.Open(m_desk.MainConnectionString()));
        desk.BeginTrans();
        ASSERT_TRUE(lobbix::LockOpenBill(desk, bill));
    }

    NightAuditInput Input(int lockWaitMilliseconds)
    {
        NightAuditInput input;
        input.venueKind = 1;
        input.dayTimes = roomstay::DayTimesOf(m_desk.App());
        input.account = 1;
        input.now = [] { return tablor::ServerClockNow(); };
        input.lockWaitMilliseconds = lockWaitMilliseconds;
        input.beginWaitMilliseconds = lockWaitMilliseconds;
        return input;
    }

    int Lines(const QString& bill)
    {
        return m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb where strkdh=?"), {bill});
    }

    RoomsDesk m_desk;
    platform::MessageBoxScript m_boxes;
};

TEST_P(RoomNightAuditHeldBillTest, TheHeldRoomIsReportedByNameAndTheNextAuditPostsItOnce)
{
    CADODatabase other;
    HoldBill(other, QStringLiteral("B2"));
    const NightAuditResult held = nightaudit::PostRoomRent(*m_desk.Db(), Input(100));
    const int loggedWhileHeld = m_desk.Count(
        QStringLiteral("select count(*) from tbl_system_logm where strsj like ?"), {QStringLiteral("%102（B2）%")});
    other.RollbackTrans();

    // On SQLite the held bill is the whole database: no room could be
    // taken, and the audit says so once instead of naming each room's bill.
    const QStringList busy = IsSqlite() ? QStringList{} : QStringList{"102"};
    QStringList reported;
    for (const NightAuditFailure& room : held.busyRooms) {
        reported << room.room;
        EXPECT_EQ(room.message, nightaudit::kBusyText);
    }
    EXPECT_EQ(reported, busy);
    EXPECT_TRUE(held.failedRooms.empty());
    EXPECT_EQ(held.databaseBusy, IsSqlite());
    EXPECT_EQ(held.failure, IsSqlite() ? tablor::DatabaseBusyText()
                                       : QStringLiteral("102（B2）：") + nightaudit::kBusyText);
    ASSERT_EQ(held.rows.size(), 3u);
    EXPECT_EQ(held.rows[1].room, QStringLiteral("102"));
    EXPECT_EQ(held.rows[1].due, 2.0);
    EXPECT_EQ(held.rows[1].posted, 0.0);
    EXPECT_EQ(Lines(QStringLiteral("B2")), 0) << "nothing written for the held room";
    EXPECT_EQ(Lines(QStringLiteral("B1")), IsSqlite() ? 0 : 1);
    EXPECT_EQ(Lines(QStringLiteral("B3")), IsSqlite() ? 0 : 1);
    // The operation log names the room; a database held whole takes the log
    // line with it, and the operator is told all the same.
    EXPECT_EQ(loggedWhileHeld, IsSqlite() ? 0 : 1);

    const NightAuditResult next = nightaudit::PostRoomRent(*m_desk.Db(), Input(100));
    EXPECT_TRUE(next.failure.isEmpty()) << next.failure.toStdString();
    EXPECT_TRUE(next.busyRooms.empty());
    ASSERT_EQ(next.rows.size(), 3u);
    EXPECT_EQ(next.rows[1].posted, 2.0);
    EXPECT_EQ(Lines(QStringLiteral("B1")), 1);
    EXPECT_EQ(Lines(QStringLiteral("B2")), 2);
    EXPECT_EQ(Lines(QStringLiteral("B3")), 1);

    const NightAuditResult again = nightaudit::PostRoomRent(*m_desk.Db(), Input(100));
    for (const NightAuditRow& row : again.rows)
        EXPECT_EQ(row.posted, 0.0) << row.room.toStdString();
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")), 4);
}

// While the audit waits for the held bill, postings to the rooms of its
// batch go through at once: it holds none of their bills meanwhile. The
// other desk gives up after half a second rather than wait. Once the hold
// ends the audit posts the room itself.
TEST_P(RoomNightAuditHeldBillTest, OtherRoomsPostWhileTheAuditWaitsForTheHeldBill)
{
    if (IsSqlite())
        GTEST_SKIP() << "SQLite holds a bill by the database's write lock: the audit waits for it before its "
                        "transactions begin, holding nothing (the test above)";
    CADODatabase holder;
    HoldBill(holder, QStringLiteral("B2"));
    CADODatabase auditDesk;
    ASSERT_TRUE(auditDesk.Open(m_desk.MainConnectionString()));
    const int auditProcess = m_desk.Count(QStringLiteral("select pg_backend_pid()"), {}, &auditDesk);
    const NightAuditInput input = Input(60000);
    NightAuditResult result;
    std::thread audit([&] { result = nightaudit::PostRoomRent(auditDesk, input); });

    // The audit waits for the bill's row.
    bool waiting = false;
    for (int round = 0; round < 1200 && !waiting; ++round) {
        waiting = m_desk.Count(QStringLiteral("select count(*) from pg_locks where pid=? and not granted"),
                               {auditProcess}) > 0;
        if (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(waiting);
    CADODatabase desk;
    ASSERT_TRUE(desk.Open(m_desk.MainConnectionString()));
    tablor::Execute(desk, QStringLiteral("set lock_timeout = '500ms'"));
    QStringList outcomes;
    for (const char* room : {"101", "103"}) {
        COrderItem line;
        line.m_strName = QStringLiteral("啤酒");
        line.m_fPrice = 38.0;
        line.m_fQuantity = 1.0;
        consumption::OrderInput order;
        order.number = QString::fromLatin1(room);
        order.lines = {&line};
        order.mayEditPrinted = true;
        order.context = {1, 1, QStringLiteral("admin"), At("2026-06-02 01:30:00")};
        const ConsumptionResult posted = consumption::PostOrder(desk, order);
        outcomes << (posted.outcome == ConsumptionOutcome::Posted ? QStringLiteral("posted") : posted.message);
    }
    holder.RollbackTrans();
    audit.join();

    EXPECT_EQ(outcomes, (QStringList{"posted", "posted"}));
    EXPECT_TRUE(result.failure.isEmpty()) << result.failure.toStdString();
    ASSERT_EQ(result.rows.size(), 3u);
    EXPECT_EQ(result.rows[1].posted, 2.0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb where strxfxmname=?"),
                           {QStringLiteral("房费")}),
              4);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb where strxfxmname=?"),
                           {QStringLiteral("啤酒")}),
              2);
}

INSTANTIATE_TEST_SUITE_P(Engines, RoomNightAuditHeldBillTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         EngineTestName);

// Another process holds the whole SQLite database, as another workstation's
// long write does: the audit waits its turn as every posting does and posts
// every room once the hold ends; held past the wait, it posts nothing and
// says once that the database is busy, no room named as held elsewhere.
class RoomNightAuditHeldDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desk.Make(Engine::SQLite, At("2026-06-02 02:00:00")));
        for (const char* room : {"101", "102", "103"})
            m_desk.Occupy(QStringLiteral("B") + QLatin1String(room), QString::fromLatin1(room),
                          At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"), 168.0, 1);
    }

    NightAuditResult AuditOnAConnectionOfItsOwn()
    {
        CADODatabase desk;
        if (!desk.Open(m_desk.MainConnectionString()))
            return {};
        NightAuditInput input;
        input.venueKind = 1;
        input.dayTimes = roomstay::DayTimesOf(m_desk.App());
        input.account = 1;
        input.now = [] { return tablor::ServerClockNow(); };
        input.lockWaitMilliseconds = 100;
        return nightaudit::PostRoomRent(desk, input);
    }

    int RentLines() { return m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")); }

    RoomsDesk m_desk;
    platform::MessageBoxScript m_boxes;
};

TEST_F(RoomNightAuditHeldDatabaseTest, HeldShorterThanTheWaitTheAuditPostsEveryRoom)
{
    const testsupport::BusyWaitForTest busyWait(500, 30000);
    const testsupport::SqliteDatabaseHolder holder(m_desk.MainConnectionString(), 2000);
    ASSERT_TRUE(holder.Holding());
    const NightAuditResult result = AuditOnAConnectionOfItsOwn();
    EXPECT_TRUE(result.failure.isEmpty()) << result.failure.toStdString();
    EXPECT_FALSE(result.databaseBusy);
    ASSERT_EQ(result.rows.size(), 3u);
    for (const NightAuditRow& row : result.rows)
        EXPECT_EQ(row.posted, 1.0) << row.room.toStdString();
    EXPECT_EQ(RentLines(), 3);
}

TEST_F(RoomNightAuditHeldDatabaseTest, HeldPastTheWaitTheAuditSaysOnceThatTheDatabaseIsBusy)
{
    const testsupport::BusyWaitForTest busyWait(300, 800);
    testsupport::SqliteDatabaseHolder holder(m_desk.MainConnectionString(), 120000);
    ASSERT_TRUE(holder.Holding());
    const NightAuditResult held = AuditOnAConnectionOfItsOwn();
    holder.Release();

    EXPECT_EQ(held.failure, tablor::DatabaseBusyText());
    EXPECT_TRUE(held.databaseBusy);
    EXPECT_TRUE(held.busyRooms.empty());
    EXPECT_TRUE(held.failedRooms.empty());
    ASSERT_EQ(held.rows.size(), 3u);
    for (const NightAuditRow& row : held.rows) {
        EXPECT_EQ(row.due, 1.0) << row.room.toStdString();
        EXPECT_EQ(row.posted, 0.0) << row.room.toStdString();
    }
    EXPECT_EQ(RentLines(), 0);

    const NightAuditResult next = AuditOnAConnectionOfItsOwn();
    EXPECT_TRUE(next.failure.isEmpty()) << next.failure.toStdString();
    EXPECT_EQ(RentLines(), 3);
}

// A failure before the first room posts nothing and says so.
TEST(RoomNightAuditFailureTest, AFailedReadOfWhatIsDuePostsNothing)
{
    RoomsDesk desk;
    ASSERT_TRUE(desk.Make(Engine::SQLite, At("2026-06-02 02:00:00")));
    desk.Occupy(QStringLiteral("B1"), QStringLiteral("101"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"),
                168.0, 1);
    platform::MessageBoxScript boxes;
    tablor::testing::ClearFaults();
    tablor::testing::FailStatement(2); // 1: the operator's name
    const NightAuditResult result = AuditAtServerTime(desk);
    tablor::testing::ClearFaults();
    EXPECT_TRUE(result.failure.startsWith(QStringLiteral("Injected fault"))) << result.failure.toStdString();
    EXPECT_TRUE(result.rows.empty());
    EXPECT_TRUE(result.failedRooms.empty());
    EXPECT_EQ(desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")), 0);
}

TEST(RoomNightAuditDialogTest, ListsTheRoomsAsTheAuditRanThem)
{
    RoomsDesk desk;
    ASSERT_TRUE(desk.Make(Engine::SQLite, At("2026-06-02 13:00:00")));
    desk.Occupy(QStringLiteral("B1"), QStringLiteral("201"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"),
                238.0, 2);
    platform::MessageBoxScript boxes;
    CDlgShYjsh dlg;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(dlg);
    EXPECT_EQ(dlg.m_dtCutoffDate, At("2026-06-02 12:00:00"));
    ASSERT_EQ(dlg.RowCount(), 1);
    EXPECT_EQ(dlg.RowText(0, 0), QStringLiteral("0"));
    EXPECT_EQ(dlg.RowText(0, 1), QStringLiteral("2026-06-01 14:30:00"));
    EXPECT_EQ(dlg.RowText(0, 4), QStringLiteral("238.00"));
    EXPECT_EQ(dlg.RowText(0, 5), QStringLiteral("2.00"));
    EXPECT_EQ(dlg.RowText(0, 7), QStringLiteral("2.00"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The audit is the desk's daily wait: after it, SQLite's planner has the
// statistics of the tables it read, taken from their rows as they are now.
TEST(RoomNightAuditDialogTest, LeavesThePlannerTheStatisticsOfTheTablesItRead)
{
    RoomsDesk desk;
    ASSERT_TRUE(desk.Make(Engine::SQLite, At("2026-06-02 13:00:00")));
    desk.Occupy(QStringLiteral("B1"), QStringLiteral("201"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"),
                238.0, 2);
    const QString statistics = QStringLiteral("select count(*) from sqlite_stat1 where lower(tbl)=?");
    const QString lines = QStringLiteral("tbl_jz_bkxfb");
    ASSERT_EQ(desk.Count(statistics, {lines}), 0);
    platform::MessageBoxScript boxes;
    CDlgShYjsh dlg;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(dlg);
    ASSERT_EQ(dlg.RowCount(), 1);
    EXPECT_GT(desk.Count(statistics, {lines}), 0);
    EXPECT_GT(desk.Count(statistics, {QStringLiteral("tbl_jz_kdbhsyb")}), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A 16-digit bill number is shown whole in its column.
TEST(RoomNightAuditDialogTest, TheBillNumberColumnHoldsSixteenDigits)
{
    RoomsDesk desk;
    ASSERT_TRUE(desk.Make(Engine::SQLite, At("2026-06-02 13:00:00")));
    const QString bill = QStringLiteral("2026060113000001");
    desk.Occupy(bill, QStringLiteral("201"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"), 238.0, 2);
    platform::MessageBoxScript boxes;
    CDlgShYjsh dlg;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(dlg);
    ASSERT_EQ(dlg.RowText(0, 2), bill);
    auto* list = dlg.findChild<platform::RowListView*>(QStringLiteral("1292"));
    ASSERT_TRUE(list);
    // What the list's view needs for the column's texts.
    const QAbstractItemView* view = list;
    EXPECT_GE(list->columnWidth(2), view->sizeHintForColumn(2));
    // The dialog opens wide enough for every column.
    int columns = 0;
    for (int column = 0; column < list->model()->columnCount(); ++column)
        columns += list->columnWidth(column);
    EXPECT_LE(columns, dlg.width());
}

// The automatic audit runs with no one at the desk: a posting that fails is
// left on screen as a notice that waits for no answer, once, and nothing is
// posted.
TEST(RoomNightAuditDialogTest, AnAutomaticAuditThatFailsLeavesANoticeThatBlocksNothing)
{
    RoomsDesk desk;
    ASSERT_TRUE(desk.Make(Engine::SQLite, At("2026-06-02 02:00:00")));
    desk.Occupy(QStringLiteral("B1"), QStringLiteral("201"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"),
                238.0, 2);
    desk.App().m_bAutoNightAudit = true;
    desk.App().m_strNightAuditTime = QStringLiteral("02");
    platform::MessageBoxScript boxes;
    CMainFrame frame;

    // The audit's transaction fails, and the room's own after it.
    tablor::testing::FailCommit(1);
    tablor::testing::FailCommit(2);
    frame.OnTimer();
    testsupport::AwaitOpeningReads(frame);
    tablor::testing::ClearFaults();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].notice) << "a box that waits for an answer";
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(QStringLiteral("自动夜间审核（2026-06-02 02:00:00）没有完成：\n房租没有过账：")))
        << boxes.Boxes()[0].text.toStdString();
    EXPECT_EQ(desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")), 0);

    // Marked done for the day all the same: no second notice.
    frame.OnTimer();
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// The automatic audit says in the notice it leaves why it could not post,
// and the next audit posts the rooms. On SQLite, whose server clock the
// test fixes, a held bill is the database's write lock: no room can be
// taken while it is held, and the notice says once that the database is
// busy rather than naming each room as held elsewhere.
TEST(RoomNightAuditDialogTest, AnAutomaticAuditSaysWhyItCouldNotPost)
{
    const testsupport::BusyWaitForTest busyWait(200, 500);
    RoomsDesk desk;
    ASSERT_TRUE(desk.Make(Engine::SQLite, At("2026-06-02 02:00:00")));
    desk.Occupy(QStringLiteral("B1"), QStringLiteral("201"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"),
                238.0, 2);
    desk.Occupy(QStringLiteral("B2"), QStringLiteral("301"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"),
                488.0, 2);
    desk.App().m_bAutoNightAudit = true;
    desk.App().m_strNightAuditTime = QStringLiteral("02");
    platform::MessageBoxScript boxes;
    CMainFrame frame;

    CADODatabase other;
    ASSERT_TRUE(other.Open(desk.MainConnectionString()));
    other.BeginTrans();
    ASSERT_TRUE(lobbix::LockOpenBill(other, QStringLiteral("B1")));
    frame.OnTimer();
    testsupport::AwaitOpeningReads(frame);
    other.RollbackTrans();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].notice);
    const QString notice = boxes.Boxes()[0].text;
    EXPECT_TRUE(notice.startsWith(QStringLiteral("自动夜间审核（2026-06-02 02:00:00）没有完成：\n房租没有过账：")))
        << notice.toStdString();
    EXPECT_EQ(notice.count(tablor::DatabaseBusyText()), 1) << notice.toStdString();
    EXPECT_FALSE(notice.contains(nightaudit::kBusyText)) << notice.toStdString();
    EXPECT_EQ(desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")), 0);

    CDlgShYjsh dlg;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(dlg);
    ASSERT_EQ(dlg.RowCount(), 2);
    EXPECT_EQ(dlg.RowText(0, 3), QStringLiteral("201"));
    EXPECT_EQ(dlg.RowText(0, 7), QStringLiteral("1.00"));
    EXPECT_EQ(dlg.RowText(1, 7), QStringLiteral("1.00"));
    EXPECT_EQ(desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")), 2);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// 截止日期 is the desk's clock read off the window's thread as the dialog
// opens: the dialog is there and shown while that read waits, the date
// said to be read meanwhile, and shows the cut-off once read. A read that
// fails says so in the field, in Chinese, with no box, and no time stands
// in for the server's.
TEST(RoomNightAuditDialogTest, TheCutoffIsReadBehindTheOpenDialog)
{
    RoomsDesk desk;
    ASSERT_TRUE(desk.Make(Engine::SQLite, At("2026-06-02 13:00:00")));
    platform::MessageBoxScript boxes;
    const auto cutoffOf = [](const CDlgShYjsh& dlg) { return dlg.findChild<QDateTimeEdit*>(QStringLiteral("1293")); };
    std::optional<CDlgShYjsh> dlg;
    {
        const testsupport::HeldStatements held(QStringLiteral("Select GetDate()"));
        dlg.emplace();
        ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
        dlg->show();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_TRUE(platform::OpeningReadsPending(&*dlg));
        EXPECT_FALSE(dlg->m_dtCutoffDate.isValid());
        EXPECT_FALSE(cutoffOf(*dlg)->isEnabled());
        EXPECT_EQ(cutoffOf(*dlg)->text(), QStringLiteral("读取中…"));
    }
    testsupport::AwaitOpeningReads(*dlg);
    EXPECT_EQ(dlg->m_dtCutoffDate, At("2026-06-02 12:00:00"));
    EXPECT_TRUE(cutoffOf(*dlg)->isEnabled());
    EXPECT_EQ(cutoffOf(*dlg)->dateTime(), At("2026-06-02 12:00:00"));
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    dlg.reset();

    // The dialog's read starts as it is made: the failure is in place first.
    std::optional<CDlgShYjsh> made;
    {
        const testsupport::FailingStatements failing(QStringLiteral("Select GetDate()"));
        made.emplace();
        testsupport::AwaitOpeningReads(*made);
    }
    const CDlgShYjsh& failed = *made;
    EXPECT_FALSE(failed.m_dtCutoffDate.isValid());
    EXPECT_FALSE(cutoffOf(failed)->isEnabled());
    EXPECT_EQ(cutoffOf(failed)->text(), platform::ReadFailedEntryText());
    EXPECT_TRUE(cutoffOf(failed)->toolTip().startsWith(QStringLiteral("读取失败："))) << cutoffOf(failed)->toolTip().toStdString();
    EXPECT_TRUE(boxes.Boxes().empty());
}

} // namespace
