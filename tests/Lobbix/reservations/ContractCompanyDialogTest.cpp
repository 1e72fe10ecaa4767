// The contract-company screens as a clerk uses them, on SQLite: the list
// page with its commands, the record dialog with its per-type prices, the
// price dialog's amounts and the Excel export.

#include "ReservationsFixture.h"

#include <reservations/ContractCompanies.h>
#include <reservations/DlgBaseXydw.h>
#include <reservations/DlgBaseXydwjg.h>
#include <reservations/DlgBaseXydwxx.h>
#include <reservations/DlgXydwXfbb.h>

#include <platform/ExcelExport.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using testsupport::Engine;

// Controls are found by their numeric id, which the dialogs carry as object name. Callers use the
// result at once, so the id must belong to a line edit of that dialog; the check prints the id
// when it does not.
QLineEdit* Edit(QWidget& dialog, int id)
{
    auto* edit = dialog.findChild<QLineEdit*>(QString::number(id));
    EXPECT_NE(edit, nullptr) << id;
    return edit;
}

using testsupport::RowTexts;

// Reads the header in column order, so comparing the result checks the number and the order of the
// columns as well as their texts.
QStringList Captions(const QTreeWidget* list)
{
    QStringList captions;
    for (int c = 0; c < list->columnCount(); ++c)
        captions << list->headerItem()->text(c);
    return captions;
}

class ContractCompanyDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_desk.Make(Engine::SQLite, 1)); }

    // Counts the price rows of all companies together, which is enough because each test starts
    // with none.
    int PriceRows() { return m_desk.Count(QStringLiteral("select count(*) from tbl_base_xydwjg")); }

    ReservationsDesk m_desk;
    platform::MessageBoxScript m_boxes;
};

// Follows one new company from the empty record to its stored rows. Prices typed in the price
// dialog first live only in the record dialog's list; OnOK then writes the company and all its
// prices together.
TEST_F(ContractCompanyDialogTest, NewCompanyIsTypedPricedRowByRowAndSaved)
{
    CDlgBaseXydwxx dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("279"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("协议单位信息"));
    dialog.OnInitDialog();
    testsupport::AwaitOpeningReads(&dialog);
    EXPECT_EQ(Captions(dialog.PriceList()), (QStringList{"房型", "价格", "返佣"}));
    ASSERT_EQ(dialog.PriceList()->topLevelItemCount(), 3);
    EXPECT_EQ(RowTexts(dialog.PriceList(), 0), (QStringList{"标准间", "0.00", "0.00"}));
    // The agreement number can be typed only while the company is new; for a stored one the field
    // is disabled.
    EXPECT_TRUE(Edit(dialog, 1281)->isEnabled());

    Edit(dialog, 1281)->setText(QStringLiteral("XY-100"));
    Edit(dialog, 1282)->setText(QStringLiteral("西湖科技"));
    Edit(dialog, 1288)->setText(QStringLiteral("王经理"));

    platform::ModalScript modal;
    double shownPrice = -1;
    // Plays the price dialog in place of the user. OnInitDialog runs first because it fills the
    // fields from the members and would overwrite anything typed before it. The result is passed
    // on as IDOK only when the dialog accepted the amounts.
    modal.On<CDlgBaseXydwjg>([&](CDlgBaseXydwjg& price) {
        price.OnInitDialog();
        shownPrice = price.m_fPrice;
        Edit(price, 1202)->setText(QStringLiteral("168.5"));
        Edit(price, 1069)->setText(QStringLiteral("10"));
        price.OnOK();
        return price.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    // The argument is the row in the price list, counted from 0, so 1 is the second room type.
    dialog.OnEditPrice(1);
    EXPECT_EQ(shownPrice, 0.0);
    EXPECT_EQ(RowTexts(dialog.PriceList(), 1), (QStringList{"豪华间", "168.50", "10.00"}));
    EXPECT_EQ(PriceRows(), 0) << "nothing is stored before 保存";

    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    // The save puts the new key into the dialog, which starts out with 0 for a company not yet
    // stored.
    ASSERT_GT(dialog.m_nXydwsy, 0);
    // Only one type was priced, yet each of the three gets a row; the other two are stored with
    // 0.00.
    EXPECT_EQ(PriceRows(), 3);
    EXPECT_EQ(contract::PriceText(*m_desk.Db(), dialog.m_nXydwsy),
              QStringLiteral("标准间:房价0.00返佣0.00;豪华间:房价168.50返佣10.00;套房:房价0.00返佣0.00;"));
}

// The name alone is filled in. The refusal has to come before any write, so both tables are still
// empty, and the dialog stays open so that the typed text is not lost.
TEST_F(ContractCompanyDialogTest, EmptyAgreementNumberKeepsTheDialogOpenAndWritesNothing)
{
    CDlgBaseXydwxx dialog;
    dialog.OnInitDialog();
    testsupport::AwaitOpeningReads(&dialog);
    Edit(dialog, 1282)->setText(QStringLiteral("无协议号"));
    dialog.OnOK();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("请填写协议号")});
    EXPECT_EQ(m_boxes.Boxes().front().caption, QStringLiteral("提示"));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_base_xydw")), 0);
    EXPECT_EQ(PriceRows(), 0);
}

TEST_F(ContractCompanyDialogTest, ExistingCompanyKeepsItsAgreementNumberAndShowsEveryType)
{
    const int id = m_desk.AddCompany(QStringLiteral("XY-200"), QStringLiteral("钱塘贸易"), QStringLiteral("clerk"));
    // Only type 3 has a stored price, so the list must fill in the other two with zeros and put
    // 388.00 in the third row.
    m_desk.AddPrice(id, 3, 388, 30);
    CDlgBaseXydwxx dialog;
    // The key decides whether OnInitDialog loads a stored company or starts an empty one, so it
    // has to be set first.
    dialog.m_nXydwsy = id;
    dialog.OnInitDialog();
    testsupport::AwaitOpeningReads(&dialog);
    EXPECT_FALSE(Edit(dialog, 1281)->isEnabled());
    EXPECT_EQ(Edit(dialog, 1281)->text(), QStringLiteral("XY-200"));
    EXPECT_EQ(Edit(dialog, 1282)->text(), QStringLiteral("钱塘贸易"));
    EXPECT_EQ(RowTexts(dialog.PriceList(), 0), (QStringList{"标准间", "0.00", "0.00"}));
    EXPECT_EQ(RowTexts(dialog.PriceList(), 2), (QStringList{"套房", "388.00", "30.00"}));

    Edit(dialog, 1289)->setText(QStringLiteral("13900000000"));
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // One row existed before; the save adds the two missing types and updates the third instead of
    // adding it again.
    EXPECT_EQ(PriceRows(), 3);
    contract::ContractCompany stored;
    ASSERT_TRUE(contract::LoadCompany(*m_desk.Db(), id, stored));
    EXPECT_EQ(stored.phone, QStringLiteral("13900000000"));
    // Saving a change does not replace the user who entered the company.
    EXPECT_EQ(stored.enteredBy, QStringLiteral("clerk"));
}

// Both amounts are kept as the text a user types, so inputs that are not numbers can be cases too.
struct AmountCase {
    const char* name;
    const char* price;
    const char* rebate;
    bool accepted;
};

// Shows the case by its name in googletest's output instead of as raw bytes.
void PrintTo(const AmountCase& c, std::ostream* out)
{
    *out << c.name;
}

class PriceDialogTest : public ::testing::TestWithParam<AmountCase> {};

TEST_P(PriceDialogTest, AmountsGoThroughTheAmountParser)
{
    const AmountCase& c = GetParam();
    platform::MessageBoxScript boxes;
    CDlgBaseXydwjg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("修改价格"));
    dialog.m_fPrice = 120;
    dialog.m_fRebate = 5;
    dialog.OnInitDialog();
    EXPECT_EQ(Edit(dialog, 1202)->text(), QStringLiteral("120.00"));
    Edit(dialog, 1202)->setText(QString::fromUtf8(c.price));
    Edit(dialog, 1069)->setText(QString::fromUtf8(c.rebate));
    dialog.OnOK();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    // A box appears exactly when the amounts are refused: accepted input must stay silent and
    // refused input must not.
    EXPECT_EQ(boxes.Boxes().empty(), c.accepted);
    if (!c.accepted) {
        // The members still hold the values the dialog was opened with. In the NegativeRebate case
        // the price of 168 is valid by itself, so neither member may be changed until both texts
        // have been checked.
        EXPECT_EQ(dialog.m_fPrice, 120.0);
        EXPECT_EQ(dialog.m_fRebate, 5.0);
    }
}

// "inf" and "1e3" are refused although Qt's own text-to-double conversion takes them, and so is a
// third decimal place. Zero is a valid amount, but an empty field does not count as zero.
INSTANTIATE_TEST_SUITE_P(Amounts, PriceDialogTest,
                         ::testing::Values(AmountCase{"Plain", "168.5", "10", true},
                                           AmountCase{"Zero", "0", "0", true},
                                           AmountCase{"Letters", "abc", "10", false},
                                           AmountCase{"Negative", "-168", "10", false},
                                           AmountCase{"NegativeRebate", "168", "-1", false},
                                           AmountCase{"Infinity", "inf", "10", false},
                                           AmountCase{"Exponent", "1e3", "10", false},
                                           AmountCase{"ThreeDecimals", "168.555", "10", false},
                                           AmountCase{"Empty", "", "10", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContractCompanyDialogTest, ListPageQueriesUpdatesAndDeletes)
{
    const int first = m_desk.AddCompany(QStringLiteral("XY-300"), QStringLiteral("西湖科技"));
    // Only one of the three types gets a price, so the price text in the list shows a single entry
    // until the company is saved again.
    m_desk.AddPrice(first, 1, 168, 10);
    m_desk.AddCompany(QStringLiteral("XY-301"), QStringLiteral("钱塘贸易"));

    CDlgBaseXydw page;
    EXPECT_EQ(page.objectName(), QStringLiteral("278"));
    EXPECT_EQ(page.windowTitle(), QStringLiteral("协议单位管理"));
    EXPECT_EQ(Captions(page.List()),
              (QStringList{"协议号", "协议单位", "联系人", "联系电话", "传真", "录入者", "协议价格", "地址"}));
    EXPECT_EQ(page.List()->topLevelItemCount(), 0) << "empty until 查询";

    page.OnQuery();
    testsupport::AwaitOpeningReads(&page);
    ASSERT_EQ(page.List()->topLevelItemCount(), 2);
    EXPECT_EQ(RowTexts(page.List(), 0),
              (QStringList{"XY-300", "西湖科技", "", "", "", "admin", "标准间:房价168.00返佣10.00;", ""}));

    // Nothing is selected yet, so each command only asks for a selection; neither the record
    // dialog nor the delete question may appear.
    page.OnUpdate();
    page.OnDelete();
    EXPECT_EQ(m_boxes.Texts(), (std::vector<QString>{"请选择需要更新的项", "请选择需要删除的项"}));
    m_boxes.Clear();

    platform::ModalScript modal;
    // Saves the record unchanged. This still has an effect: it adds price rows for the two types
    // without one, which is why three rows are counted after the deletion.
    modal.On<CDlgBaseXydwxx>([](CDlgBaseXydwxx& record) {
        record.OnInitDialog();
        testsupport::AwaitOpeningReads(&record);
        record.OnOK();
        return record.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    page.List()->topLevelItem(0)->setSelected(true);
    page.OnUpdate();
    EXPECT_EQ(modal.Count(QStringLiteral("CDlgBaseXydwxx")), 1);
    EXPECT_EQ(m_desk.LogTexts(), QStringList{QStringLiteral("更新协议单位,协议号XY-300")});

    // No leaves the list and the database as they were.
    m_boxes.Answer(IDNO);
    // No row is selected again here, so the row chosen for the update must still be selected after
    // it.
    page.OnDelete();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("是否真的删除")});
    EXPECT_EQ(page.List()->topLevelItemCount(), 2);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_base_xydw")), 2);

    m_boxes.Answer(IDYES);
    page.OnDelete();
    EXPECT_EQ(page.List()->topLevelItemCount(), 1);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_base_xydw")), 1);
    // Deleting removes the company's own row only. The three are the row added at the start and
    // the two that the update added.
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_base_xydwjg where nxydwsy=?"), {first}), 3)
        << "the price rows stay";
    EXPECT_EQ(m_desk.LogTexts().last(), QStringLiteral("删除协议单位,协议号XY-300"));
}

TEST_F(ContractCompanyDialogTest, ListPageOpensTheRecordAndTheReport)
{
    CDlgBaseXydw page;
    platform::ModalScript modal;
    // Starts at -1 so that the expected 0 can only come from the handler, which shows that the
    // record was opened for a new company.
    int newId = -1;
    modal.On<CDlgBaseXydwxx>([&](CDlgBaseXydwxx& record) {
        newId = record.m_nXydwsy;
        return IDCANCEL;
    });
    page.OnAdd();
    // The report has no handler of its own and is still recorded among the opened dialogs.
    page.OnReport();
    EXPECT_EQ(newId, 0);
    EXPECT_EQ(modal.Opened(), (std::vector<QString>{"CDlgBaseXydwxx", "CDlgXydwXfbb"}));
    EXPECT_TRUE(m_desk.LogTexts().isEmpty()) << "an addition is not logged";
}

TEST_F(ContractCompanyDialogTest, ExportWritesTheListAsTextWithoutTheAddress)
{
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    CDlgBaseXydw page;
    // Exported before any query, so the first file comes from an empty list and still has its
    // title and captions.
    page.OnExport();
    // The leading zeros are the point: stored as a number, 00123 would come back as 123. That is
    // why the cell must be text.
    const int id = m_desk.AddCompany(QStringLiteral("00123"), QStringLiteral("西湖科技"));
    // The address is filled in so that the missing cell H5 shows a column left out, not merely a
    // blank value.
    m_desk.Run(QStringLiteral("update tbl_base_xydw set strlxdh='88886666', strdz='文三路' where nxydwsy=?"), {id});
    page.OnQuery();
    testsupport::AwaitOpeningReads(&page);
    page.OnExport();
    ASSERT_EQ(capture.Files().size(), 2u);

    const auto empty = testsupport::ReadXlsxSheet(capture.Files()[0]);
    EXPECT_EQ(empty.value(QStringLiteral("C1")).value, QStringLiteral("协议单位表"));
    EXPECT_EQ(empty.value(QStringLiteral("G4")).value, QStringLiteral("协议价格"));
    // One title cell, C1, and the captions A4 to G4 make eight.
    EXPECT_EQ(empty.size(), 8) << "the title and the seven captions";

    const auto sheet = testsupport::ReadXlsxSheet(capture.Files()[1]);
    const QStringList captions{"协议号", "协议单位", "联系人", "联系电话", "传真", "录入者", "协议价格"};
    // The column letter is counted up from 'A', so captions 0 to 6 are looked up in A4 to G4.
    for (int c = 0; c < captions.size(); ++c)
        EXPECT_EQ(sheet.value(QString(QChar('A' + c)) + QStringLiteral("4")).value, captions[c]);
    EXPECT_EQ(sheet.value(QStringLiteral("A5")).value, QStringLiteral("00123"));
    EXPECT_EQ(sheet.value(QStringLiteral("A5")).kind, 's');
    EXPECT_EQ(sheet.value(QStringLiteral("D5")).value, QStringLiteral("88886666"));
    EXPECT_EQ(sheet.value(QStringLiteral("D5")).kind, 's');
    EXPECT_FALSE(sheet.contains(QStringLiteral("H5")));
}

} // namespace
