// A clerk's day on the sample venue with a fixed clock: check a guest in
// with an advance, take a further deposit and print its slip, make the key
// card, and let the night audit post the rent that falls due.

#include "../devices/SimDeviceEnvironment.h"
#include "RoomsFixture.h"

#include <board/BoardCommands.h>
#include <common/FrameDialogs.h>
#include <app/StandardDialogs.h>
#include <rooms/DlgKfcxPrintReport.h>
#include <rooms/DlgKfnewLbdj.h>
#include <rooms/DlgKfysyj.h>
#include <rooms/DlgShYjsh.h>
#include <reservations/ContractCompanyPicker.h>
#include <reservations/DlgXzxydw.h>

#include <platform/PrintFrame.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

using namespace roomstest;

using testsupport::Type;

// Plays one guest's stay through the dialogs on a SQLite venue, each step working from what the
// one before left in the database. The check-in yields the bill number that the later queries use,
// the deposit dialog finds the same stay by room 201, and the audit posts its rent. The other two
// tests check what InstallStandardDialogs makes available, so it runs before the dialogs are
// looked up or opened through the shell. Handlers are called directly, and AwaitOpeningReads
// follows OnInitDialog because a dialog's opening reads may still be running.
TEST(RoomEndToEndTest, CheckInDepositKeyCardAndAudit)
{
    // Declared before the desk, so it is destroyed after it and the simulated devices outlast the
    // desk.
    SimDeviceEnvironment sim;
    RoomsDesk desk;
    ASSERT_TRUE(desk.Make(Engine::SQLite, At("2026-06-01 14:30:00")));
    // Kind 1 logs a card only once it is written, so the log line checked below also shows that
    // the card was made.
    desk.App().m_nLockKind = 1;
    platform::MessageBoxScript boxes;
    InstallStandardDialogs();
    ASSERT_TRUE(BoardDialogs::Standard().IsAvailable(QStringLiteral("CDlgKfnewLbdj")));
    ASSERT_TRUE(BoardDialogs::Standard().IsAvailable(QStringLiteral("CDlgKfysyj")));
    ASSERT_TRUE(FrameDialogs::Standard().IsAvailable(QStringLiteral("CDlgShYjsh")));

    // 14:30: room 201 for two nights, 300.00 in cash.
    QString bill;
    {
        CDlgKfnewLbdj checkIn;
        checkIn.m_strRoomNo = QStringLiteral("201");
        checkIn.OnInitDialog();
        testsupport::AwaitOpeningReads(&checkIn);
        checkIn.SelectRateMode(2);
        Type(checkIn, "1361", QStringLiteral("2"));
        checkIn.OnRateModeChange();
        Type(checkIn, "1103", QStringLiteral("赵六"));
        checkIn.OnAddRoom();
        Type(checkIn, "1140", QStringLiteral("300"));
        checkIn.OnSave();
        // A refused check-in ends the test here, since the rest needs its bill number. The message
        // is built only on failure, and a dialog refused without a box prints an empty text.
        ASSERT_EQ(checkIn.result(), QDialog::Accepted) << (boxes.Boxes().empty() ? "" : boxes.Boxes()[0].text.toStdString());
        bill = checkIn.m_strBillNo;
    }
    // Two nights from 1 June end at noon on 3 June, not at the 14:30 of arrival. Sixteen
    // characters reach to the minute.
    EXPECT_EQ(desk.Text(QStringLiteral("select dtjssj from tbl_jz_kdbhsyb where strkdh=?"), {bill}).left(16),
              QStringLiteral("2026-06-03 12:00"));

    // 15:00: a further 200.00 on POS, with its slip, and the key card.
    tablor::FixServerClock(At("2026-06-01 15:00:00"));
    {
        // Declared before the capture that uses its path, so the folder is removed only after the
        // capture has gone.
        QTemporaryDir folder;
        platform::PrintCapture capture(folder.path());
        CDlgKfysyj deposit;
        deposit.m_strRoomNo = QStringLiteral("201");
        deposit.OnInitDialog();
        testsupport::AwaitOpeningReads(&deposit);
        ASSERT_TRUE(deposit.BillLoaded());
        // Two nights at 238.00 make 476.00, against the 300.00 taken at check-in.
        EXPECT_DOUBLE_EQ(deposit.m_fTotal, 476.0);
        EXPECT_DOUBLE_EQ(deposit.m_fPaid, 300.0);
        Type(deposit, "1123", QStringLiteral("200"));
        deposit.OnPrintDeposit();
        ASSERT_EQ(capture.Jobs().size(), 1u);
        // Without a selected room OnMakeCard only asks for one, and that box would fail the last
        // check of this test.
        deposit.SelectRoom(0);
        deposit.OnMakeCard();
        deposit.OnSave();
        EXPECT_EQ(deposit.result(), QDialog::Accepted);
    }
    EXPECT_DOUBLE_EQ(desk.Amount(QStringLiteral("select ffkje from tbl_jz_kdjl where strkdh=?"), {bill}), 500.0);
    // The 500.00 paid less the 476.00 for the stay leaves 24.00.
    EXPECT_DOUBLE_EQ(desk.Amount(QStringLiteral("select fyj from tbl_jz_kdjl where strkdh=?"), {bill}), 24.0);
    // One row for the advance and one for the later deposit: printing the slip and then saving
    // books the 200.00 once.
    EXPECT_EQ(desk.Count(QStringLiteral("select count(*) from tbl_jz_skjl where strczlx=?"), {QStringLiteral("客房预收款")}),
              2);
    // After the room come the time of issue and the departure, run together to the minute:
    // 202606011500 and 202606031200.
    EXPECT_EQ(desk.Text(QStringLiteral("select strsj from tbl_system_logm where strsj like '制房卡%'")),
              QStringLiteral("制房卡201,202606011500202606031200"));

    // 02:00 the next night: the first night's rent; a second audit adds nothing.
    tablor::FixServerClock(At("2026-06-02 02:00:00"));
    // Each pass opens a new dialog. One night is due both times, so column 5 stays at 1.00, while
    // column 7, the nights posted by this run, drops to 0.00.
    for (int run = 0; run < 2; ++run) {
        CDlgShYjsh audit;
        audit.OnInitDialog();
        testsupport::AwaitOpeningReads(audit);
        ASSERT_EQ(audit.RowCount(), 1);
        EXPECT_EQ(audit.RowText(0, 5), QStringLiteral("1.00"));
        EXPECT_EQ(audit.RowText(0, 7), run == 0 ? QStringLiteral("1.00") : QStringLiteral("0.00"));
    }
    EXPECT_EQ(desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb where strkdh=? and strxfxmname=?"),
                         {bill, QStringLiteral("房费")}),
              1);
    // The line is stamped with the start of the night it charges, here the arrival, not with the
    // audit's 02:00.
    EXPECT_EQ(desk.Text(QStringLiteral("select dtjlsj from tbl_jz_bkxfb where strkdh=?"), {bill}).left(19),
              QStringLiteral("2026-06-01 14:30:00"));
    // front() is reached only when the check fails, that is, when there is a box to show.
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text.toStdString();
}

// The reservation entry's 选择 opens the check-in's company picker once the
// shell has installed its dialogs.
TEST(RoomEndToEndTest, ReservationPickerIsTheCheckInPicker)
{
    RoomsDesk desk;
    ASSERT_TRUE(desk.Make(Engine::SQLite, At("2026-06-01 14:30:00")));
    // With the companies already there removed, row 0 of the picker can only be the one inserted
    // below.
    desk.Run(QStringLiteral("delete from tbl_base_xydwjg"));
    desk.Run(QStringLiteral("delete from tbl_base_xydw"));
    desk.Run(QStringLiteral("insert into tbl_base_xydw (strxyh, strxydw, strfx, strxyj, strlxr, strlxdh) "
                            "values ('XY01', '甲公司', '', '', '', '')"));
    InstallStandardDialogs();
    ASSERT_TRUE(HasContractCompanyPicker());
    platform::ModalScript modal;
    modal.On<CDlgXzxydw>([](CDlgXzxydw& picker) {
        picker.OnInitDialog();
        testsupport::AwaitOpeningReads(&picker);
        picker.SelectRow(0);
        picker.OnOK();
        // A picker that did not accept the row answers as cancelled, which fails the ASSERT_TRUE
        // on PickContractCompany.
        return picker.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    PickedCompany picked;
    ASSERT_TRUE(PickContractCompany(nullptr, picked));
    EXPECT_EQ(picked.name, QStringLiteral("甲公司"));
    // The insert names no nxydwsy, so the expected id is read back from the database.
    EXPECT_EQ(picked.id, desk.Count(QStringLiteral("select nxydwsy from tbl_base_xydw where strxyh='XY01'")));

    modal.On<CDlgXzxydw>([](CDlgXzxydw&) { return IDCANCEL; });
    PickedCompany untouched;
    EXPECT_FALSE(PickContractCompany(nullptr, untouched));
    // A cancelled pick leaves the caller's struct at its initial id of 0.
    EXPECT_EQ(untouched.id, 0);
}

// Every screen of the guest rooms' day opens from the standard shell: the
// board's, the frame's, and the birthday list behind the room-report hub.
TEST(RoomEndToEndTest, StandardShellOpensEveryGuestRoomScreen)
{
    RoomsDesk desk;
    ASSERT_TRUE(desk.Make(Engine::SQLite, At("2026-06-12 10:00:00")));
    InstallStandardDialogs();
    for (const char* name : {"CDlgKfnewLbdj", "CDlgKfysyj", "CDlgKfnewsGhdj"})
        EXPECT_TRUE(BoardDialogs::Standard().IsAvailable(QString::fromLatin1(name))) << name;
    for (const char* name : {"CDlgShYjsh", "CDlgQjfj", "CDlgKfcxPrintReport", "CDlgZdkrSrbb"})
        EXPECT_TRUE(FrameDialogs::Standard().IsAvailable(QString::fromLatin1(name))) << name;

    CDlgKfcxPrintReport hub;
    // Stops here if the button is missing, as the next line dereferences it.
    ASSERT_NE(hub.Button(1050), nullptr);
    EXPECT_TRUE(hub.Button(1050)->isEnabled());
    platform::ModalScript modals;
    hub.OnBirthdayReport();
    EXPECT_EQ(modals.Opened(), (std::vector<QString>{QStringLiteral("CDlgZdkrSrbb")}));
}

} // namespace
