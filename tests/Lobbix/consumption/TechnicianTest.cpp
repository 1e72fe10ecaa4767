// The technician rotation on the sample venue: check-in order, a service
// started from a number's bill and stopped, a change of technician, the
// remaining time, and two workstations starting the same technician.

#include "ConsumptionFixture.h"

#include <consumption/ItemPickers.h>
#include <technicians/DlgJsbd.h>
#include <technicians/DlgJsbz.h>
#include <technicians/DlgJsgl.h>
#include <technicians/DlgJsszQd.h>
#include <technicians/DlgJstz.h>
#include <technicians/TechnicianQueue.h>

#include <common/ControlLibrary.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <thread>

namespace {

using namespace consumptiontest;

// Refreshes the board and returns its rows in the order shown, as technician, state, number and
// remaining time. The refresh fills the list through a background read, so reading the rows
// without the wait could return the old list.
QStringList Board(CDlgJsgl& board)
{
    board.RefreshQueue();
    testsupport::AwaitOpeningReads(&board);
    QStringList rows;
    for (int row = 0; row < board.List()->GetItemCount(); ++row)
        rows << QStringList{board.List()->GetItemText(row, 0), board.List()->GetItemText(row, 1),
                            board.List()->GetItemText(row, 2), board.List()->GetItemText(row, 3)}
                    .join(u'|');
    return rows;
}

// Runs against the posting functions without dialogs, on each engine. Counters() shows the whole
// rotation after a step, and Start() supplies a valid service that a test varies.
class TechnicianTest : public EngineTest {
protected:
    // Each row is number, state and place in the rotation. State 0 is off duty, 1 idle and 2 in
    // service. The highest place is the one at the front. Rows come in the fixed staff order, so a
    // change in the rotation shows in the third column and not in the order of rows.
    QStringList Counters()
    {
        return m_desk.Rows(QStringLiteral("select strjsbh,njszt,njsds from tbl_base_jsgl order by njsIndex"));
    }
    // A foot massage begun at the fixture's fixed time, which is why the tests can compare start
    // and end times literally. The department is copied onto the bill line.
    ServiceStart Start(const QString& tech, const QString& number)
    {
        ServiceStart start;
        start.number = number;
        start.techNo = tech;
        start.itemId = kFootMassage;
        start.venueKind = 2;
        start.account = 1;
        start.login = QStringLiteral("admin");
        start.now = kNow;
        start.department = QStringLiteral("洗浴部");
        return start;
    }
};

// Walks three technicians through one connected history, so each step depends on the state left by
// the one before. Inserting or moving a step changes the counters expected further down.
TEST_P(TechnicianTest, CheckInStartStopAndChangeKeepTheRotation)
{
    CADODatabase& db = *m_desk.Db();
    const QString bill = m_desk.CheckIn({QStringLiteral("001")});
    for (const char* tech : {"01", "02", "03"})
        ASSERT_EQ(technicians::CheckIn(db, QString::fromLatin1(tech)).outcome, TechnicianOutcome::Done);
    EXPECT_EQ(technicians::CheckIn(db, QStringLiteral("01")).outcome, TechnicianOutcome::NotFoundOrOnDuty);
    // A newcomer enters at place 1 and moves the others up by one, so checking in 01, 02 and 03
    // gives 3, 2 and 1. The refused second check-in of 01 has not cost him his place.
    EXPECT_EQ(Counters(), QStringList({"01|1|3", "02|1|2", "03|1|1"}));

    const TechnicianResult started = technicians::StartService(db, Start(QStringLiteral("01"), QStringLiteral("001")));
    ASSERT_EQ(started.outcome, TechnicianOutcome::Done);
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select strbhname,strkdh,strxfxmname,njsIndex,strjsbh,fjg,fsm,nzs,nDz,strbmmc "
                                         "from tbl_jz_bkxfb where nxfjlsy=?"),
                          {started.lineId}),
              QStringList({"001|" + bill + "|足疗|1|01|98.00|1.00|0|0|洗浴部"}));
    // The running row points back to the bill line by its id. The service lasts 60 minutes, so a
    // start at 14:00:00 gives an end at 15:00:00.
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select njsIndex,strjsbh,strxfxmname,nxfjlsy,strkdh,strbhname,DateSzsj,DateJssj,"
                                         "nszzt,nsjcd from tbl_js_jssz")),
              QStringList({"1|01|足疗|" + QString::number(started.lineId) + "|" + bill
                           + "|001|2026-05-01 14:00:00|2026-05-01 15:00:00|1|60"}));
    // Three refusals with different causes: 01 is already serving, number 003 was never checked
    // in, and green tea is not a service item. The counters compared after the stop also show that
    // 02 stayed idle through the last two.
    EXPECT_EQ(technicians::StartService(db, Start(QStringLiteral("01"), QStringLiteral("001"))).outcome,
              TechnicianOutcome::NotIdle);
    EXPECT_EQ(technicians::StartService(db, Start(QStringLiteral("02"), QStringLiteral("003"))).outcome,
              TechnicianOutcome::NumberNotOccupied);
    ServiceStart notService = Start(QStringLiteral("02"), QStringLiteral("001"));
    notService.itemId = kGreenTea;
    EXPECT_EQ(technicians::StartService(db, notService).outcome, TechnicianOutcome::NotService);

    EXPECT_EQ(technicians::StopService(db, QStringLiteral("01")).outcome, TechnicianOutcome::Done);
    // The one who finishes goes to the back with place 1, and those who were below him move up: 02
    // from 2 to 3, 03 from 1 to 2.
    EXPECT_EQ(Counters(), QStringList({"01|1|1", "02|1|3", "03|1|2"}));
    // Count returns the selected value here, not a number of rows: the running row is kept after
    // the stop, with its state set to 0.
    EXPECT_EQ(m_desk.Count(QStringLiteral("select nszzt from tbl_js_jssz")), 0);
    EXPECT_EQ(technicians::StopService(db, QStringLiteral("01")).outcome, TechnicianOutcome::NotServing);

    // 02 serves, then hands over to 03: the line and the running row follow.
    const TechnicianResult second = technicians::StartService(db, Start(QStringLiteral("02"), QStringLiteral("001")));
    ASSERT_EQ(second.outcome, TechnicianOutcome::Done);
    // 02 is in service, so he cannot be his own replacement. The new technician must be idle, and
    // this is checked even when both numbers are the same.
    EXPECT_EQ(technicians::ChangeTechnician(db, QStringLiteral("02"), QStringLiteral("02")).outcome,
              TechnicianOutcome::NewNotIdle);
    EXPECT_EQ(technicians::ChangeTechnician(db, QStringLiteral("02"), QStringLiteral("03")).outcome,
              TechnicianOutcome::Done);
    // The same line id now carries 03, and the price stays 98.00: a change of technician does not
    // charge the guest again.
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select njsIndex,strjsbh,fjg from tbl_jz_bkxfb where nxfjlsy=?"), {second.lineId}),
              QStringList({"3|03|98.00"}));
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select njsIndex,strjsbh,nszzt from tbl_js_jssz where nxfjlsy=?"), {second.lineId}),
              QStringList({"3|03|1"}));
    // 02 had place 3 and goes to the back, so 03 rises from 2 to 3 and 01 from 1 to 2. 03 takes
    // over the state in service but keeps his place in the rotation.
    EXPECT_EQ(Counters(), QStringList({"01|1|2", "02|1|1", "03|2|3"}));

    // Check-out of a technician in service ends his service; the line stays.
    EXPECT_EQ(technicians::CheckOut(db, QStringLiteral("03")).outcome, TechnicianOutcome::Done);
    // Checking out clears both state and place. 01 and 02 keep 2 and 1, since nobody stood above
    // 03 who would have to close up.
    EXPECT_EQ(Counters(), QStringList({"01|1|2", "02|1|1", "03|0|0"}));
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_js_jssz where nszzt<>0")), 0);
    EXPECT_EQ(technicians::CheckOut(db, QStringLiteral("03")).outcome, TechnicianOutcome::NotOnDuty);
}

// The two starts name different numbers, both occupied, so the technician is the one thing they
// compete for. Exactly one may win, and the loser must leave neither a running row nor a bill
// line.
TEST_P(TechnicianTest, TwoWorkstationsStartingTheSameTechnicianStartOneService)
{
    m_desk.CheckIn({QStringLiteral("001")});
    m_desk.CheckIn({QStringLiteral("002")});
    ASSERT_EQ(technicians::CheckIn(*m_desk.Db(), QStringLiteral("01")).outcome, TechnicianOutcome::Done);
    // Sized before the threads start: each writes its own element, so no lock is needed, but
    // growing the vector while they run would break this.
    std::vector<TechnicianOutcome> outcomes(2);
    std::vector<std::thread> workstations;
    for (int i = 0; i < 2; ++i)
        workstations.emplace_back([&, i] {
            // Every thread opens its own connection, as a separate workstation would. The loop
            // index is captured by value because the loop goes on while the thread runs.
            CADODatabase db;
            if (!db.Open(m_desk.MainConnectionString()))
                return;
            outcomes[size_t(i)] =
                technicians::StartService(db, Start(QStringLiteral("01"), i == 0 ? QStringLiteral("001") : QStringLiteral("002")))
                    .outcome;
        });
    for (std::thread& workstation : workstations)
        workstation.join();
    // Either thread may win, so the outcomes are sorted before comparing. The expected order
    // relies on Done being declared before NotIdle in the enumeration.
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector<TechnicianOutcome>{TechnicianOutcome::Done, TechnicianOutcome::NotIdle}));
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_js_jssz")), 1);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, TechnicianTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// secondsLeft is counted back from the end of the service, and a negative value means that the end
// has passed.
struct RemainingCase {
    const char* name;
    int secondsLeft;
    const char* text;
};

class RemainingTextTest : public ::testing::TestWithParam<RemainingCase> {};

// The current time is derived from a fixed end, so the result does not depend on the clock of the
// machine running the test.
TEST_P(RemainingTextTest, ShowsTheTimeLeft)
{
    const QDateTime end(QDate(2026, 5, 2), QTime(12, 0, 0));
    EXPECT_EQ(technicians::RemainingText(end.addSecs(-GetParam().secondsLeft), end), QString::fromUtf8(GetParam().text));
}

// The parts are not padded: 3909 seconds are 1 hour, 5 minutes and 9 seconds, shown as 1:5:9. The
// warning begins below five minutes, so 200 seconds carry it and exactly 300 do not. Whole days
// drop out, so 25 hours read 1:0:0.
INSTANTIATE_TEST_SUITE_P(Cases, RemainingTextTest,
                         ::testing::Values(RemainingCase{"nearlyOver", 200, "即将结束0:3:20"},
                                           RemainingCase{"tenMinutes", 600, "0:10:0"},
                                           RemainingCase{"exactlyFiveMinutes", 300, "0:5:0"},
                                           RemainingCase{"overdue", -1, "超时"},
                                           RemainingCase{"hourMinuteSecond", 3909, "1:5:9"},
                                           RemainingCase{"beyondADay", 25 * 3600, "1:0:0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Joins the two dialogs: a service posted from the start dialog has to show on a board that was
// opened earlier, once that board is refreshed.
TEST(TechnicianBoardTest, TheBoardListsTheQueueAfterRefreshAndTheStartDialogPostsAService)
{
    ConsumptionInstallation desk;
    ASSERT_TRUE(desk.Make(Engine::SQLite));
    platform::MessageBoxScript boxes;
    desk.CheckIn({QStringLiteral("001")});
    CDlgJsgl board;
    board.OnInitDialog();
    EXPECT_EQ(board.List()->GetItemCount(), 0) << "a board just opened lists nobody";
    for (const char* tech : {"01", "02"})
        technicians::CheckIn(*desk.Db(), QString::fromLatin1(tech));

    CDlgJsszQd start;
    start.OnInitDialog();
    testsupport::AwaitOpeningReads(&start);
    EXPECT_EQ(start.PinyinPicker()->List()->GetItemCount(), 2) << "service items only";
    start.findChild<QLineEdit*>(QStringLiteral("1149"))->setText(QStringLiteral("001"));
    start.findChild<QLineEdit*>(QStringLiteral("1078"))->setText(QStringLiteral("01"));
    // This button and the second entry of the combo box are what turn nDz and nzs to 1. Both are 0
    // on a line posted without them, as the rotation test shows.
    start.findChild<QRadioButton*>(QStringLiteral("1335"))->setChecked(true);
    start.KindCombo()->setCurrentIndex(1);
    // Picking an item posts at once, without a separate OK. The refused green tea leaves the
    // dialog usable with its entries, so the next pick on the same object succeeds.
    start.OnItemPicked(kGreenTea);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("该消费类型不是服务类")});
    start.OnItemPicked(kFootMassage);
    EXPECT_EQ(start.result(), QDialog::Accepted);
    EXPECT_EQ(desk.Rows(QStringLiteral("select nDz,nzs from tbl_jz_bkxfb")), QStringList({"1|1"}));

    // 02 is listed first although 01 checked in before him: 01 is now in service and stands after
    // the idle one. His row names number 001 and the full hour left.
    EXPECT_EQ(Board(board), QStringList({"02|空闲||", "01|上钟|001|1:0:0"}));
}

// 技师报到, 技师报走 and 技师停钟 share their dialog: each runs its own step on
// the typed number, closes when it is done and says why when it is not.
TEST(TechnicianNumberDialogs, EachRunsItsStepAndStaysOpenOnARefusal)
{
    ConsumptionInstallation desk;
    ASSERT_TRUE(desk.Make(Engine::SQLite));
    platform::MessageBoxScript boxes;
    // Reads the duty state of 01 afresh from the database, so the checks see what the dialog
    // stored and not what it displays.
    const auto state = [&] {
        return desk.Rows(QStringLiteral("select njszt from tbl_base_jsgl where strjsbh='01'")).join(u',');
    };
    // Takes the shared base class, so one helper drives all three dialogs. result() is 0 until a
    // QDialog is accepted, so 0 here means that OnOK did not complete the step.
    const auto run = [](CTechnicianNumberDialog& dialog, const char* number) {
        dialog.findChild<QLineEdit*>(QStringLiteral("1078"))->setText(QString::fromLatin1(number));
        dialog.OnOK();
        return dialog.result();
    };
    {
        CDlgJsbd checkIn;
        EXPECT_EQ(checkIn.objectName(), QStringLiteral("238"));
        EXPECT_EQ(checkIn.windowTitle(), QStringLiteral("技师报到"));
        // metaObject reports the derived name only if the class has its own Q_OBJECT macro;
        // without it the name of the base class would come back.
        EXPECT_EQ(QString::fromLatin1(checkIn.metaObject()->className()), QStringLiteral("CDlgJsbd"));
        EXPECT_EQ(run(checkIn, "01"), QDialog::Accepted);
        EXPECT_EQ(state(), QStringLiteral("1"));
    }
    {
        CDlgJsbd again;
        EXPECT_EQ(run(again, "01"), 0) << "already on duty";
        // The script collects boxes over the whole test, so the count goes from 1 here to 2 after
        // the refused stop. A box from a successful step would upset these numbers.
        EXPECT_EQ(boxes.Texts().size(), 1u);
    }
    {
        CDlgJstz stop;
        EXPECT_EQ(stop.objectName(), QStringLiteral("241"));
        EXPECT_EQ(stop.windowTitle(), QStringLiteral("技师停钟"));
        EXPECT_EQ(run(stop, "01"), 0) << "not in service";
        EXPECT_EQ(boxes.Texts().size(), 2u);
    }
    {
        // Works because 01 is still on duty from the first block. The refused check-in and the
        // refused stop in between must not have changed his state.
        CDlgJsbz leave;
        EXPECT_EQ(leave.objectName(), QStringLiteral("239"));
        EXPECT_EQ(leave.windowTitle(), QStringLiteral("技师报走"));
        EXPECT_EQ(run(leave, "01"), QDialog::Accepted);
        EXPECT_EQ(state(), QStringLiteral("0"));
    }
}

} // namespace
