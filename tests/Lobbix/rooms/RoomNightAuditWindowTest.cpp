// 夜间审核 beside the window: the dialog opens at once and the window
// answers while the audit posts, its progress shown to the end; closed
// mid-way (关闭, or the dialog going with the program) the audit stops
// between rooms, and a workstation killed mid-audit leaves whole nights,
// which the next audit completes, each once; behind another desk's held
// bill the audit tells what it always told; the connection lost after a
// transaction the audit tells what it saved, and lists it; the automatic
// audit runs on after the frame's timer returns. Each case waits for its
// audits' own end (their threads' release), however long that takes on a
// loaded machine.

#include "LostRentSession.h"
#include "RoomsFixture.h"

#include <DatabaseHolder.h>
#include <WindowGaps.h>

#include <app/MainFrm.h>
#include <rooms/DlgShYjsh.h>
#include <rooms/NightAudit.h>

#include <common/BillLock.h>

#include <Tablor/BusyWait.h>
#include <Varnik/Global.h>

#include <platform/AbandonedWork.h>
#include <platform/LongTask.h>
#include <platform/OpeningRead.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace {

using namespace roomstest;

// Two transactions' worth of rooms: the audit posts 64 rooms in each.
constexpr int kRooms = 70;
constexpr int kRoomsPerTransaction = 64;
const QString kRent = QStringLiteral("房费");
// How long a case waits at most for an audit's own end, its connection
// closed: never reached unless the audit hangs.
constexpr int kAuditEndMilliseconds = 120000;

QString RoomName(int i)
{
    return QString::number(9001 + i);
}

// Handles the window's events until `done`, at most 30 s; whether it came.
bool RunUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Holds the audit's thread once it has audited `rooms` rooms, until
// Release or until the audit is asked to stop, while the window's thread
// goes on; keeps the progress the audit told. It must outlive the audit.
class AuditHold {
public:
    explicit AuditHold(int rooms)
        : m_rooms(rooms)
        , m_watch([this](platform::LongTask& task) { Step(task); })
    {
    }
    ~AuditHold() { Release(); }
    AuditHold(const AuditHold&) = delete;
    AuditHold& operator=(const AuditHold&) = delete;

    bool AwaitHeld() { return RunUntil([this] { return m_held.load(); }); }
    // Whether the audit, held, was asked to stop.
    bool StopSeen() const { return m_stopSeen; }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // The last progress told: rooms done and rooms to audit.
    int Done() const { return m_done; }
    int Rooms() const { return m_total; }

private:
    void Step(platform::LongTask& task)
    {
        m_done = int(task.Done());
        m_total = int(task.Total());
        if (m_done < m_rooms || m_held.exchange(true))
            return;
        std::unique_lock lock(m_mutex);
        while (!m_released && !task.Cancelled())
            m_changed.wait_for(lock, std::chrono::milliseconds(5));
        m_stopSeen = task.Cancelled();
    }

    const int m_rooms;
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_stopSeen{false};
    std::atomic<int> m_done{0};
    std::atomic<int> m_total{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false; // under m_mutex
    platform::LongTaskWatch m_watch;
};

// kRooms rooms 9001… on bills W9001…, each a 24-hour room taken an hour
// before the server's time (a PostgreSQL server's clock runs): one day due.
class RoomNightAuditWindowTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_desk.Make(GetParam(), At("2026-06-02 02:00:00")))
            GTEST_SKIP() << "engine not available";
        m_start = CGlobal::ReadServerDate(*m_desk.Db()).addSecs(-3600);
        for (int i = 0; i < kRooms; ++i) {
            m_desk.Run(QStringLiteral("insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, "
                                      "strms, nbhzt, strkdh, nxtlbIndex, strbmmc, strMsbh, strXmmc) values (?, 1, 30, "
                                      "168, 88, '9', '2', '', 0, '', 1, '客房部', ?, ?)"),
                       {RoomName(i), RoomName(i), kRent});
            m_desk.Occupy(QStringLiteral("W") + RoomName(i), RoomName(i), m_start, m_start.addDays(1), 168.0, -2);
        }
    }

    // An audit whose dialog went before its thread had let go of its
    // connection ends behind it, as abandoned work: waited for here, so no
    // case's audit runs on into the next.
    void TearDown() override
    {
        EXPECT_TRUE(platform::WaitForAbandonedWork(kAuditEndMilliseconds)) << "an audit still runs";
    }

    bool IsSqlite() const { return GetParam() == Engine::SQLite; }

    int RentLines()
    {
        return m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb where strxfxmname=?"), {kRent});
    }
    // Rooms holding more than one rent line, or a line of a day not due.
    int WrongRent()
    {
        return m_desk.Count(QStringLiteral("select count(*) from (select strbhname from tbl_jz_bkxfb where "
                                           "strxfxmname=? group by strbhname having count(*) > 1 or min(dtjlsj) <> ?) "
                                           "wrong"),
                            {kRent, m_start});
    }
    // The rent posted by the audit of a new dialog, and the days it found posted.
    std::pair<double, double> AuditAgain()
    {
        CDlgShYjsh again;
        again.OnInitDialog();
        testsupport::AwaitOpeningReads(again);
        double posted = 0;
        double already = 0;
        for (const NightAuditRow& row : again.Result().rows) {
            posted += row.posted;
            already += row.already;
        }
        EXPECT_EQ(again.RowCount(), kRooms);
        return {posted, already};
    }

    RoomsDesk m_desk;
    platform::MessageBoxScript m_boxes;
    QDateTime m_start;
};

QPushButton* Button(const QDialog& dlg, const char* id)
{
    return dlg.findChild<QPushButton*>(QString::fromLatin1(id));
}

TEST_P(RoomNightAuditWindowTest, TheDialogOpensAtOnceAndTheWindowAnswersWhileItPosts)
{
    AuditHold hold(kRooms / 2);
    const testsupport::WindowGaps gaps;
    CDlgShYjsh dlg;
    dlg.show();
    // Open, with nothing of the audit shown yet and 确定 waiting for it.
    EXPECT_TRUE(dlg.AuditRunning());
    EXPECT_EQ(dlg.RowCount(), 0);
    EXPECT_FALSE(Button(dlg, "1")->isEnabled());
    EXPECT_TRUE(Button(dlg, "2")->isEnabled());

    // Mid-way, the window shows how far the audit has come.
    ASSERT_TRUE(hold.AwaitHeld());
    const QString halfway = QStringLiteral("正在夜间审核：已审核35间客房，共70间");
    auto* progress = dlg.findChild<QLabel*>(QStringLiteral("AuditProgress"));
    ASSERT_TRUE(progress);
    EXPECT_TRUE(RunUntil([&] { return progress->text() == halfway; })) << progress->text().toStdString();
    EXPECT_EQ(dlg.ProgressText(), halfway);
    // 确定 takes the list, which is not there yet: the audit goes on.
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.AuditRunning());

    hold.Release();
    testsupport::AwaitOpeningReads(dlg);
    EXPECT_LT(gaps.Longest(), 2000) << "the window's thread waited for the audit";
    EXPECT_EQ(hold.Done(), kRooms);
    EXPECT_EQ(hold.Rooms(), kRooms);
    EXPECT_FALSE(dlg.AuditRunning());
    EXPECT_TRUE(dlg.ProgressText().isEmpty());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(Button(dlg, "1")->isEnabled());
    ASSERT_EQ(dlg.RowCount(), kRooms);
    for (int row = 0; row < kRooms; ++row) {
        EXPECT_EQ(dlg.RowText(row, 3), RoomName(row));
        EXPECT_EQ(dlg.RowText(row, 7), QStringLiteral("1.00"));
    }
    EXPECT_EQ(RentLines(), kRooms);
    EXPECT_EQ(WrongRent(), 0);
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
    EXPECT_EQ(AuditAgain(), std::make_pair(0.0, double(kRooms)));
}

// 关闭 mid-way: the audit stops after the room under way and the dialog
// closes once it has, telling nothing; the next audit posts the rest.
TEST_P(RoomNightAuditWindowTest, ClosedMidwayItStopsBetweenRoomsAndTheNextAuditPostsTheRest)
{
    {
        AuditHold hold(35);
        CDlgShYjsh dlg;
        dlg.show();
        ASSERT_TRUE(hold.AwaitHeld());
        dlg.reject();
        EXPECT_TRUE(dlg.isVisible()) << "closed before the audit stopped";
        EXPECT_EQ(dlg.ProgressText(), QStringLiteral("正在停止夜间审核……"));
        hold.Release();
        testsupport::AwaitOpeningReads(dlg);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_TRUE(dlg.Result().stopped);
        EXPECT_TRUE(dlg.Result().failure.isEmpty()) << dlg.Result().failure.toStdString();
    }
    EXPECT_EQ(RentLines(), 35) << "the rooms before the stop, each whole";
    EXPECT_EQ(WrongRent(), 0);
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();

    EXPECT_EQ(AuditAgain(), std::make_pair(double(kRooms - 35), 35.0));
    EXPECT_EQ(RentLines(), kRooms);
    EXPECT_EQ(WrongRent(), 0);
}

// The dialog goes mid-audit, as it does when the program ends: it asks the
// audit to stop as it goes, and the audit stops between rooms. Its end is
// waited for (the dialog itself waits a while, then lets it end behind).
TEST_P(RoomNightAuditWindowTest, GoneMidwayItStopsBetweenRoomsOnceTheDialogIsGone)
{
    {
        AuditHold hold(35);
        auto dlg = std::make_unique<CDlgShYjsh>();
        dlg->show();
        ASSERT_TRUE(hold.AwaitHeld());
        dlg.reset();
        ASSERT_TRUE(platform::WaitForAbandonedWork(kAuditEndMilliseconds)) << "the audit never ended";
        EXPECT_TRUE(hold.StopSeen()) << "the audit went on until released";
    }
    EXPECT_EQ(RentLines(), 35);
    EXPECT_EQ(WrongRent(), 0);
    EXPECT_EQ(AuditAgain(), std::make_pair(double(kRooms - 35), 35.0));
    EXPECT_EQ(WrongRent(), 0);
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
}

// Another workstation killed while its audit's second transaction is open,
// two rooms into it: the first transaction's rooms stand whole, nothing of
// the second; the next audit posts the rest, each night once.
TEST_P(RoomNightAuditWindowTest, AWorkstationKilledMidAuditLeavesWholeNightsThatTheNextAuditCompletes)
{
    QProcess worker;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ROOMS_MAIN_CONNECTION"), m_desk.MainConnectionString());
    environment.insert(QStringLiteral("ROOMS_MEMBER_CONNECTION"), m_desk.MemberConnectionString());
    worker.setProcessEnvironment(environment);
    worker.start(QCoreApplication::applicationDirPath() + QStringLiteral("/LobbixRoomWorker"),
                 {QStringLiteral("audithalt"), platform::FormatDateTime(m_start.addSecs(3600)), QString::number(66)});
    ASSERT_TRUE(worker.waitForStarted(10000)) << worker.errorString().toStdString();
    const auto line = [&worker] {
        while (!worker.canReadLine() && worker.waitForReadyRead(30000)) {
        }
        return worker.readLine().trimmed();
    };
    ASSERT_EQ(line(), QByteArray("ready"));
    worker.write("go\n");
    ASSERT_TRUE(worker.waitForBytesWritten(10000));
    ASSERT_EQ(line(), QByteArray("halted")) << worker.readAllStandardError().toStdString();
    worker.kill();
    ASSERT_TRUE(worker.waitForFinished(10000));

    EXPECT_EQ(RentLines(), 64);
    EXPECT_EQ(WrongRent(), 0);
    EXPECT_EQ(AuditAgain(), std::make_pair(double(kRooms - 64), 64.0));
    EXPECT_EQ(RentLines(), kRooms);
    EXPECT_EQ(WrongRent(), 0);
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
}

// The connection to the database is lost for good once the audit's first
// transaction has committed: the list shows the rooms it posted as posted
// and the others with nothing posted, and the audit says how many rooms'
// rent it saved and that the rest was not posted, never that nothing was
// saved. The next audit posts the rest, each night once.
TEST_P(RoomNightAuditWindowTest, ConnectionLostAfterATransactionTellsWhatWasSaved)
{
    {
        const LostRentSession lost;
        CDlgShYjsh dlg;
        dlg.OnInitDialog();
        testsupport::AwaitOpeningReads(dlg);
        EXPECT_TRUE(lost.Struck());
        ASSERT_EQ(dlg.RowCount(), kRooms);
        for (int row = 0; row < kRooms; ++row) {
            EXPECT_EQ(dlg.RowText(row, 3), RoomName(row));
            EXPECT_EQ(dlg.RowText(row, 6), QStringLiteral("0.00")) << row;
            EXPECT_EQ(dlg.RowText(row, 7), row < kRoomsPerTransaction ? QStringLiteral("1.00") : QStringLiteral("0.00"))
                << row;
        }
    }
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<QString>{QStringLiteral("房租没有过账：\n与数据库的连接中断，夜间审核没有做完：64间客房的房租已经"
                                                  "过账保存，其余6间客房的房租没有过账。请检查网络和数据库服务器后再做一次"
                                                  "夜间审核，已经过账的房租不会重复过账。")});
    EXPECT_EQ(RentLines(), kRoomsPerTransaction);
    EXPECT_EQ(WrongRent(), 0);

    m_boxes.Clear();
    EXPECT_EQ(AuditAgain(), std::make_pair(double(kRooms - kRoomsPerTransaction), double(kRoomsPerTransaction)));
    EXPECT_EQ(RentLines(), kRooms);
    EXPECT_EQ(WrongRent(), 0);
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
}

// Another desk holds room 9002's bill through the audit. The window answers
// while the audit waits for it at the end; the audit then tells what it
// always told: on PostgreSQL the room by name, also in the operation log,
// the others posted; on SQLite, where a held bill is the database's write
// lock, once that the database is busy, nothing posted. The next audit
// posts what is left, each night once.
TEST_P(RoomNightAuditWindowTest, BehindAHeldBillTheWindowAnswersAndTheAuditTellsWhatItLeft)
{
    const testsupport::BusyWaitForTest busyWait(200, 500);
    const QString heldRoom = RoomName(1);
    const QString heldBill = QStringLiteral("W") + heldRoom;
    CADODatabase other;
    ASSERT_TRUE(other.Open(m_desk.MainConnectionString()));
    other.BeginTrans();
    ASSERT_TRUE(lobbix::LockOpenBill(other, heldBill));
    const AuditHold progress(kRooms + 1); // never holds: keeps what the audit told
    {
        const testsupport::WindowGaps gaps;
        CDlgShYjsh dlg;
        dlg.show();
        EXPECT_TRUE(RunUntil([&] { return !platform::OpeningReadsPending(&dlg); }));
        EXPECT_LT(gaps.Longest(), 1500) << "the window's thread waited for the held bill";
    }
    const int logged = m_desk.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj like ?"),
                                    {QStringLiteral("%") + heldRoom + QStringLiteral("（") + heldBill + QStringLiteral("）%")});
    other.RollbackTrans();

    const QString told = IsSqlite() ? tablor::DatabaseBusyText()
                                    : heldRoom + QStringLiteral("（") + heldBill + QStringLiteral("）：") + nightaudit::kBusyText;
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("房租没有过账：\n") + told});
    EXPECT_EQ(logged, IsSqlite() ? 0 : 1);
    // The held room counts once its wait at the end is over.
    if (!IsSqlite()) {
        EXPECT_EQ(progress.Done(), kRooms);
    }
    const int posted = IsSqlite() ? 0 : kRooms - 1;
    EXPECT_EQ(RentLines(), posted);
    m_boxes.Clear();
    EXPECT_EQ(AuditAgain(), std::make_pair(double(kRooms - posted), double(posted)));
    EXPECT_EQ(RentLines(), kRooms);
    EXPECT_EQ(WrongRent(), 0);
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
}

// The frame's timer starts the automatic audit and returns while it runs;
// the unseen dialog goes once the audit has posted every room.
TEST_P(RoomNightAuditWindowTest, TheAutomaticAuditRunsOnAfterTheTimerReturns)
{
    m_desk.App().m_bAutoNightAudit = true;
    m_desk.App().m_strNightAuditTime = platform::FormatDateTime(m_start.addSecs(3600)).mid(11, 2);
    CMainFrame frame;
    {
        AuditHold hold(kRooms / 2);
        frame.OnTimer();
        ASSERT_TRUE(hold.AwaitHeld());
        EXPECT_TRUE(platform::OpeningReadsPending(&frame));
        EXPECT_EQ(frame.findChildren<CDlgShYjsh*>().size(), 1);
        hold.Release();
        testsupport::AwaitOpeningReads(frame);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.findChildren<CDlgShYjsh*>().isEmpty());
    EXPECT_EQ(RentLines(), kRooms);
    EXPECT_EQ(WrongRent(), 0);
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, RoomNightAuditWindowTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         EngineTestName);

} // namespace
