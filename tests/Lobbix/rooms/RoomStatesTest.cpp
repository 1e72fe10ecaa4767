// The room-status management (repair, back from repair, dirty, clean, each
// with its log line and only from the state it starts from), the tiles'
// pictures and the room-status analysis at a chosen moment, and a read of
// the states that fails: told once, never painted as a state.

#include "RoomCheckoutFixture.h"

#include <rooms/DlgFtglWxyy.h>
#include <rooms/DlgKfftfx.h>
#include <rooms/DlgKfftgl.h>
#include <rooms/RoomStatePictures.h>
#include <rooms/RoomStates.h>

#include <board/TileListCtrl.h>
#include <common/BillLock.h>

#include <Tablor/AdoError.h>

#include <platform/Clock.h>
#include <platform/ModalRunner.h>

#include <DatabaseTest.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

using namespace roomstest;

// Looks the room up by its name within nxtlbIndex=1. The functions under test take the index,
// while the tests speak of rooms by name.
int RoomIndex(RoomsInstallation& inst, const QString& room)
{
    return inst.Count(QStringLiteral("select nbhIndex from tbl_base_bhsz where strbhname=? and nxtlbIndex=1"), {room});
}

// ---- The four changes, one table of starting states ---------------------------------

struct TransitionCase {
    // Becomes the last part of the test's name, so GoogleTest needs it unique and made of letters,
    // digits and underscores.
    const char* name;
    RoomStateCommand command;
    int from;
    int to; // -1: refused
    // The exact log text expected, or "" for a refused change, which must leave no line at all.
    const char* log;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of the struct; without it a failing case would be printed as raw bytes.
void PrintTo(const TransitionCase& c, std::ostream* out)
{
    *out << c.name;
}

class RoomStateTransitions : public ::testing::TestWithParam<TransitionCase> {
protected:
    void SetUp() override { ASSERT_TRUE(m_inst.Make(Engine::SQLite)); }
    RoomsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
};

// The room is put into the starting state directly, then one command is applied. An allowed change
// moves the state and writes one log line with the time passed in; a refused one returns
// NotAllowed and leaves both the room and the log as they were. The same reason text is handed to
// each command.
TEST_P(RoomStateTransitions, ChangesOnlyFromItsStartingState)
{
    const TransitionCase& c = GetParam();
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=? where strbhname='101' and nxtlbIndex=1"), {c.from});
    const RoomStateOutcome outcome = roomstate::Apply(*m_inst.Db(), c.command, RoomIndex(m_inst, "101"),
                                                      QStringLiteral("101"), QStringLiteral("空调坏了"), 1, kNow);
    const int state = m_inst.Count(QStringLiteral("select nbhzt from tbl_base_bhsz where strbhname='101' and nxtlbIndex=1"));
    const QStringList log = m_inst.Rows(QStringLiteral("select strsj, Datecz from tbl_system_logm where strsj like '101%'"));
    if (c.to < 0) {
        EXPECT_EQ(outcome, RoomStateOutcome::NotAllowed);
        EXPECT_EQ(state, c.from);
        EXPECT_TRUE(log.isEmpty());
    } else {
        EXPECT_EQ(outcome, RoomStateOutcome::Changed);
        EXPECT_EQ(state, c.to);
        EXPECT_EQ(log, QStringList({QString::fromUtf8(c.log) + QStringLiteral("|2026-05-03 13:30:00")}));
    }
}

// The states are 0 vacant, 1 occupied, 2 under repair and 3 dirty. Repair and dirty start from
// vacant, and the two commands that end them lead back to vacant from their own state, so that
// finished cleaning, for example, cannot release a room that is under repair.
INSTANTIATE_TEST_SUITE_P(
    Changes, RoomStateTransitions,
    ::testing::Values(TransitionCase{"RepairFromVacant", RoomStateCommand::NeedRepair, 0, 2, "101设置为维修房"},
                      TransitionCase{"RepairFromOccupied", RoomStateCommand::NeedRepair, 1, -1, ""},
                      TransitionCase{"RepairFromDirty", RoomStateCommand::NeedRepair, 3, -1, ""},
                      TransitionCase{"RepairDoneFromRepair", RoomStateCommand::RepairDone, 2, 0, "101设置为维修完成"},
                      TransitionCase{"RepairDoneFromVacant", RoomStateCommand::RepairDone, 0, -1, ""},
                      TransitionCase{"DirtyFromVacant", RoomStateCommand::SetDirty, 0, 3, "101设置为脏房房"},
                      TransitionCase{"DirtyFromOccupied", RoomStateCommand::SetDirty, 1, -1, ""},
                      TransitionCase{"CleanFromDirty", RoomStateCommand::CleanDone, 3, 0, "101设置为清洁完毕"},
                      TransitionCase{"CleanFromRepair", RoomStateCommand::CleanDone, 2, -1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The management dialog -------------------------------------------------------------

class RoomStatesDialog : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_inst.Make(Engine::SQLite)); }

    // Runs the opening steps by hand and returns when the reads are done. Without the wait a test
    // could look at the tiles before they are filled, since the fill reads off the window's
    // thread.
    std::unique_ptr<CDlgKfftgl> Open()
    {
        auto dlg = std::make_unique<CDlgKfftgl>();
        // The width decides where tiles wrap, so the size is set before the dialog fills its list.
        dlg->resize(640, 460);
        dlg->OnInitDialog();
        testsupport::AwaitOpeningReads(dlg);
        return dlg;
    }
    QStringList Names(CDlgKfftgl& dlg)
    {
        QStringList names;
        for (int i = 0; i < dlg.TileList()->GetItemCount(); ++i)
            names << dlg.TileList()->GetItemData(i)->strbhname;
        return names;
    }
    // Marks the tile of that name; a name that is not shown leaves the selection as it was.
    void Select(CDlgKfftgl& dlg, const QString& room)
    {
        for (int i = 0; i < dlg.TileList()->GetItemCount(); ++i)
            if (dlg.TileList()->GetItemData(i)->strbhname == room)
                dlg.TileList()->SetSelectionMark(i);
    }
    // Reads the table and not the tile, so a test can tell what was stored from what the screen
    // still shows.
    int State(const QString& room)
    {
        return m_inst.Count(QStringLiteral("select nbhzt from tbl_base_bhsz where strbhname=? and nxtlbIndex=1"), {room});
    }

    RoomsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
    platform::ModalScript m_modals;
};

// Names sort as text: 1201 follows 106 in the full list and comes before 301 among the suites. The
// two filters combine, so the state is set back to 0 before the type is tried; the dirty room 301
// then appears, though no entry of the state filter names dirty rooms.
TEST_F(RoomStatesDialog, FiltersByTypeAndStateInNameOrder)
{
    m_inst.CheckIn({{QStringLiteral("102"), At(5, 2, 14, 0)}});
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=2 where strbhname='203' and nxtlbIndex=1"));
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=3 where strbhname='301' and nxtlbIndex=1"));
    auto dlg = Open();
    EXPECT_EQ(Names(*dlg).size(), 12);
    EXPECT_EQ(Names(*dlg).mid(0, 6), QStringList({"101", "102", "103", "105", "106", "1201"}));
    EXPECT_EQ(dlg->StateFilter()->count(), 4) << "全部, 可用, 使用, 故障: no entry for dirty rooms";

    dlg->StateFilter()->setCurrentIndex(3); // 故障
    dlg->FillTiles();
    testsupport::AwaitOpeningReads(dlg);
    EXPECT_EQ(Names(*dlg), QStringList({"203"}));
    dlg->StateFilter()->setCurrentIndex(2); // 使用
    dlg->FillTiles();
    testsupport::AwaitOpeningReads(dlg);
    EXPECT_EQ(Names(*dlg), QStringList({"102"}));
    dlg->StateFilter()->setCurrentIndex(0);
    dlg->TypeFilter()->setCurrentIndex(3); // 套房
    dlg->FillTiles();
    testsupport::AwaitOpeningReads(dlg);
    EXPECT_EQ(Names(*dlg), QStringList({"1201", "301", "302"}));

    // Tiles wrap 70 lower when the next would end beyond the width.
    const int width = dlg->TileList()->ClientWidth();
    const std::vector<QPoint> positions = roomstate::ArrangeTiles(12, width);
    for (size_t i = 1; i < positions.size(); ++i)
        if (positions[i].y() > positions[i - 1].y()) {
            EXPECT_EQ(positions[i], QPoint(5, positions[i - 1].y() + 70));
            // A new row must have been necessary: a tile is 53 wide and the next starts 60 further
            // on, so the right edge it would have had lies past the width.
            EXPECT_GT(positions[i - 1].x() + 60 + 53, width);
        }
    // With a width of 120 the second tile ends at 65 + 53 = 118 and fits; a third would end at 125
    // + 53 = 178, so it starts the next row at (5, 75).
    EXPECT_EQ(roomstate::ArrangeTiles(3, 120), (std::vector<QPoint>{{5, 5}, {65, 5}, {5, 75}}));
}

// The reason dialog stands between the command and the change. Without a selection a message
// appears instead; Cancel leaves state and log untouched; OK stores the reason in strms together
// with state 2 and logs the change.
TEST_F(RoomStatesDialog, RepairAsksTheReasonAndCancelWritesNothing)
{
    auto dlg = Open();
    dlg->OnNeedRepair();
    testsupport::AwaitOpeningReads(dlg);
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("请选择牌号")}));

    Select(*dlg, QStringLiteral("105"));
    // The script answers in place of the user; the next On for the same class takes over from this
    // answer.
    m_modals.On<CDlgFtglWxyy>([](CDlgFtglWxyy&) { return IDCANCEL; });
    dlg->OnNeedRepair();
    testsupport::AwaitOpeningReads(dlg);
    EXPECT_EQ(State(QStringLiteral("105")), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj like '105%'")), 0);

    m_modals.On<CDlgFtglWxyy>([](CDlgFtglWxyy& reason) {
        reason.findChild<QPlainTextEdit*>(QStringLiteral("1368"))->setPlainText(QStringLiteral("漏水"));
        reason.OnOK();
        return IDOK;
    });
    Select(*dlg, QStringLiteral("105"));
    dlg->OnNeedRepair();
    testsupport::AwaitOpeningReads(dlg);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nbhzt, strms from tbl_base_bhsz where strbhname='105' and nxtlbIndex=1")),
              QStringList({QStringLiteral("2|漏水")}));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strsj from tbl_system_logm where strsj like '105%'")),
              QStringList({QStringLiteral("105设置为维修房")}));

    // An empty reason is accepted too.
    m_modals.On<CDlgFtglWxyy>([](CDlgFtglWxyy& reason) {
        reason.OnOK();
        return IDOK;
    });
    Select(*dlg, QStringLiteral("106"));
    dlg->OnNeedRepair();
    testsupport::AwaitOpeningReads(dlg);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nbhzt, strms from tbl_base_bhsz where strbhname='106' and nxtlbIndex=1")),
              QStringList({QStringLiteral("2|")}));
}

// Whether a command may run is decided before anything is asked: the occupied room 102 gets four
// refusals and no question. For 101 each attempt is asked anew, and No leaves the state at 0.
TEST_F(RoomStatesDialog, AskedChangesGoOnOnlyAfterYes)
{
    m_inst.CheckIn({{QStringLiteral("102"), At(5, 2, 14, 0)}});
    auto dlg = Open();
    Select(*dlg, QStringLiteral("102"));
    for (void (CDlgKfftgl::*command)() :
         {&CDlgKfftgl::OnNeedRepair, &CDlgKfftgl::OnRepairDone, &CDlgKfftgl::OnSetDirty, &CDlgKfftgl::OnCleanDone})
        (dlg.get()->*command)();
    testsupport::AwaitOpeningReads(dlg);
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>(4, QStringLiteral("该牌号不能修改状态")));
    EXPECT_EQ(State(QStringLiteral("102")), 1);

    m_boxes.Clear();
    m_boxes.Answer(IDNO);
    Select(*dlg, QStringLiteral("101"));
    dlg->OnSetDirty();
    testsupport::AwaitOpeningReads(dlg);
    EXPECT_EQ(State(QStringLiteral("101")), 0);
    m_boxes.Answer(IDYES);
    Select(*dlg, QStringLiteral("101"));
    dlg->OnSetDirty();
    testsupport::AwaitOpeningReads(dlg);
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>(2, QStringLiteral("是否设置为脏房")));
    EXPECT_EQ(State(QStringLiteral("101")), 3);

    m_boxes.Clear();
    m_boxes.Answer(IDYES);
    Select(*dlg, QStringLiteral("101"));
    dlg->OnCleanDone();
    testsupport::AwaitOpeningReads(dlg);
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("清洁是否完成")}));
    EXPECT_EQ(State(QStringLiteral("101")), 0);
}

// The state is checked twice. The tile, read before the check-in, still says vacant, so the
// question appears; after Yes the state in the database decides, and the change is refused. The
// expected texts show that order. Without the second check an occupied room would be stored as
// dirty.
TEST_F(RoomStatesDialog, ARoomChangedAtAnotherWorkstationIsNotOverwritten)
{
    auto dlg = Open();
    Select(*dlg, QStringLiteral("101"));
    // The tile still shows 101 vacant; meanwhile a guest checked in.
    m_inst.CheckIn({{QStringLiteral("101"), At(5, 3, 13, 0)}});
    m_boxes.Answer(IDYES);
    dlg->OnSetDirty();
    testsupport::AwaitOpeningReads(dlg);
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<QString>({QStringLiteral("是否设置为脏房"), QStringLiteral("该牌号不能修改状态")}));
    EXPECT_EQ(State(QStringLiteral("101")), 1);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj like '101%'")), 0);
}

// The picture follows the room's state first. For an occupied room the guest kind of its bill then
// chooses between group (1), contract (2) and own use (5), and a vacant room with a reservation
// shows as reserved.
TEST_F(RoomStatesDialog, PicturesFollowTheRoomAndItsGuest)
{
    Header group;
    group.guestKind = 1;
    m_inst.CheckIn({{QStringLiteral("101"), At(5, 2, 14, 0)}}, group);
    Header contract;
    contract.guestKind = 2;
    m_inst.CheckIn({{QStringLiteral("102"), At(5, 2, 14, 0)}}, contract);
    Header ownUse;
    ownUse.guestKind = 5;
    m_inst.CheckIn({{QStringLiteral("103"), At(5, 2, 14, 0)}}, ownUse);
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh='none' where strbhname='105' and nxtlbIndex=1"));
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=2 where strbhname='106' and nxtlbIndex=1"));
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=3 where strbhname='201' and nxtlbIndex=1"));
    // The reservation runs until one day past the workstation time handed to PictureCode, so it
    // still holds at that time.
    m_inst.Run(QStringLiteral("insert into tbl_yd_ydb (dtydsj, dtblsj, nbhIndex, strbhname, strydr, nzt, nxtlbIndex) "
                              "values (?, ?, ?, '202', '李', 0, 1)"),
               {kNow, kNow.addDays(1), RoomIndex(m_inst, "202")});
    const QDateTime workstation = kNow;
    const auto code = [&](const char* room) {
        return roomstate::PictureCode(*m_inst.Db(), 1, RoomIndex(m_inst, QString::fromLatin1(room)), workstation);
    };
    EXPECT_EQ(code("101"), roompicture::kGroup);
    EXPECT_EQ(code("102"), roompicture::kContract);
    EXPECT_EQ(code("103"), roompicture::kOwnUse);
    EXPECT_EQ(code("105"), roompicture::kWalkIn) << "a bill not found shows as a walk-in";
    EXPECT_EQ(code("106"), roompicture::kRepair);
    EXPECT_EQ(code("201"), roompicture::kDirty);
    EXPECT_EQ(code("202"), roompicture::kReserved);
    EXPECT_EQ(code("203"), roompicture::kVacant);
    // An index that belongs to no room gives the vacant picture and no error.
    EXPECT_EQ(roomstate::PictureCode(*m_inst.Db(), 1, 99999, workstation), roompicture::kVacant);
}

// ---- The analysis at a moment -----------------------------------------------------------

class RoomStateAnalysis : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_inst.Make(Engine::SQLite)); }
    int StateAt(const char* room, const QDateTime& moment)
    {
        return roomstate::StateAt(*m_inst.Db(), 1, RoomIndex(m_inst, QString::fromLatin1(room)), moment);
    }
    RoomsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
};

// Repair goes before a stay, and a stay before a reservation. Room 101 has a stay until 4 May
// 12:00 and a reservation held until 5 May 18:00, so at 12:00 it turns from occupied to reserved.
// The two limits differ: the stay no longer counts at its departure, while the reservation still
// counts at its last moment.
TEST_F(RoomStateAnalysis, ARoomIsWhatItIsAtTheChosenMoment)
{
    Stay stay{QStringLiteral("101"), At(5, 1, 14, 0)};
    stay.departure = At(5, 4, 12, 0);
    m_inst.CheckIn({stay});
    Stay inRepair{QStringLiteral("102"), At(5, 1, 14, 0)};
    inRepair.departure = At(5, 9, 12, 0);
    m_inst.CheckIn({inRepair});
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=2 where strbhname='102' and nxtlbIndex=1"));
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=3 where strbhname='105' and nxtlbIndex=1"));
    for (const auto& [room, state] : {std::pair{"103", 0}, std::pair{"101", 0}})
        m_inst.Run(QStringLiteral("insert into tbl_yd_ydb (dtydsj, dtblsj, nbhIndex, strbhname, strydr, nzt, nxtlbIndex) "
                                  "values (?, ?, ?, ?, '李', ?, 1)"),
                   {kNow, At(5, 5, 18, 0), RoomIndex(m_inst, QString::fromLatin1(room)), QString::fromLatin1(room), state});
    m_inst.Run(QStringLiteral("insert into tbl_yd_ydb (dtydsj, dtblsj, nbhIndex, strbhname, strydr, nzt, nxtlbIndex) "
                              "values (?, ?, ?, '106', '李', 2, 1)"),
               {kNow, At(5, 5, 18, 0), RoomIndex(m_inst, "106")});

    // The stay's header names no guest kind, yet the group picture is expected: in the analysis it
    // stands for an occupied room.
    EXPECT_EQ(StateAt("101", At(5, 4, 11, 59)), roompicture::kGroup) << "occupied until its departure";
    EXPECT_EQ(StateAt("101", At(5, 4, 12, 0)), roompicture::kReserved) << "a departure at the moment is not after it";
    EXPECT_EQ(StateAt("102", At(5, 3, 12, 0)), roompicture::kRepair) << "repair whatever else";
    EXPECT_EQ(StateAt("103", At(5, 5, 18, 0)), roompicture::kReserved) << "held until the moment";
    EXPECT_EQ(StateAt("103", At(5, 5, 18, 1)), roompicture::kVacant);
    EXPECT_EQ(StateAt("105", At(5, 3, 12, 0)), roompicture::kVacant) << "a dirty room is free";
    EXPECT_EQ(StateAt("106", At(5, 3, 12, 0)), roompicture::kVacant) << "a cancelled reservation holds nothing";
}

// Opening the dialog sets the moment to 12:00 on the day of kNow but lists no rooms. The query
// does that, and QueriedTime then gives the moment the tiles stand for.
TEST_F(RoomStateAnalysis, TheDialogStartsAtTodaysCheckoutTimeAndShowsTheQueriedMoment)
{
    CDlgKfftfx dlg;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(dlg.m_dtAnalysis, QDateTime(kNow.date(), QTime(12, 0)));
    EXPECT_EQ(dlg.TileList()->GetItemCount(), 0) << "nothing before the first query";
    dlg.TypeFilter()->setCurrentIndex(2); // 豪华间
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    QStringList names;
    for (int i = 0; i < dlg.TileList()->GetItemCount(); ++i)
        names << dlg.TileList()->GetItemData(i)->strbhname;
    EXPECT_EQ(names, QStringList({"201", "202", "203", "206"}));
    EXPECT_EQ(dlg.QueriedTime(), QDateTime(kNow.date(), QTime(12, 0)));
}

// ---- A read of the states that fails ---------------------------------------------------

// Rooms in each state a tile tells: 101 group, 106 repair, 201 dirty, 202
// reserved, 203 vacant.
class RoomStatesReadFailure : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
        Header group;
        group.guestKind = 1;
        Stay stay{QStringLiteral("101"), At(5, 2, 14, 0)};
        // A departure on 9 May keeps the stay running past the analysis moment of 5 May 12:00 used
        // below, so the room shows the group picture on both screens.
        stay.departure = At(5, 9, 12, 0);
        m_inst.CheckIn({stay}, group);
        m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=2 where strbhname='106' and nxtlbIndex=1"));
        m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=3 where strbhname='201' and nxtlbIndex=1"));
        // Held beyond both the workstation's time and the analysis time.
        m_inst.Run(QStringLiteral("insert into tbl_yd_ydb (dtydsj, dtblsj, nbhIndex, strbhname, strydr, nzt, "
                                  "nxtlbIndex) values (?, ?, ?, '202', '李', 0, 1)"),
                   {kNow, std::max(platform::WorkstationNow(), kNow).addDays(30), Index("202")});
    }

    int Index(const char* room) { return RoomIndex(m_inst, QString::fromLatin1(room)); }

    // What each tile of `list` shows, by room name, as `shown` gives it.
    static QMap<QString, int> Shown(const CTileListCtrl& list, const std::function<int(int nbhIndex)>& shown)
    {
        QMap<QString, int> codes;
        for (int i = 0; i < list.GetItemCount(); ++i)
            codes.insert(list.GetItemData(i)->strbhname, shown(list.GetItemData(i)->nbhIndex));
        return codes;
    }

    // Paints the list as the screen does and checks that the first tile is
    // the tile of `code`; a paint tells nothing, whatever it draws.
    void ExpectPainted(CTileListCtrl& list, int code)
    {
        // Counted before the paint, so that boxes raised by an earlier fill are not blamed on it.
        const size_t boxes = m_boxes.Boxes().size();
        QApplication::processEvents();
        // Both images are brought to one format, because QImage treats images of different formats
        // as unequal.
        const QImage shot = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(m_boxes.Boxes().size(), boxes) << "a paint showed a box";
        ASSERT_GT(list.GetItemCount(), 0);
        const QRect rect = list.GetItemRect(0);
        // The expected tile is composed by RoomStatePictures itself, so the check is about which
        // picture is shown and not about how the pictures look.
        const QImage tile = RoomStatePictures::ComposeTile(RoomStatePictures::RoomPicture(code), QPoint(6, 8),
                                                           list.GetItemData(0)->strbhname, false, rect.width(),
                                                           rect.height())
                                .convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shot.copy(QRect(rect.topLeft(), tile.size())), tile) << "the first tile as code " << code;
    }

    // For each of `statements`: a fill (`fill`) whose first such statement
    // fails tells it once and shows no room in any state (`shownOf` a
    // room); the next fill reads again and shows `read`.
    void ExpectEachFailedReadToldOnce(std::initializer_list<const char*> statements, CTileListCtrl& list,
                                      const std::function<void()>& fill,
                                      const std::function<int(int nbhIndex)>& shownOf,
                                      const QMap<QString, int>& read);

    RoomsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
};

const QString& FailedReadText()
{
    // Built once and kept until the program ends, so the returned reference stays valid. The
    // reason in it is the one a lost connection gives.
    static const QString text = lobbix::StatesReadFailedText(tablor::ConnectionLostText());
    return text;
}

void RoomStatesReadFailure::ExpectEachFailedReadToldOnce(std::initializer_list<const char*> statements,
                                                         CTileListCtrl& list, const std::function<void()>& fill,
                                                         const std::function<int(int nbhIndex)>& shownOf,
                                                         const QMap<QString, int>& read)
{
    // Each statement gets two fills, one with the failure and one after it. The second shows that
    // the failed read left nothing behind that keeps the screen from showing the states again.
    for (const char* statement : statements) {
        SCOPED_TRACE(statement);
        m_boxes.Clear();
        {
            // The management screen's fill reads off the window's thread.
            const testsupport::FailFirstStatement fails(QString::fromLatin1(statement), true,
                                                        testsupport::StatementsOf::AnyThread);
            fill();
            // Tells a statement whose wording no longer matches from a screen that kept silent
            // about a real failure. The block ends before the second fill, which has to run
            // without the failure.
            EXPECT_TRUE(fails.Failed());
        }
        EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{FailedReadText()});
        // If the list of rooms itself cannot be read, there may be no tiles and the loop then
        // checks nothing. The paint is checked under a condition for the same reason, as
        // ExpectPainted needs a first tile.
        const QMap<QString, int> shown = Shown(list, shownOf);
        for (auto code = shown.begin(); code != shown.end(); ++code)
            EXPECT_EQ(code.value(), roompicture::kUnknown) << code.key().toStdString();
        if (!shown.isEmpty())
            ExpectPainted(list, roompicture::kUnknown);

        // The next fill reads again and paints what it read.
        m_boxes.Clear();
        fill();
        EXPECT_TRUE(m_boxes.Texts().empty());
        EXPECT_EQ(Shown(list, shownOf), read);
        // The first tile in name order is 101, the room with the group's stay.
        ExpectPainted(list, roompicture::kGroup);
    }
}

// Whichever read of the fill fails, the management screen tells it once and
// shows no room in any state (the reservation, the bill and each room's
// state once gave "vacant" or "walk-in"); the next fill shows them all.
TEST_P(RoomStatesReadFailure, TheManagementScreenTellsAFailedReadOnceAndPaintsNoState)
{
    CDlgKfftgl dlg;
    dlg.resize(640, 460);
    dlg.show();
    testsupport::AwaitOpeningReads(&dlg);
    // The opening read must go through undisturbed, because its result is the measure for each
    // later fill.
    ASSERT_EQ(m_boxes.Boxes().size(), 0u);
    const QMap<QString, int> read = Shown(*dlg.TileList(), [&](int room) { return dlg.ShownPicture(room); });
    ASSERT_EQ(read.size(), 12);
    EXPECT_EQ(read.value("101"), roompicture::kGroup);
    EXPECT_EQ(read.value("106"), roompicture::kRepair);
    EXPECT_EQ(read.value("201"), roompicture::kDirty);
    EXPECT_EQ(read.value("202"), roompicture::kReserved);
    EXPECT_EQ(read.value("203"), roompicture::kVacant);

    // The statements are given by their opening words: the list of rooms, a room's state and bill
    // number, the guest kind of the bill, and the reservation. A further read in the fill needs an
    // entry here to be covered.
    ExpectEachFailedReadToldOnce(
        {"select nbhIndex, strbhname, nbhzt from tbl_base_bhsz", "select nbhzt, strkdh from tbl_base_bhsz",
         "select nlblx from tbl_jz_kdjl", "select nydsy from tbl_yd_ydb"},
        *dlg.TileList(),
        [&] {
            dlg.OnRefresh();
            testsupport::AwaitOpeningReads(&dlg);
        },
        [&](int room) { return dlg.ShownPicture(room); }, read);
}

// The analysis at a moment tells a failed read of its query once and shows
// no room as free; the next query shows them.
TEST_P(RoomStatesReadFailure, TheAnalysisTellsAFailedReadOnceAndPaintsNoState)
{
    CDlgKfftfx dlg;
    dlg.show();
    testsupport::AwaitOpeningReads(&dlg);
    // At this moment the stay of 101 and the reservation of 202 both still hold, so occupied,
    // repair, reserved and free rooms are all present.
    dlg.m_dtAnalysis = At(5, 5, 12, 0);
    dlg.UpdateData(false);
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    ASSERT_EQ(m_boxes.Boxes().size(), 0u);
    const QMap<QString, int> read = Shown(*dlg.TileList(), [&](int room) { return dlg.ShownState(room); });
    ASSERT_EQ(read.size(), 12);
    EXPECT_EQ(read.value("101"), roompicture::kGroup);
    EXPECT_EQ(read.value("106"), roompicture::kRepair);
    EXPECT_EQ(read.value("202"), roompicture::kReserved);
    EXPECT_EQ(read.value("203"), roompicture::kVacant);

    // Where the management screen reads the bill, the analysis reads the stays, so the third entry
    // differs.
    ExpectEachFailedReadToldOnce(
        {"select nbhIndex, strbhname, nbhzt from tbl_base_bhsz", "select nbhzt from tbl_base_bhsz",
         "select nkdbhsysy from tbl_jz_kdbhsyb", "select nydsy from tbl_yd_ydb"},
        *dlg.TileList(),
        [&] {
            dlg.OnQuery();
            testsupport::AwaitOpeningReads(&dlg);
        },
        [&](int room) { return dlg.ShownState(room); }, read);
}

// The engine's own failure: the reservations' table gone from under the
// screen (renamed by another hand) is told once in the same words, with the
// engine's reason; the table back, the next refresh shows the states.
TEST_P(RoomStatesReadFailure, AnEngineErrorIsToldOnceAndTheNextRefreshReadsAgain)
{
    CDlgKfftgl dlg;
    dlg.resize(640, 460);
    dlg.show();
    testsupport::AwaitOpeningReads(&dlg);
    const QMap<QString, int> read = Shown(*dlg.TileList(), [&](int room) { return dlg.ShownPicture(room); });
    // No failure is scripted here: with the table renamed the engine itself reports an error, and
    // its wording depends on the engine. The check below therefore compares just the beginning of
    // the message, up to the line break before the reason.
    m_inst.Run(QStringLiteral("alter table tbl_yd_ydb rename to tbl_yd_ydb_away"));
    dlg.OnRefresh();
    testsupport::AwaitOpeningReads(&dlg);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_TRUE(m_boxes.Texts().front().startsWith(lobbix::StatesReadFailedText(QString()) + QLatin1Char('\n')))
        << m_boxes.Texts().front().toStdString();
    EXPECT_EQ(m_boxes.Boxes().front().caption, QStringLiteral("提示"));
    const QMap<QString, int> shown = Shown(*dlg.TileList(), [&](int room) { return dlg.ShownPicture(room); });
    EXPECT_EQ(shown.keys(), read.keys()) << "the rooms stay listed";
    // The list of rooms was read, so the tiles remain, but the failed reservation read turns them
    // all to unknown, even rooms such as 106 whose repair state needs no reservation.
    EXPECT_EQ(shown.values(), QList<int>(read.size(), roompicture::kUnknown));
    ExpectPainted(*dlg.TileList(), roompicture::kUnknown);

    // The name has to be restored before the second refresh, whose tiles are compared with the
    // states read at the start.
    m_inst.Run(QStringLiteral("alter table tbl_yd_ydb_away rename to tbl_yd_ydb"));
    m_boxes.Clear();
    dlg.OnRefresh();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(Shown(*dlg.TileList(), [&](int room) { return dlg.ShownPicture(room); }), read);
}

INSTANTIATE_TEST_SUITE_P(Engines, RoomStatesReadFailure, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace
