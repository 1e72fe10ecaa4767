// The night audit beside a desk that holds one bill: another workstation
// (desk H) holds the bill of one room of the audit's first rooms for
// --hold-seconds (30) while a third (desk P) keeps posting a consumption
// line to the other rooms of those first rooms, one after the other. The
// same is measured without an audit, and with an audit but no hold. Prints
// each posting's time (p50, p99, longest), the audit's time and what it left
// for the next audit. Then the desk's own 夜间审核: the dialog opened on a
// venue of --audit-rooms rooms (500; 0: not measured), each owing one
// night, five times over (the rent taken back between runs): the audit's
// time from the dialog's opening until its list is shown, and the window's
// longest gap meanwhile (the longest time a 5 ms timer of the window's
// thread went without running). Budget: the gap at most 100 ms. Not run by
// CTest; see the README.
//
//   NightAuditHoldBench [--rooms N] [--hold-seconds S] [--audit-rooms N]
//                       [--postgres <connection string or file holding one>]
//
// The venue is a generated history (bench/VenueHistory.h) of 30 days with
// N rooms (200), every room occupied since yesterday; the audit posts each
// room's second night. Without --postgres the databases are SQLite files in
// a temporary folder, where a held bill is the whole database's write lock:
// every posting waits for the holder, audit or not. With it, two new
// databases are made on that server and dropped at the end.

#include <common/BillLock.h>
#include <consumption/ConsumptionPosting.h>
#include <rooms/NightAudit.h>
#include <rooms/RoomStayTimes.h>

#include <rooms/DlgShYjsh.h>

#include "RunTimes.h"
#include "VenueHistory.h"

#include <WindowGaps.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>

#include <platform/DateTime.h>
#include <platform/MessageBox.h>
#include <platform/OpeningRead.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QDate kToday(2026, 1, 1);
const QString kLineName = QStringLiteral("保温杯");

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Percentile(const std::vector<double>& sorted, double share)
{
    if (sorted.empty())
        return 0.0;
    const auto rank = static_cast<std::size_t>(std::ceil(share * double(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

QString ReadServer(const QString& given)
{
    QFile file(given);
    if (file.exists() && file.open(QIODevice::ReadOnly))
        return QString::fromUtf8(file.readAll()).trimmed();
    return given;
}

QStringList Column(CADODatabase& db, const QString& sql, const QVariantList& params = {})
{
    QStringList values;
    CADORecordset rs(&db);
    if (rs.Open(sql, params))
        for (; !rs.IsEOF(); rs.MoveNext())
            values << rs.FieldString(0);
    return values;
}

NightAuditInput AuditInput()
{
    NightAuditInput input;
    input.venueKind = venuehistory::kVenueKind;
    input.dayTimes = roomstay::ReadDayTimes(QStringLiteral("09:00:00"), QStringLiteral("12:00:00"));
    input.account = 1;
    input.operatorName = QStringLiteral("admin");
    // The night after the guests' first: every room's second day is due.
    input.now = [] { return QDateTime(kToday.addDays(1), QTime(3, 0)); };
    return input;
}

// What one scenario measured.
struct Measured {
    std::vector<double> postings; // milliseconds each
    int failedPostings = 0;
    QString firstFailure;
    double auditMilliseconds = -1.0; // -1: no audit
    int roomsPosted = 0;
    QStringList leftForNextAudit; // rooms the audit reported as not posted
    QString auditFailure;
};

class Bench {
public:
    Bench(QString mainConnection, int holdSeconds)
        : m_mainConnection(std::move(mainConnection))
        , m_holdSeconds(holdSeconds)
    {
    }

    bool Prepare()
    {
        CADODatabase db;
        if (!db.Open(m_mainConnection))
            return false;
        // The audit's first rooms: the list's first 64 (by room name); the
        // held bill is the middle one of theirs in bill order, so the old
        // audit held half of them while it waited.
        m_rooms = Column(db, QStringLiteral("select strbhname from tbl_base_bhsz where nbhzt=1 and nxtlbIndex=? "
                                            "order by strbhname"),
                         {venuehistory::kVenueKind})
                      .mid(0, 64);
        if (m_rooms.size() < 3)
            return false;
        QStringList bills;
        for (const QString& room : m_rooms)
            bills << Column(db, QStringLiteral("select strkdh from tbl_base_bhsz where strbhname=? and nxtlbIndex=?"),
                            {room, venuehistory::kVenueKind})
                         .value(0);
        QStringList ordered = bills;
        std::sort(ordered.begin(), ordered.end());
        m_heldBill = ordered[ordered.size() / 2];
        m_heldRoom = m_rooms[bills.indexOf(m_heldBill)];
        m_rooms.removeAll(m_heldRoom);
        TakeBack();
        return true;
    }

    // Desk P posts while `during` runs on other threads; the postings stop
    // when `during` is done and at least `atLeast` have been made.
    Measured Run(bool hold, bool audit)
    {
        Measured measured;
        std::atomic<bool> holding{false};
        std::atomic<bool> finished{false};
        std::thread holder;
        if (hold) {
            holder = std::thread([&] {
                CADODatabase db;
                db.Open(m_mainConnection);
                db.BeginTrans();
                lobbix::LockOpenBill(db, m_heldBill);
                holding = true;
                std::this_thread::sleep_for(std::chrono::seconds(m_holdSeconds));
                db.RollbackTrans();
                holding = false;
            });
            while (!holding)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::thread auditor;
        if (audit) {
            auditor = std::thread([&] {
                CADODatabase db;
                db.Open(m_mainConnection);
                const Clock::time_point start = Clock::now();
                const NightAuditResult result = nightaudit::PostRoomRent(db, AuditInput());
                measured.auditMilliseconds = MillisecondsSince(start);
                for (const NightAuditRow& row : result.rows)
                    measured.roomsPosted += row.posted > 0 ? 1 : 0;
                for (const NightAuditFailure& room : result.busyRooms)
                    measured.leftForNextAudit << room.room;
                measured.auditFailure = result.failure;
                finished = true;
            });
        }
        CADODatabase desk;
        desk.Open(m_mainConnection);
        COrderItem line;
        line.m_strName = kLineName;
        line.m_fPrice = 12.0;
        line.m_fQuantity = 1.0;
        const Clock::time_point start = Clock::now();
        const auto busy = [&] {
            if (hold && holding)
                return true;
            if (audit && !finished)
                return true;
            return !hold && !audit && MillisecondsSince(start) < 3000.0;
        };
        for (int i = 0; busy() || i < 20; ++i) {
            consumption::OrderInput order;
            order.number = m_rooms[i % m_rooms.size()];
            order.lines = {&line};
            order.mayEditPrinted = true;
            order.context = {venuehistory::kVenueKind, 1, QStringLiteral("admin"),
                             QDateTime(kToday, QTime(20, 0))};
            const Clock::time_point posted = Clock::now();
            const ConsumptionResult result = consumption::PostOrder(desk, order);
            measured.postings.push_back(MillisecondsSince(posted));
            if (result.outcome != ConsumptionOutcome::Posted) {
                ++measured.failedPostings;
                if (measured.firstFailure.isEmpty())
                    measured.firstFailure = result.message;
            }
        }
        if (auditor.joinable())
            auditor.join();
        if (holder.joinable())
            holder.join();
        TakeBack();
        return measured;
    }

    const QString& HeldRoom() const { return m_heldRoom; }
    int OtherRooms() const { return int(m_rooms.size()); }

private:
    // The audit's rent and desk P's lines taken back, so each scenario
    // starts from the same bills.
    void TakeBack()
    {
        CADODatabase db;
        db.Open(m_mainConnection);
        db.RunInTransaction([&] {
            tablor::Execute(db, QStringLiteral("delete from tbl_jz_bkxfb where strxfxmname=? and dtjlsj>=?"),
                            {QStringLiteral("房费"), QDateTime(kToday, QTime(0, 0))});
            tablor::Execute(db, QStringLiteral("delete from tbl_jz_bkxfb where strxfxmname=?"), {kLineName});
        });
    }

    QString m_mainConnection;
    int m_holdSeconds;
    QStringList m_rooms;
    QString m_heldBill;
    QString m_heldRoom;
};

void Print(const char* name, Measured measured)
{
    std::sort(measured.postings.begin(), measured.postings.end());
    std::printf("%-24s %6zu %9.1f %9.1f %9.1f %7d", name, measured.postings.size(), Percentile(measured.postings, 0.5),
                Percentile(measured.postings, 0.99), measured.postings.empty() ? 0.0 : measured.postings.back(),
                measured.failedPostings);
    if (measured.auditMilliseconds >= 0)
        std::printf(" %9.1f %6d  %s", measured.auditMilliseconds, measured.roomsPosted,
                    measured.leftForNextAudit.isEmpty() ? "-" : qPrintable(measured.leftForNextAudit.join(QLatin1Char(','))));
    std::printf("\n");
    if (!measured.firstFailure.isEmpty())
        std::printf("  first failed posting: %s\n", qPrintable(measured.firstFailure));
    if (!measured.auditFailure.isEmpty())
        std::printf("  the audit said: %s\n", qPrintable(QString(measured.auditFailure).replace(QLatin1Char('\n'), QLatin1String(" / "))));
    std::fflush(stdout);
}

// ---------------------------------------------------------------- the desk's 夜间审核

constexpr double kGapBudgetMs = 100.0;
constexpr int kDialogRuns = 5;

// The venue's day for an audit at `serverNow` to find each room owing its
// second night: its guests came the day before at 14:00 and their first
// night is posted, so the second falls due at noon of the venue's day.
QDate VenueDayFor(const QDateTime& serverNow)
{
    return serverNow.time() >= QTime(12, 0) ? serverNow.date() : serverNow.date().addDays(-1);
}

// Handles the window's events until `done`, within two minutes, waiting
// for each as the window's event loop does (the gap's timer wakes it), so
// the window's thread takes no more of the machine than at the desk.
void Pass(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(120000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The rent the audit posted, taken back.
void TakeBackRent(const QString& connection, const QDate& day)
{
    CADODatabase db;
    db.Open(connection);
    db.RunInTransaction([&] {
        tablor::Execute(db, QStringLiteral("delete from tbl_jz_bkxfb where strxfxmname=? and dtjlsj>=?"),
                        {QStringLiteral("房费"), QDateTime(day, QTime(0, 0))});
    });
}

// Opens 夜间审核 on the front desk of `mainConnection`, kDialogRuns times,
// keeping the audit's time and the window's longest gap of each run.
void RunDialog(const char* engine, const QString& mainConnection, const QString& memberConnection,
               const QDate& day, int rooms)
{
    const std::string auditName = std::string(engine) + "/夜间审核, " + std::to_string(rooms) + " rooms: the audit";
    const std::string gapName =
        std::string(engine) + "/夜间审核, " + std::to_string(rooms) + " rooms: window's longest gap";
    CLobbixApp desk;
    desk.m_nVenueKind = venuehistory::kVenueKind;
    desk.m_strShiftStart = QStringLiteral("09:00:00");
    desk.m_strCheckoutTime = QStringLiteral("12:00:00");
    SetCurrentLobbixApp(&desk);
    if (g_mainGlobal.InitGlobal(mainConnection) != 1 || g_memberGlobal.InitGlobal(memberConnection) != 1) {
        std::fprintf(stderr, "the desk cannot open its databases\n");
        SetCurrentLobbixApp(nullptr);
        return;
    }
    g_mainGlobal.m_nzhindex = 1;
    desk.m_pMainDatabase = g_mainGlobal.GetConnection();
    desk.m_serverDate = [](QDateTime& moment) { g_memberGlobal.GetServerDate(moment); };
    platform::MessageBoxScript boxes;
    double posted = 0;
    for (int run = 0; run < kDialogRuns; ++run) {
        TakeBackRent(mainConnection, day);
        posted = 0;
        std::unique_ptr<CDlgShYjsh> dialog;
        {
            const testsupport::WindowGaps gaps;
            venuehistory::TimeRun(auditName, [&] {
                dialog = std::make_unique<CDlgShYjsh>();
                dialog->show();
                Pass([&] { return !platform::OpeningReadsPending(dialog.get()); });
            });
            venuehistory::RunTimes()[gapName].push_back(double(gaps.Longest()));
        }
        for (int row = 0; row < dialog->RowCount(); ++row)
            posted += dialog->RowText(row, 7).toDouble();
        dialog.reset();
    }
    TakeBackRent(mainConnection, day);
    const std::vector<double>& audits = venuehistory::RunTimes()[auditName];
    std::printf("\n%s: 夜间审核 on %d rooms posted %.0f nights a run\n", engine, rooms, posted);
    std::printf("%-72s median %6.1f ms, longest %6.1f ms of %zu runs\n", auditName.c_str(),
                venuehistory::Median(audits), *std::max_element(audits.begin(), audits.end()), audits.size());
    venuehistory::PrintGap(gapName, kGapBudgetMs);
    for (const QString& box : boxes.Texts())
        std::printf("  the audit said: %s\n", qPrintable(QString(box).replace(QLatin1Char('\n'), QLatin1String(" / "))));
    std::fflush(stdout);
    g_mainGlobal.GetConnection()->Close();
    g_memberGlobal.GetConnection()->Close();
    SetCurrentLobbixApp(nullptr);
}

// A venue of `rooms` rooms owing each its second night now, made on
// `server` (empty: SQLite in `folder`, its clock fixed); the desk's 夜间审核
// measured on it, and the venue dropped.
bool MeasureDialog(const QString& server, const QString& folder, int rooms)
{
    QString mainConnection;
    QString memberConnection;
    if (server.isEmpty()) {
        tablor::FixServerClock(QDateTime(kToday.addDays(1), QTime(3, 0)));
        mainConnection = venuehistory::SqliteConnection(folder, QStringLiteral("auditmain"));
        memberConnection = venuehistory::SqliteConnection(folder, QStringLiteral("auditmember"));
    } else {
        const QString tag = QStringLiteral("auditdialog_%1").arg(QCoreApplication::applicationPid());
        mainConnection = server + QStringLiteral(";Initial Catalog=main_") + tag;
        memberConnection = server + QStringLiteral(";Initial Catalog=member_") + tag;
    }
    venuehistory::HistoryShape shape;
    shape.days = 30;
    shape.billsPerDay = 100;
    shape.rooms = rooms;
    // A server's clock runs: its venue's day follows it (the tests' server
    // is this machine, on its clock).
    shape.today = VenueDayFor(server.isEmpty() ? QDateTime(kToday.addDays(1), QTime(3, 0))
                                               : QDateTime::currentDateTime());
    QString error;
    const bool made = venuehistory::Generate(mainConnection, memberConnection, shape, error);
    if (!made)
        std::fprintf(stderr, "cannot make the audit's venue: %s\n", qPrintable(error));
    else
        RunDialog(server.isEmpty() ? "SQLite" : "PostgreSQL", mainConnection, memberConnection, shape.today, rooms);
    if (!server.isEmpty()) {
        QString dropError;
        tablor::DropDatabase(mainConnection, dropError);
        tablor::DropDatabase(memberConnection, dropError);
    }
    tablor::ReleaseServerClock();
    return made;
}

} // namespace

int main(int argc, char** argv)
{
    platform::CacheLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    int rooms = 200;
    int holdSeconds = 30;
    int auditRooms = 500;
    QString server;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--rooms"))
            rooms = std::max(64, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--hold-seconds"))
            holdSeconds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--audit-rooms"))
            auditRooms = std::max(0, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--postgres"))
            server = ReadServer(args[i + 1]);
        else {
            std::fprintf(stderr, "usage: NightAuditHoldBench [--rooms N] [--hold-seconds S] [--audit-rooms N] "
                                 "[--postgres <connection string or file>]\n");
            return 2;
        }
    }

    QTemporaryDir folder;
    QString mainConnection;
    QString memberConnection;
    if (server.isEmpty()) {
        mainConnection = venuehistory::SqliteConnection(folder.path(), QStringLiteral("main"));
        memberConnection = venuehistory::SqliteConnection(folder.path(), QStringLiteral("member"));
    } else {
        const QString tag = QStringLiteral("audithold_%1").arg(QCoreApplication::applicationPid());
        mainConnection = server + QStringLiteral(";Initial Catalog=main_") + tag;
        memberConnection = server + QStringLiteral(";Initial Catalog=member_") + tag;
    }
    venuehistory::HistoryShape shape;
    shape.days = 30;
    shape.billsPerDay = 100;
    shape.rooms = rooms;
    shape.today = kToday;
    QString error;
    if (!venuehistory::Generate(mainConnection, memberConnection, shape, error)) {
        std::fprintf(stderr, "cannot make the venue: %s\n", qPrintable(error));
        return 2;
    }

    int status = 0;
    {
        Bench bench(mainConnection, holdSeconds);
        if (!bench.Prepare()) {
            std::fprintf(stderr, "the venue has too few occupied rooms\n");
            status = 2;
        } else {
            std::printf("%s, %d rooms; desk H holds room %s's bill for %d s; desk P posts to the other %d of the "
                        "audit's first 64 rooms\n\n",
                        server.isEmpty() ? "SQLite" : "PostgreSQL", rooms, qPrintable(bench.HeldRoom()), holdSeconds,
                        bench.OtherRooms());
            std::printf("%-24s %6s %9s %9s %9s %7s %9s %6s  %s\n", "", "posts", "p50 ms", "p99 ms", "max ms", "failed",
                        "audit ms", "rooms", "left for the next audit");
            Print("no hold, no audit", bench.Run(false, false));
            Print("no hold, audit", bench.Run(false, true));
            Print("hold, no audit", bench.Run(true, false));
            Print("hold, audit", bench.Run(true, true));
        }
    }
    if (!server.isEmpty()) {
        QString dropError;
        tablor::DropDatabase(mainConnection, dropError);
        tablor::DropDatabase(memberConnection, dropError);
    }
    if (status == 0 && auditRooms > 0 && !MeasureDialog(server, folder.path(), auditRooms))
        status = 2;
    return status;
}
