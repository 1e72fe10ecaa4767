// The door key card at the room checkout (cancel and read) and the lock
// number per room, through the simulated encoder libraries of each lock kind.

#include "../devices/SimDeviceEnvironment.h"
#include "RoomCheckoutFixture.h"

#include <board/GuestKeyCard.h>
#include <rooms/CheckoutKeyCard.h>
#include <rooms/DlgFjMssz.h>
#include <rooms/DlgKfMulbjz.h>
#include <rooms/RoomKeyCard.h>
#include <rooms/RoomRegItem.h>

#include <DatabaseHolder.h>

#include <QPushButton>
#include <QTreeWidget>

#include <TestSupport.h>
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace {

using namespace roomstest;

// Runs the room checkout's key card commands and the lock number dialog against simulated encoder
// libraries and a freshly made installation. A test picks the lock kind in the application
// settings, puts a card on the simulated encoder, scripts the answers to message boxes, and then
// calls CheckoutKeyCard or a dialog handler. What happened is judged from outside: the boxes
// shown, the card's remaining content, the recorded library calls, the log lines and the bill
// rows. The application settings are shared state, so the lock kind has to be set before the
// command or dialog that depends on it.
const QString kAdel = QStringLiteral("LOCK9200T");
const QString kLtkj = QStringLiteral("rfwrcom32");
const QString kPms = QStringLiteral("HotelLock");

class RoomKeyCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Make sets the lock kind to 0, so a test that needs an encoder chooses its kind
        // afterwards.
        ASSERT_TRUE(m_inst.Make(Engine::SQLite));
        m_inst.App().m_nLockPort = 3;
        m_inst.App().m_nDoorType = 2;
        m_inst.App().m_wLockPasswords = {11, 12, 13, 14, 15, 16, 17, 18};
    }

    // Opens the checkout dialog: the room is set first because OnInitDialog starts from it, and
    // the opening reads are awaited so that a test sees the loaded bill. Passing QString() opens
    // it with no room chosen.
    std::unique_ptr<CDlgKfMulbjz> Open(const QString& room)
    {
        auto dlg = std::make_unique<CDlgKfMulbjz>();
        dlg->m_strRoom = room;
        dlg->OnInitDialog();
        testsupport::AwaitOpeningReads(*dlg);
        return dlg;
    }

    QStringList CancelLog()
    {
        return m_inst.Rows(QStringLiteral("select strsj from tbl_system_logm where strsj like ? order by nrzsy"),
                           {QStringLiteral("注销房卡%")});
    }

    // The rows a card command must never change.
    QStringList BillState()
    {
        // Joins bill states, usage rows and occupied rooms into one list. A room that becomes
        // occupied or vacant shows up as an added or missing row, because rooms with nbhzt 0 are
        // left out.
        return m_inst.Rows(QStringLiteral("select nzdzt from tbl_jz_kdjl")) + m_inst.Rows(QStringLiteral(
                   "select strbhname, nztbz from tbl_jz_kdbhsyb order by nkdbhsysy"))
               + m_inst.Rows(QStringLiteral("select strbhname, nbhzt from tbl_base_bhsz where nbhzt<>0 order by 1"));
    }

    SimDeviceEnvironment m_sim;
    RoomsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
};

TEST_F(RoomKeyCard, WithoutAnEncoderBothButtonsAreHidden)
{
    auto dlg = Open(QString());
    EXPECT_TRUE(dlg->findChild<QPushButton*>(QStringLiteral("1341"))->isHidden());
    EXPECT_TRUE(dlg->findChild<QPushButton*>(QStringLiteral("1307"))->isHidden());
    m_inst.App().m_nLockKind = 2;
    auto withEncoder = Open(QString());
    EXPECT_FALSE(withEncoder->findChild<QPushButton*>(QStringLiteral("1341"))->isHidden());
    EXPECT_FALSE(withEncoder->findChild<QPushButton*>(QStringLiteral("1307"))->isHidden());
}

TEST_F(RoomKeyCard, LockKind1CancelLogsTheCardAndErasesIt)
{
    m_inst.App().m_nLockKind = 1;
    m_inst.CheckIn({{QStringLiteral("1201"), At(5, 2, 14, 0)}});
    // The card names room 0101201 and a validity of two twelve-digit times run together,
    // 202605021400 and 202605041200. The log line below has the room as 1201 and the validity
    // unchanged.
    m_sim.PutCard({{QStringLiteral("adel.room"), QStringLiteral("0101201")},
                   {QStringLiteral("adel.validity"), QStringLiteral("202605021400202605041200")}});
    const QStringList before = BillState();

    auto dlg = Open(QStringLiteral("1201"));
    dlg->OnCancelCard();
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(CancelLog(), QStringList({QStringLiteral("注销房卡1201,202605021400202605041200")}));
    EXPECT_FALSE(m_sim.Card().contains(QStringLiteral("adel.room")));
    EXPECT_EQ(BillState(), before);
}

TEST_F(RoomKeyCard, LockKind1UnreachableGoesOnAfterYesAndLogsNothing)
{
    m_inst.App().m_nLockKind = 1;
    m_sim.Fail("Init");
    m_sim.PutCard({{QStringLiteral("adel.room"), QStringLiteral("0101201")}});
    // The answer is scripted before the command, because CancelCard asks its question while it
    // runs.
    m_boxes.Answer(IDYES);
    CheckoutKeyCard(nullptr).CancelCard();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("门锁接口连接失败，是否继续？")}));
    EXPECT_TRUE(CancelLog().isEmpty());
    EXPECT_TRUE(m_sim.Card().contains(QStringLiteral("adel.room"))) << "nothing reached the card";

    // No to the question ends the read without a room.
    m_boxes.Clear();
    m_boxes.Answer(IDNO);
    // A value other than empty shows that ReadRoom clears the room on failure instead of leaving
    // the caller's text.
    QString room = QStringLiteral("x");
    EXPECT_FALSE(CheckoutKeyCard(nullptr).ReadRoom(room));
    EXPECT_TRUE(room.isEmpty());
}

TEST_F(RoomKeyCard, LockKind2ReadsTheLockNumberAndLoadsItsRoomsBill)
{
    m_inst.App().m_nLockKind = 2;
    // The lock number differs from the room number, so finding 1201 proves a lookup through
    // strMsbh.
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set strMsbh='8812' where strbhname='1201' and nxtlbIndex=1"));
    const QString bill = m_inst.CheckIn({{QStringLiteral("1201"), At(5, 2, 14, 0)}});
    // Four digits and blanks on the card.
    m_sim.PutCard({{QStringLiteral("ltkj.lock"), QStringLiteral("8812    ")}});
    auto dlg = Open(QString());
    dlg->OnReadCard();
    testsupport::AwaitOpeningReads(*dlg);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(dlg->m_strRoom, QStringLiteral("1201"));
    EXPECT_EQ(dlg->m_strBillNo, bill);
}

// ---- The cancelled card's log line -----------------------------------------

// Lock kind 1 logs the card it cancels on its own: the line waits for a
// database another workstation holds as a posting waits, and a line that
// cannot be written is told once the card is erased, never dropped. The
// held cases hold SQLite's database in another process.
struct CancelLogCase {
    // Becomes part of the test name, where GoogleTest takes letters, digits and underscores.
    std::string name;
    int holdMilliseconds; // 0: not held
    int waitMilliseconds; // the busy wait's total
    bool failCommit;      // the line's commit fails
    const char* told;     // how the box starts; empty when the line is written
};

// GoogleTest finds this overload by argument lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const CancelLogCase& c, std::ostream* out)
{
    *out << c.name;
}

class CancelCardLogTest : public ::testing::TestWithParam<std::tuple<Engine, CancelLogCase>> {
protected:
    // Each try waits far less than a hold; the desk's connection takes it when opened.
    CancelCardLogTest()
        : m_busyWait(200, std::get<1>(GetParam()).waitMilliseconds)
    {
    }

    void SetUp() override
    {
        // A false from Make with no recorded failure means the engine is not there, so the test is
        // skipped; a recorded failure stays a failure.
        if (!m_inst.Make(std::get<0>(GetParam()))) {
            if (!HasFailure())
                GTEST_SKIP() << "no PostgreSQL test cluster";
            return;
        }
        m_inst.App().m_nLockKind = 1;
        m_sim.PutCard({{QStringLiteral("adel.room"), QStringLiteral("0101201")},
                       {QStringLiteral("adel.validity"), QStringLiteral("202605021400202605041200")}});
    }

    // Declared first, so it is constructed before the installation and destroyed after it, and the
    // shortened wait covers the connection's whole life.
    const testsupport::BusyWaitForTest m_busyWait;
    SimDeviceEnvironment m_sim;
    RoomsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
};

TEST_P(CancelCardLogTest, TheCancelledCardsLineIsWrittenOrTheDeskIsTold)
{
    const CancelLogCase& c = std::get<1>(GetParam());
    std::unique_ptr<testsupport::SqliteDatabaseHolder> holder;
    // With a hold of 1500 ms against a wait of 30000 ms the line gets written after the database
    // is free again; with 120000 ms against 600 ms the wait runs out first and the desk is told.
    if (c.holdMilliseconds > 0) {
        holder = std::make_unique<testsupport::SqliteDatabaseHolder>(m_inst.MainConnectionString(),
                                                                      c.holdMilliseconds);
        // Without this check a holder that failed to take the lock would let the held cases pass
        // or fail for the wrong reason.
        ASSERT_TRUE(holder->Holding());
    }
    // Armed as the last step before the cancel, so that commits of the setup are not counted and
    // the log line's commit is the first one.
    if (c.failCommit)
        tablor::testing::FailCommit(1);
    CheckoutKeyCard(nullptr).CancelCard();
    tablor::testing::ClearFaults();
    // Ends the hold before the log is read; the 120000 ms case would otherwise keep the database
    // for up to two minutes.
    if (holder)
        holder->Release();

    EXPECT_FALSE(m_sim.Card().contains(QStringLiteral("adel.room"))) << "the card is erased";
    const QStringList lines =
        m_inst.Rows(QStringLiteral("select strsj from tbl_system_logm where strsj like ? order by nrzsy"),
                    {QStringLiteral("注销房卡%")});
    const QString told = QString::fromUtf8(c.told);
    if (told.isEmpty()) {
        EXPECT_TRUE(m_boxes.Boxes().empty());
        EXPECT_EQ(lines, QStringList({QStringLiteral("注销房卡1201,202605021400202605041200")}));
    } else {
        ASSERT_EQ(m_boxes.Boxes().size(), 1u);
        EXPECT_TRUE(m_boxes.Boxes()[0].text.startsWith(told)) << m_boxes.Boxes()[0].text.toStdString();
        EXPECT_EQ(m_boxes.Boxes()[0].caption, QStringLiteral("提示"));
        EXPECT_TRUE(lines.isEmpty());
    }
}

std::string CancelLogCaseName(const ::testing::TestParamInfo<std::tuple<Engine, CancelLogCase>>& info)
{
    return testsupport::EngineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

// Nothing holds the database here, so the 60000 ms wait is not used up; the two cases differ in
// whether the first commit fails.
INSTANTIATE_TEST_SUITE_P(
    Lines, CancelCardLogTest,
    ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                       ::testing::Values(CancelLogCase{"Written", 0, 60000, false, ""},
                                         CancelLogCase{"CommitFails", 0, 60000, true,
                                                       "房卡已注销，但操作日志没有写入：Injected fault"})),
    CancelLogCaseName);

// Only SQLite's write lock holds the whole database.
INSTANTIATE_TEST_SUITE_P(
    Holds, CancelCardLogTest,
    ::testing::Combine(::testing::Values(Engine::SQLite),
                       ::testing::Values(CancelLogCase{"HeldShorterThanTheWait", 1500, 30000, false, ""},
                                         CancelLogCase{"HeldPastTheWait", 120000, 600, false,
                                                       "房卡已注销，但操作日志没有写入：数据库正忙，请稍后再试"})),
    CancelLogCaseName);

TEST_F(RoomKeyCard, LockKind2CancelWritesTheCancelTrackAndSaysWhenRefused)
{
    m_inst.App().m_nLockKind = 2;
    CheckoutKeyCard(nullptr).CancelCard();
    EXPECT_TRUE(m_boxes.Boxes().empty());
    // The simulator records a call as text with its arguments and result, so the line also pins
    // the argument order and the return value 0.
    EXPECT_TRUE(m_sim.Calls(kLtkj).contains(QStringLiteral("tem_writemsdata1(\"E7D4A9F2\", \"38264951\", 0, 0, 0, 1) = 0")))
        << m_sim.Calls(kLtkj).join(u'\n').toStdString();

    m_sim.Fail("tem_writemsdata1");
    CheckoutKeyCard(nullptr).CancelCard();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("注销失败")}));
    // Once mif_selecom fails, the initialisation message is the one box shown, so the command ends
    // before it reports on the write.
    m_sim.Fail("mif_selecom");
    m_boxes.Clear();
    CheckoutKeyCard(nullptr).CancelCard();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("门锁初始化失败")}));
}

TEST_F(RoomKeyCard, LockKind3ReadsTheRoomNumberOfTheCard)
{
    m_inst.App().m_nLockKind = 3;
    // CheckIn copies the room from tbl_base_bhsz by name. Without this row its insert would select
    // nothing and the bill would have no room.
    m_inst.Run(QStringLiteral("insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, nbhzt, strkdh, "
                              "nxtlbIndex, strbmmc) values ('305', 1, 30, 168, 88, 0, '', 1, '客房部')"));
    const QString bill = m_inst.CheckIn({{QStringLiteral("305"), At(5, 2, 14, 0)}});
    m_sim.PutCard({{QStringLiteral("pms.room"), QStringLiteral("305")}});
    auto dlg = Open(QString());
    dlg->OnReadCard();
    testsupport::AwaitOpeningReads(*dlg);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(dlg->m_strBillNo, bill);

    // A failed initialisation makes ReadRoom return false after one box, although the card of room
    // 305 is still on the encoder.
    m_sim.Fail("SystemInitialization");
    QString room;
    EXPECT_FALSE(CheckoutKeyCard(nullptr).ReadRoom(room));
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("门锁口令设置失败")}));
}

TEST_F(RoomKeyCard, ReadingACardOfAVacantRoomEmptiesTheDialog)
{
    m_inst.App().m_nLockKind = 3;
    const QString bill = m_inst.CheckIn({{QStringLiteral("101"), At(5, 2, 14, 0)}});
    const QStringList before = BillState();
    auto dlg = Open(QStringLiteral("101"));
    ASSERT_EQ(dlg->m_strBillNo, bill);
    // Room 105 has no check-in, so the card leads to no open bill and the dialog drops the one of
    // room 101.
    m_sim.PutCard({{QStringLiteral("pms.room"), QStringLiteral("105")}});
    dlg->OnReadCard();
    EXPECT_TRUE(dlg->m_strBillNo.isEmpty());
    EXPECT_EQ(dlg->RowCount(), 0);
    EXPECT_EQ(Edit(*dlg, 1062)->text(), QStringLiteral("0.00"));
    EXPECT_TRUE(Edit(*dlg, 1033)->isEnabled());
    EXPECT_EQ(BillState(), before);
}

// ---- Lock kind 1 on another host -------------------------------------------

// Every screen that writes, reads or cancels a kind-1 card opens the lock
// server start-up tested, not this computer.
struct LockServerCase {
    const char* name;
    std::function<void()> use;
};

class LockServerTest : public RoomKeyCard, public ::testing::WithParamInterface<LockServerCase> {};

TEST_P(LockServerTest, OpensTheConfiguredServer)
{
    m_inst.App().m_nLockKind = 1;
    m_inst.App().m_strLockServer = QStringLiteral("lockhost.venue");
    // The stay ends on 3 May at 12:00, matching the second half of the card's validity. The fields
    // before the departure are spelled out because the initialiser is positional.
    m_inst.CheckIn({{QStringLiteral("1201"), At(5, 1, 10, 0), 1, 200, QStringLiteral("王五"),
                     QStringLiteral("110101199001011234"), At(5, 3, 12, 0)}});
    m_sim.PutCard({{QStringLiteral("adel.room"), QStringLiteral("0101201")},
                   {QStringLiteral("adel.validity"), QStringLiteral("202605011000202605031200")}});
    m_boxes.Answer(IDYES);
    GetParam().use();
    const QStringList calls = m_sim.Calls(kAdel);
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.front(), QStringLiteral("Init(\"lockhost.venue\", 1, 0, 1) = 0"));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, LockServerTest,
    ::testing::Values(LockServerCase{"boardGuestCard", [] { GuestKeyCard().IssueGuestCard(QStringLiteral("1201")); }},
                      LockServerCase{"depositDialogCard",
                                     [] {
                                         // The item is filled by hand with room and end time. The
                                         // :: before RoomKeyCard below picks the production class
                                         // over the fixture of the same name, and the lambda
                                         // answers its question with Yes.
                                         CRoomRegItem room;
                                         room.m_strRoomNo = QStringLiteral("1201");
                                         room.m_dtEnd = At(5, 3, 12, 0);
                                         ::RoomKeyCard(*AfxGetLobbixApp(), g_mainGlobal,
                                                     [](const QString&, unsigned) { return IDYES; })
                                             .Issue(room, At(5, 1, 12, 0), false);
                                     }},
                      LockServerCase{"checkoutCancel", [] { CheckoutKeyCard(nullptr).CancelCard(); }},
                      LockServerCase{"checkoutRead",
                                     [] {
                                         QString room;
                                         CheckoutKeyCard(nullptr).ReadRoom(room);
                                     }}),
    [](const ::testing::TestParamInfo<LockServerCase>& info) { return std::string(info.param.name); });

TEST(LockServerName, AnEmptyServerMeansThisComputer)
{
    CLobbixApp app;
    EXPECT_EQ(app.DoorLockServer(), QStringLiteral("(local)"));
    app.m_strLockServer = QStringLiteral("  ");
    EXPECT_EQ(app.DoorLockServer(), QStringLiteral("(local)"));
    app.m_strLockServer = QStringLiteral("127.0.0.8");
    EXPECT_EQ(app.DoorLockServer(), QStringLiteral("127.0.0.8"));
}

TEST(CheckoutKeyCardTrack, TheLockNumberEndsAtTheFirstZeroAndLosesTrailingBlanks)
{
    // Exactly eight characters with no terminating zero, so the length argument has to stop the
    // reading.
    const char full[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
    // The zero cuts off xyz, leaving 8812; in the next track the four trailing blanks go and the
    // result is the same.
    const char zero[8] = {'8', '8', '1', '2', '\0', 'x', 'y', 'z'};
    const char blanks[8] = {'8', '8', '1', '2', ' ', ' ', ' ', ' '};
    EXPECT_EQ(CheckoutKeyCard::LockNumberOfTrack(full, 8), QStringLiteral("12345678"));
    EXPECT_EQ(CheckoutKeyCard::LockNumberOfTrack(zero, 8), QStringLiteral("8812"));
    EXPECT_EQ(CheckoutKeyCard::LockNumberOfTrack(blanks, 8), QStringLiteral("8812"));
}

// ---- The lock number per room -------------------------------------------------------

class RoomLockNumbers : public RoomKeyCard {
protected:
    std::unique_ptr<CDlgFjMssz> OpenLocks()
    {
        auto dlg = std::make_unique<CDlgFjMssz>();
        dlg->OnInitDialog();
        testsupport::AwaitOpeningReads(dlg);
        return dlg;
    }
    // Makes the row both current and selected, so the dialog finds it either way. The row must
    // exist, because topLevelItem returns null for an index out of range.
    void Select(CDlgFjMssz& dlg, int row)
    {
        QTreeWidgetItem* item = dlg.List()->topLevelItem(row);
        dlg.List()->setCurrentItem(item);
        item->setSelected(true);
    }
    // Finds the row by column 1, the room; column 0 is the running index and column 2 the lock
    // number. Returns -1 when no row has the room.
    int RowOf(CDlgFjMssz& dlg, const QString& room)
    {
        for (int row = 0; row < dlg.List()->topLevelItemCount(); ++row)
            if (dlg.List()->topLevelItem(row)->text(1) == room)
                return row;
        return -1;
    }
};

TEST_F(RoomLockNumbers, ListsEveryRoomWithItsLockNumberFromRowZero)
{
    auto dlg = OpenLocks();
    QTreeWidgetItem* first = dlg->List()->topLevelItem(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(0), QStringLiteral("0"));
    EXPECT_EQ(first->text(1), QStringLiteral("101"));
    EXPECT_EQ(first->text(2), QStringLiteral("101"));
    EXPECT_EQ(dlg->List()->topLevelItemCount(), 12);
    EXPECT_FALSE(dlg->InEditMode());
}

TEST_F(RoomLockNumbers, ReadsTheCardAndSavesItsNumberForTheRoom)
{
    m_inst.App().m_nLockKind = 2;
    m_sim.PutCard({{QStringLiteral("ltkj.lock"), QStringLiteral("7788")}});
    auto dlg = OpenLocks();
    dlg->OnDblclkList();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("请选择房号")}));
    EXPECT_FALSE(dlg->InEditMode());

    const int row = RowOf(*dlg, QStringLiteral("1201"));
    Select(*dlg, row);
    dlg->OnDblclkList();
    ASSERT_TRUE(dlg->InEditMode());
    // The list is locked while a room is being edited, so the selection cannot move away from the
    // room the save is for.
    EXPECT_FALSE(dlg->List()->isEnabled());
    EXPECT_EQ(Edit(*dlg, 1359)->text(), QStringLiteral("1201"));
    dlg->OnReadCard();
    EXPECT_EQ(Edit(*dlg, 1360)->text(), QStringLiteral("7788"));
    dlg->OnSave();
    EXPECT_FALSE(dlg->InEditMode());
    EXPECT_EQ(dlg->List()->topLevelItem(row)->text(2), QStringLiteral("7788"));
    EXPECT_EQ(m_inst.Text(QStringLiteral("select strMsbh from tbl_base_bhsz where strbhname='1201' and nxtlbIndex=1")),
              QStringLiteral("7788"));
    EXPECT_TRUE(Edit(*dlg, 1359)->text().isEmpty());
}

TEST_F(RoomLockNumbers, ReadingDoesNothingWithoutTheMagneticEncoder)
{
    for (int lockKind : {0, 1, 3}) {
        m_inst.App().m_nLockKind = lockKind;
        // A card with a different number lies ready, so a read that went through would change 101
        // to 7788 in the edit.
        m_sim.PutCard({{QStringLiteral("ltkj.lock"), QStringLiteral("7788")}});
        m_sim.ClearCalls();
        auto dlg = OpenLocks();
        Select(*dlg, 0);
        dlg->OnDblclkList();
        dlg->OnReadCard();
        EXPECT_EQ(Edit(*dlg, 1360)->text(), QStringLiteral("101")) << lockKind;
        EXPECT_TRUE(m_sim.Calls(kLtkj).isEmpty()) << lockKind;
        // Cancel leaves the edit and writes nothing.
        dlg->OnCancelEdit();
        EXPECT_FALSE(dlg->InEditMode());
    }
    EXPECT_EQ(m_inst.Text(QStringLiteral("select strMsbh from tbl_base_bhsz where strbhname='101' and nxtlbIndex=1")),
              QStringLiteral("101"));
}

TEST_F(RoomLockNumbers, ACardThatCannotBeReadIsTold)
{
    m_inst.App().m_nLockKind = 2;
    auto dlg = OpenLocks();
    Select(*dlg, 0);
    dlg->OnDblclkList();
    // No card was put on the encoder, so the read fails; the edit stays open for another try.
    dlg->OnReadCard();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("读卡失败")}));
    EXPECT_TRUE(dlg->InEditMode());
}

} // namespace
