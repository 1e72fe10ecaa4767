// The change of registration with its rights and log lines, room cleaning,
// the in-house birthday list with its export, and the contract-company
// picker.

#include "RoomsFixture.h"

#include <reservations/DlgXzxydw.h>
#include <rooms/DlgKfXgdjxx.h>
#include <rooms/DlgKfnewsGhdj.h>
#include <rooms/DlgQjfj.h>
#include <rooms/DlgZdkrSrbb.h>

#include <platform/ExcelExport.h>

#include <QLineEdit>
#include <QTemporaryDir>

namespace {

using namespace roomstest;

// The desk's clock. Its month and day match the birth date inside the identity number
// 110101199006120018, which the birthday test relies on.
const QDateTime kNow = At("2026-06-12 14:00:00");

// Every test starts with rooms 201 and 202 on the same open bill B1, at 238.00 each.
class RoomRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desk.Make(Engine::SQLite, kNow));
        // Only 201 gets an identity number, so 202 can never appear in the birthday list.
        m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("201"), At("2026-06-11 14:30:00"),
                      At("2026-06-13 12:00:00"), 238.0, 2, 0, QStringLiteral("110101199006120018"));
        m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("202"), At("2026-06-11 14:30:00"),
                      At("2026-06-13 12:00:00"), 238.0, 2);
        // The old remark is there to be replaced, and the 1 in nlblx is what the dialog later
        // shows as its guest kind.
        m_desk.Run(QStringLiteral("update tbl_jz_kdjl set strbz='原备注', nlblx=1 where strkdh='B1'"));
        // An account whose rights string is 91 ones followed by a zero: it holds every right in
        // the string except the ninety-second.
        m_desk.Run(QStringLiteral("insert into tbl_system_zhm (strdlzh, strdlkl, strName, strsj, strphon, strqx) "
                                  "values ('clerk', '', '', '', '', ?)"),
                   {QString(91, QLatin1Char('1')) + QLatin1Char('0')});
    }

    // Returns the log texts that match an SQL LIKE pattern, sorted by nrzsy, so a test can compare
    // their order as well as their wording.
    QStringList Log(const char* like)
    {
        QStringList lines;
        CADORecordset rs(m_desk.Db());
        rs.Open(QStringLiteral("select strsj from tbl_system_logm where strsj like ? order by nrzsy"),
                {QString::fromUtf8(like)});
        for (; !rs.IsEOF(); rs.MoveNext())
            lines << rs.FieldString(0);
        return lines;
    }

    RoomsDesk m_desk;
    platform::MessageBoxScript m_boxes;
};

TEST_F(RoomRegistrationTest, ChangedPriceIsLoggedBeforeTheRegistration)
{
    // Opening the dialog with 202 loads every room of its bill, hence two rows, with 201 first.
    CDlgKfnewsGhdj dlg;
    dlg.m_strRoomNo = QStringLiteral("202");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    ASSERT_EQ(dlg.Rooms().size(), 2u);
    EXPECT_FALSE(dlg.RoomEditable());
    EXPECT_EQ(dlg.m_nGuestKind, 1);
    // No row is selected yet, so the edit is refused with a box and no edit dialog opens.
    dlg.OnEditRegistration();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("请选择设置预离的房号")});

    platform::ModalScript modal;
    // Stands in for the user while the edit dialog is modal. It waits for the opening reads before
    // setting fields, so that late data cannot overwrite them.
    modal.On<CDlgKfXgdjxx>([](CDlgKfXgdjxx& edit) {
        edit.OnInitDialog();
        testsupport::AwaitOpeningReads(&edit);
        edit.m_fPrice = 200.0;
        edit.m_nPersons = 2;
        edit.m_strGuestName = QStringLiteral("钱七");
        edit.m_strRemark = QStringLiteral("新备注");
        // Copies the members into the controls. OnOK works from what the controls hold, so without
        // this the new values would be lost.
        edit.UpdateData(false);
        edit.OnOK();
        // Passes on the dialog's own result, so an OnOK that refused the input counts as a cancel.
        return edit.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    dlg.SelectRow(0);
    dlg.OnEditRegistration();
    // One edit leaves two lines, the price change from 238.00 to 200.00 first and the registration
    // after it.
    EXPECT_EQ(Log("修改房间%"), (QStringList{"修改房间201的房价", "修改房间201的登记信息"}));
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select fjg from tbl_jz_kdbhsyb where strbhname='201'")), 200.0);
    EXPECT_EQ(m_desk.Text(QStringLiteral("select strname from tbl_jz_kdbhsyb where strbhname='201'")),
              QStringLiteral("钱七"));
    EXPECT_EQ(m_desk.Text(QStringLiteral("select strbz from tbl_jz_kdjl where strkdh='B1'")), QStringLiteral("新备注"));
    // The list behind the edit dialog is refreshed too, not just the database.
    EXPECT_EQ(dlg.RoomListText(0, 2), QStringLiteral("200.00"));
    // The departure and the rate mode's times stay.
    EXPECT_EQ(m_desk.Text(QStringLiteral("select dtjssj from tbl_jz_kdbhsyb where strbhname='201'")).left(16),
              QStringLiteral("2026-06-13 12:00"));
}

TEST_F(RoomRegistrationTest, WithoutRightNinetyTwoThePriceStays)
{
    // Makes clerk the current account before any dialog is created, so the rights are already in
    // force when the dialogs open.
    g_mainGlobal.m_nzhindex = m_desk.Count(QStringLiteral("select nzhindex from tbl_system_zhm where strdlzh='clerk'"));
    CDlgKfnewsGhdj dlg;
    dlg.m_strRoomNo = QStringLiteral("201");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    platform::ModalScript modal;
    // Starts as true so that the check below also fails if the edit dialog never opens.
    bool priceEditable = true;
    modal.On<CDlgKfXgdjxx>([&](CDlgKfXgdjxx& edit) {
        edit.OnInitDialog();
        testsupport::AwaitOpeningReads(&edit);
        priceEditable = edit.PriceEditable();
        // Writes straight into the price control, past its read-only state. This shows that saving
        // keeps the old price, not merely that the field is locked.
        edit.findChild<QLineEdit*>(QStringLiteral("1172"))->setText(QStringLiteral("1.00"));
        edit.OnOK();
        return IDOK;
    });
    dlg.SelectRow(0);
    dlg.OnEditRegistration();
    EXPECT_FALSE(priceEditable);
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select fjg from tbl_jz_kdbhsyb where strbhname='201'")), 238.0);
    // The rest of the registration is still saved and logged, but there is no line for a price
    // change.
    EXPECT_EQ(Log("修改房间%"), QStringList{"修改房间201的登记信息"});
}

TEST_F(RoomRegistrationTest, RoomLeftAndSettledBillsAreRefused)
{
    // Marks 202 as left. It still has its place in the list as row 1, and the refusal comes only
    // when it is edited.
    m_desk.Run(QStringLiteral("update tbl_jz_kdbhsyb set nztbz=1 where strbhname='202'"));
    CDlgKfnewsGhdj dlg;
    dlg.m_strRoomNo = QStringLiteral("201");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    dlg.SelectRow(1);
    dlg.OnEditRegistration();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("该房号已经离开!")});

    // A settled bill is refused on opening, so a second dialog is needed. It stays empty, and its
    // message is the last one because the earlier box is still recorded.
    m_desk.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=1 where strkdh='B1'"));
    CDlgKfnewsGhdj settled;
    settled.m_strRoomNo = QStringLiteral("201");
    settled.OnInitDialog();
    testsupport::AwaitOpeningReads(&settled);
    EXPECT_TRUE(settled.Rooms().empty());
    EXPECT_EQ(m_boxes.Texts().back(), QStringLiteral("该账单已经结帐"));
}

TEST_F(RoomRegistrationTest, RateModeOfADeletedTypeIsKept)
{
    m_desk.Run(QStringLiteral("update tbl_jz_kdbhsyb set nfs=9 where strbhname='201'"));
    CDlgKfXgdjxx edit;
    // Set before OnInitDialog, as a value the dialog is handed. Confirming without touching
    // anything must give the same 9 back.
    edit.m_nRateMode = 9;
    edit.OnInitDialog();
    testsupport::AwaitOpeningReads(&edit);
    edit.OnOK();
    EXPECT_EQ(edit.m_nRateMode, 9);
}

TEST_F(RoomRegistrationTest, CleaningMakesADirtyRoomVacantOnce)
{
    // State 3 is the dirty room that may be cleaned. Success turns it to 0, and the occupied 201
    // further down is in state 1.
    m_desk.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=3 where strbhname='301'"));
    CDlgQjfj dlg;
    dlg.OnInitDialog();
    dlg.OnOK();
    EXPECT_EQ(m_boxes.Texts().back(), QStringLiteral("请输入编号"));
    dlg.m_strNumber = QStringLiteral("301");
    dlg.UpdateData(false);
    dlg.OnOK();
    EXPECT_EQ(m_desk.RoomState(QStringLiteral("301")), 0);
    // The number is emptied after a success but stays in place after a refusal.
    EXPECT_TRUE(dlg.m_strNumber.isEmpty());
    EXPECT_EQ(Log("清洁编号%"), QStringList{"清洁编号301"});
    // The same room again, now in state 0: only a dirty room is accepted, so a second cleaning is
    // refused.
    dlg.m_strNumber = QStringLiteral("301");
    dlg.UpdateData(false);
    dlg.OnOK();
    EXPECT_EQ(m_boxes.Texts().back(), QStringLiteral("该编号状态不正确"));
    EXPECT_EQ(dlg.m_strNumber, QStringLiteral("301"));
    // An occupied room stays occupied.
    dlg.m_strNumber = QStringLiteral("201");
    dlg.UpdateData(false);
    dlg.OnOK();
    EXPECT_EQ(m_desk.RoomState(QStringLiteral("201")), 1);
}

TEST_F(RoomRegistrationTest, BirthdayListAndItsExport)
{
    // 202's guest has no identity number; 201's was born on 12 June.
    const std::vector<BirthdayGuest> guests = CDlgZdkrSrbb::FindBirthdays(*m_desk.Db(), 1, QDate(2026, 6, 12));
    ASSERT_EQ(guests.size(), 1u);
    EXPECT_EQ(guests[0].room, QStringLiteral("201"));
    // One day later the list is empty, so the match is on the exact day.
    EXPECT_TRUE(CDlgZdkrSrbb::FindBirthdays(*m_desk.Db(), 1, QDate(2026, 6, 13)).empty());

    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    CDlgZdkrSrbb dlg;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    // The dialog is given no date and still finds the guest, since the desk's clock stands at 12
    // June.
    ASSERT_EQ(dlg.RowCount(), 1);
    EXPECT_EQ(dlg.RowText(0, 2), QStringLiteral("2026-06-11"));
    dlg.OnExport();
    ASSERT_EQ(capture.Files().size(), 1u);
    // Cells are looked up by address. The title is in row 1, the date in row 3, the headings in
    // row 4, and guests start in row 5.
    const auto cells = testsupport::ReadXlsxSheet(capture.Files()[0]);
    EXPECT_EQ(cells.value(QStringLiteral("C1")).value, QStringLiteral("住店生日客人报表"));
    EXPECT_EQ(cells.value(QStringLiteral("A3")).value, QStringLiteral("日期:0612"));
    EXPECT_EQ(cells.value(QStringLiteral("D4")).value, QStringLiteral("生份证"));
    EXPECT_EQ(cells.value(QStringLiteral("D5")).value, QStringLiteral("110101199006120018"));
    // The number must be stored as text. Its eighteen digits are more than a spreadsheet number
    // can hold exactly, so the last ones would change.
    EXPECT_EQ(cells.value(QStringLiteral("D5")).kind, 's');
}

TEST_F(RoomRegistrationTest, PickerNarrowsByPrefixAndRefusesWithoutAChoice)
{
    // Only this test's companies, not the sample venue's.
    m_desk.Run(QStringLiteral("delete from tbl_base_xydwjg"));
    m_desk.Run(QStringLiteral("delete from tbl_base_xydw"));
    m_desk.Run(QStringLiteral("insert into tbl_base_xydw (strxyh, strxydw, strfx, strxyj, strlxr, strlxdh) "
                              "values ('XY01', '甲公司', '', '', '', '')"));
    m_desk.Run(QStringLiteral("insert into tbl_base_xydw (strxyh, strxydw, strfx, strxyj, strlxr, strlxdh) "
                              "values ('ZZ02', '乙公司', '', '', '', '')"));
    CDlgXzxydw picker;
    picker.OnInitDialog();
    testsupport::AwaitOpeningReads(&picker);
    EXPECT_EQ(picker.RowCount(), 2);
    // XY matches the start of XY01 but not ZZ02, which leaves one row of the two.
    picker.m_strXyhFilter = QStringLiteral("XY");
    picker.UpdateData(false);
    picker.OnQuery();
    // The query reads in the background like the opening does, so the row count is valid only
    // after this wait.
    testsupport::AwaitOpeningReads(&picker);
    EXPECT_EQ(picker.RowCount(), 1);
    // Clears the selection so that OnOK has no row to take. It must then show the box and leave
    // the company index at 0.
    picker.SelectRow(-1);
    picker.OnOK();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("请选择协议单位")});
    EXPECT_EQ(picker.m_nXydwsy, 0);
    picker.SelectRow(0);
    picker.OnOK();
    // The index is looked up by the company's code because the database assigns it.
    EXPECT_EQ(picker.m_nXydwsy, m_desk.Count(QStringLiteral("select nxydwsy from tbl_base_xydw where strxyh='XY01'")));
    EXPECT_EQ(picker.m_strXydw, QStringLiteral("甲公司"));
    // The price table was emptied above, so the chosen company brings no price text.
    EXPECT_EQ(picker.m_strPriceText, QString());
}

} // namespace
