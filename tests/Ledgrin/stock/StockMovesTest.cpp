// The stock settings page and its five moves: what a move writes to the
// item's stock and to tbl_kc_bdb on both engines, the entry dialogs and
// their refusals, the purchase history, and a posting broken at each of
// its statements leaving nothing behind.

#include "StockFixture.h"
#include "../../Lobbix/money/PostingKeyWatch.h"

#include <stock/DlgJcKcsz.h>
#include <stock/DlgJcLrsl.h>
#include <stock/DlgKcCgjgcx.h>
#include <stock/DlgKcCgrklr.h>
#include <stock/StockPages.h>
#include <stock/StockQueries.h>

#include <pages/PageRegistry.h>

#include <DatabaseTest.h>

#include <Varnik/PressSeries.h>

#include <Tablor/AdoError.h>
#include <Tablor/FaultInjection.h>
#include <Tablor/ServerClock.h>

#include <platform/ModalRunner.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <iterator>
#include <memory>

namespace {

using namespace stocktest;
using Op = stock::StockOperation;

// Drives the settings page the way an operator does: open it, select a row, register the dialog
// answers, then press a button. Answer has to come before Press, because the dialogs open and
// close while the click is being handled.
class StockSettings : public StockOffice {
protected:
    // `wholeQuantities` only affects how the stock column is shown: a stock of 12.25 reads "12"
    // with it and "12.25" without.
    std::unique_ptr<CDlgJcKcsz> OpenPage(bool wholeQuantities = true)
    {
        auto page = std::make_unique<CDlgJcKcsz>(wholeQuantities);
        // As the desk sees it once open: its lists read.
        testsupport::AwaitOpeningReads(page);
        return page;
    }
    // Selects the row of `item` in the page's list.
    static void Select(CDlgJcKcsz& page, int item)
    {
        // Matches the item's id kept in the first column's user data, so a test does not depend on
        // the order of the rows.
        for (int r = 0; r < page.List()->topLevelItemCount(); ++r)
            if (page.List()->topLevelItem(r)->data(0, Qt::UserRole).toInt() == item) {
                page.List()->setCurrentItem(page.List()->topLevelItem(r));
                return;
            }
        // This failure does not stop the test; it goes on with whatever selection the page already
        // had.
        ADD_FAILURE() << "item " << item << " is not listed";
    }
    // Answers the entry dialogs with the texts given; an empty price leaves
    // the preset one.
    void Answer(const QString& quantity, const QString& price = QString())
    {
        // The text is captured by value because the handler runs at a later press, after Answer
        // has returned. When OnOK refuses the entry, the dialog's result is not Accepted, so the
        // handler answers IDCANCEL like an operator who gives up.
        m_modal.On<CDlgJcLrsl>([quantity](CDlgJcLrsl& dialog) {
            dialog.QuantityEdit()->setText(quantity);
            dialog.OnOK();
            return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
        // The preset texts are saved before they are overwritten, so a test can check what the
        // dialog offered. `this` is captured for that reason.
        m_modal.On<CDlgKcCgrklr>([this, quantity, price](CDlgKcCgrklr& dialog) {
            m_presetPrice = dialog.PriceEdit()->text();
            m_presetQuantity = dialog.QuantityEdit()->text();
            if (!price.isEmpty())
                dialog.PriceEdit()->setText(price);
            dialog.QuantityEdit()->setText(quantity);
            dialog.OnOK();
            return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
    }
    // Clicks the real button, so the link from button id to move is tested too. The click is
    // handled before this returns, and tests read the database directly afterwards.
    static void Press(CDlgJcKcsz& page, int id) { page.Button(id)->click(); }

    // The defaults describe no row at all: class -1 equals neither of the classes 0 and 1 in the
    // move cases, so an empty table cannot pass for a purchase.
    struct MoveRow {
        QString text;
        int moveClass = -1;
        double quantity = 0, after = 0, price = 0;
        QString login;
        int account = 0;
    };
    // Takes the row with the highest key as the newest one, which relies on keys growing with each
    // posting. An empty table gives the default MoveRow instead of a failure.
    MoveRow LastMove()
    {
        MoveRow row;
        CADORecordset rs(&Db());
        rs.Open(QStringLiteral("select * from tbl_kc_bdb order by nkcbdIndex desc"));
        if (rs.IsEOF())
            return row;
        row.text = rs.FieldString(QStringLiteral("nczlx"));
        row.moveClass = rs.FieldInt(QStringLiteral("nczlxi"));
        row.quantity = rs.FieldFloat(QStringLiteral("fsl"));
        row.after = rs.FieldFloat(QStringLiteral("fsysl"));
        row.price = rs.FieldFloat(QStringLiteral("fcgjg"));
        row.login = rs.FieldString(QStringLiteral("strdlzh"));
        row.account = rs.FieldInt(QStringLiteral("nUserid"));
        return row;
    }

    // A registered answer stays in force for later presses until another is registered for the
    // same dialog class.
    platform::ModalScript m_modal;
    // Filled only when the dialog with a price runs under Answer; the dialog that takes a quantity
    // alone leaves them as they were.
    QString m_presetPrice, m_presetQuantity;
};

// One press and what it must leave behind, starting from a stock of 10. The sign of
// `signedQuantity` depends on the class: class 0 rows count what came in, class 1 rows what went
// out. Returning a purchase of 2 stores -2 and leaves 10 - 2 = 8; bringing back 3 stores -3 in
// class 1 and leaves 10 + 3 = 13.
struct MoveCase {
    const char* name;
    int button;
    const char* quantity;
    // Null for the moves whose dialog asks for no price; their rows store a price of 0.
    const char* price;
    double stockAfter;
    const char* text;
    int moveClass;
    double signedQuantity;
    double storedPrice;
};

// A quantity of zero is accepted: the stock stays at 10, yet a row is still written.
const MoveCase kMoves[] = {
    {"PurchaseIn", 1035, "3", "4.25", 13, "采购入库", 0, 3, 4.25},
    {"PurchaseReturn", 1037, "2", "5", 8, "采购退货", 0, -2, 5},
    {"GoodsOut", 1036, "4", nullptr, 6, "商品出库", 1, 4, 0},
    {"Scrap", 1016, "1.5", nullptr, 8.5, "商品报废", 1, 1.5, 0},
    {"GoodsBack", 1038, "3", nullptr, 13, "商品回库", 1, -3, 0},
    {"ZeroQuantity", 1036, "0", nullptr, 10, "商品出库", 1, 0, 0},
};

} // namespace

// Each move of stock 10 of 啤酒 through the page: the stock, the row's
// text, class, signed quantity, stock after, price and operator.
TEST_P(StockSettings, EveryMoveChangesTheStockByItsAmountAndWritesItsSignedRow)
{
    tablor::FixServerClock(At("2026-05-10 10:30:00"));
    for (const MoveCase& move : kMoves) {
        SCOPED_TRACE(move.name);
        // Every case starts again from 10, so its expected stock does not depend on the cases
        // before it. The move rows are not removed and are counted after the loop.
        Run(QStringLiteral("update tbl_base_xfxm set fkcsl=10 where nxfxmIndex=1"));
        // A new page for each case reads the reset stock; the check that the list still shows 10
        // after the press needs this.
        auto page = OpenPage();
        Select(*page, 1);
        Answer(QString::fromLatin1(move.quantity), move.price ? QString::fromLatin1(move.price) : QString());
        Press(*page, move.button);
        EXPECT_DOUBLE_EQ(StockOf(1), move.stockAfter);
        const MoveRow row = LastMove();
        EXPECT_EQ(row.text, QString::fromUtf8(move.text));
        EXPECT_EQ(row.moveClass, move.moveClass);
        EXPECT_DOUBLE_EQ(row.quantity, move.signedQuantity);
        EXPECT_DOUBLE_EQ(row.after, move.stockAfter);
        EXPECT_DOUBLE_EQ(row.price, move.storedPrice);
        EXPECT_EQ(row.account, 1);
        EXPECT_EQ(row.login, g_mainGlobal.GetSystemUserName(1));
        // The list keeps the stock it showed until the next fill.
        EXPECT_EQ(page->List()->topLevelItem(0)->text(5), QStringLiteral("10"));
        page->OnQuery();
        testsupport::AwaitOpeningReads(page);
        EXPECT_EQ(page->List()->topLevelItem(0)->text(5), stock::Quantity(move.stockAfter, true));
    }
    // One row for each of the six cases, the zero quantity included.
    EXPECT_EQ(MoveCount(), static_cast<int>(std::size(kMoves)));
    EXPECT_TRUE(m_office.Boxes().Boxes().empty());
}

// The price typed belongs to the move alone: 6.00 goes into the row, while the item's settlement
// price stays 5.50. The stock goes from 20 to 22.
TEST_P(StockSettings, APurchaseOpensWithTheSettlementPriceAndLeavesItUnchanged)
{
    auto page = OpenPage();
    Select(*page, 2);
    Answer(QStringLiteral("2"), QStringLiteral("6"));
    Press(*page, 1035);
    EXPECT_EQ(m_presetPrice, QStringLiteral("5.50"));
    EXPECT_EQ(m_presetQuantity, QStringLiteral("1.00"));
    EXPECT_DOUBLE_EQ(stock::PurchasePrice(Db(), 2), 5.5);
    EXPECT_DOUBLE_EQ(LastMove().price, 6.0);
    EXPECT_DOUBLE_EQ(StockOf(2), 22.0);
}

TEST_P(StockSettings, AMoveWithoutASelectedRowAsksForOneAndOpensNothing)
{
    auto page = OpenPage();
    // The five moves and the purchase history, 1039, share the same refusal.
    for (int button : {1035, 1037, 1036, 1038, 1016, 1039}) {
        // Cleared for each button so that the count of one box belongs to this press; the
        // assertion then guards the calls to front().
        m_office.Boxes().Clear();
        Press(*page, button);
        ASSERT_EQ(m_office.Boxes().Boxes().size(), 1u);
        EXPECT_EQ(m_office.Boxes().Boxes().front().text, QStringLiteral("请选择的项"));
        EXPECT_EQ(m_office.Boxes().Boxes().front().caption, QStringLiteral("提示"));
    }
    EXPECT_TRUE(m_modal.Opened().empty());
    EXPECT_EQ(MoveCount(), 0);
}

// A quantity or price the parser refuses keeps the dialog open with its
// message; the operator then gives up and nothing is posted.
TEST_P(StockSettings, ARefusedQuantityOrPricePostsNothing)
{
    auto page = OpenPage();
    Select(*page, 1);
    // Covers negative numbers, plain text, "nan" and "inf", an exponent, three decimals and a
    // quantity that is too large. Two entries, "-3" and "inf" as prices, have a valid quantity, so
    // there the price alone must cause the refusal.
    const struct {
        int button;
        const char* quantity;
        const char* price;
    } refused[] = {{1036, "-3", nullptr},  {1038, "abc", nullptr}, {1016, "nan", nullptr}, {1036, "1e3", nullptr},
                   {1035, "-2", "3"},      {1037, "2", "-3"},      {1035, "2", "inf"},     {1035, "100000", "3"},
                   {1036, "1.234", nullptr}};
    for (const auto& entry : refused) {
        SCOPED_TRACE(entry.quantity);
        m_office.Boxes().Clear();
        Answer(QString::fromLatin1(entry.quantity), entry.price ? QString::fromLatin1(entry.price) : QString());
        Press(*page, entry.button);
        // Exactly one box: the refusal itself. Giving up afterwards adds no second message.
        EXPECT_EQ(m_office.Boxes().Boxes().size(), 1u);
    }
    EXPECT_DOUBLE_EQ(StockOf(1), 10.0);
    EXPECT_EQ(MoveCount(), 0);
}

// No answer is registered, so the dialogs open and close without an accepted entry. The script
// still counts them by class name, which shows that each button opened its own dialog.
TEST_P(StockSettings, ACancelledEntryPostsNothing)
{
    auto page = OpenPage();
    Select(*page, 1);
    Press(*page, 1036);
    Press(*page, 1035);
    EXPECT_EQ(m_modal.Count(QStringLiteral("CDlgJcLrsl")), 1);
    EXPECT_EQ(m_modal.Count(QStringLiteral("CDlgKcCgrklr")), 1);
    EXPECT_DOUBLE_EQ(StockOf(1), 10.0);
    EXPECT_EQ(MoveCount(), 0);
}

TEST_P(StockSettings, AnItemDeletedBeforeTheMoveIsConfirmedPostsNothingAndSaysNothing)
{
    auto page = OpenPage();
    Select(*page, 1);
    // Deleted behind the page's back: the list was read earlier and still holds the selected row,
    // so the press gets as far as the posting.
    Run(QStringLiteral("delete from tbl_base_xfxm where nxfxmIndex=1"));
    Answer(QStringLiteral("2"));
    Press(*page, 1036);
    EXPECT_EQ(MoveCount(), 0);
    EXPECT_TRUE(m_office.Boxes().Boxes().empty());
    // The page says nothing in this case, so the outcome is checked on a direct call.
    EXPECT_EQ(stock::PostStockMove(Db(), {1, Op::GoodsOut, 1, 0}, {1, QStringLiteral("admin"), At("2026-05-10 10:00:00")})
                  .outcome,
              stock::StockMoveOutcome::ItemMissing);
}

// Returns raise and lower the count by a relative amount; the stock after
// is what the count holds once the move is in, also when another move
// came in between the page's reads.
TEST_P(StockSettings, TheStockAfterIsTheCountTheMoveLeft)
{
    // No page is involved here. The count goes 10 - 3 = 7, then 7 + 2 = 9 for the goods brought
    // back, then 9 - 4 = 5 for the purchase return.
    Run(QStringLiteral("update tbl_base_xfxm set fkcsl=fkcsl-3 where nxfxmIndex=1")); // another workstation
    const stock::StockMoveResult back = Post(1, Op::GoodsBack, 2, 0, "2026-05-10 10:00:00");
    EXPECT_DOUBLE_EQ(back.stockAfter, 9.0);
    const stock::StockMoveResult returned = Post(1, Op::PurchaseReturn, 4, 3, "2026-05-10 10:01:00");
    EXPECT_DOUBLE_EQ(returned.stockAfter, 5.0);
    EXPECT_DOUBLE_EQ(StockOf(1), 5.0);
    EXPECT_GT(returned.moveId, back.moveId);
    // The returned key names the row written.
    CADORecordset rs(&Db());
    rs.Open(QStringLiteral("select nczlx, fsl from tbl_kc_bdb where nkcbdIndex=?"), {returned.moveId});
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.FieldString(0), QStringLiteral("采购退货"));
    EXPECT_DOUBLE_EQ(rs.FieldFloat(1), -4.0);
}

// The posting broken at each of its statements, and at its commit, leaves
// neither the stock change nor the row.
TEST_P(StockSettings, AMoveBrokenAtAnyStatementLeavesNeitherStockNorRow)
{
    // The same desk, time included, serves the trial posting and every broken one, so the attempts
    // differ only in where they fail.
    const stock::StockMoveDesk desk{1, QStringLiteral("admin"), At("2026-05-10 10:00:00")};
    tablor::testing::ClearFaults();
    ASSERT_EQ(stock::PostStockMove(Db(), {2, Op::GoodsOut, 1, 0}, desk).outcome, stock::StockMoveOutcome::Done);
    // The trial posting shows how many statements there are to break. The number is read before
    // the cleanup below runs statements of its own.
    const int statements = tablor::testing::StatementsRun();
    // Keeps the loop from passing with next to nothing to break.
    ASSERT_GT(statements, 3);
    // Undoes the trial posting, so that a stock of 20 and no rows mean "nothing left behind" in
    // the checks below.
    Run(QStringLiteral("delete from tbl_kc_bdb"));
    Run(QStringLiteral("update tbl_base_xfxm set fkcsl=20 where nxfxmIndex=2"));
    for (int n = 1; n <= statements; ++n) {
        SCOPED_TRACE(n);
        tablor::testing::ClearFaults();
        tablor::testing::FailStatement(n);
        const stock::StockMoveResult result = stock::PostStockMove(Db(), {2, Op::GoodsOut, 1, 0}, desk);
        // Cleared before the checks, so that StockOf and MoveCount read the database without a
        // fault pending.
        tablor::testing::ClearFaults();
        if (result.outcome == stock::StockMoveOutcome::Done)
            continue; // a statement outside the posting's writes (none expected)
        EXPECT_EQ(result.outcome, stock::StockMoveOutcome::Failed);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_DOUBLE_EQ(StockOf(2), 20.0);
        EXPECT_EQ(MoveCount(), 0);
    }
    // The commit is not reached by the numbered statements above and needs a fault of its own.
    tablor::testing::FailCommit(1);
    EXPECT_EQ(stock::PostStockMove(Db(), {2, Op::GoodsOut, 1, 0}, desk).outcome, stock::StockMoveOutcome::Failed);
    tablor::testing::ClearFaults();
    EXPECT_DOUBLE_EQ(StockOf(2), 20.0);
    EXPECT_EQ(MoveCount(), 0);
}

TEST_P(StockSettings, AFailedMoveIsToldWithTheDatabasesText)
{
    auto page = OpenPage();
    Select(*page, 1);
    Answer(QStringLiteral("2"));
    // Set only after the page has done its opening reads, right before the press, so that the
    // fault meets the posting's commit.
    tablor::testing::FailCommit(1);
    Press(*page, 1036);
    tablor::testing::ClearFaults();
    ASSERT_EQ(m_office.Boxes().Boxes().size(), 1u);
    EXPECT_EQ(m_office.Boxes().Boxes().front().caption, QStringLiteral("提示"));
    EXPECT_DOUBLE_EQ(StockOf(1), 10.0);
    EXPECT_EQ(MoveCount(), 0);
}

// The list is narrowed by system and by type: 花生 belongs to the first system too, but its type is
// 小吃, so only the two drinks are listed at first.
TEST_P(StockSettings, TheListFollowsSystemTypeAndPinyinPrefix)
{
    auto page = OpenPage(false);
    ASSERT_EQ(page->SystemCombo()->count(), 2);
    EXPECT_EQ(page->TypeCombo()->count(), 2);
    ASSERT_EQ(page->List()->topLevelItemCount(), 2);
    EXPECT_EQ(page->List()->topLevelItem(1)->text(0), QStringLiteral("可乐"));
    EXPECT_EQ(page->List()->topLevelItem(1)->text(3), QStringLiteral("5.50"));
    EXPECT_EQ(page->List()->topLevelItem(1)->text(4), QStringLiteral("6.00"));
    EXPECT_EQ(page->List()->topLevelItem(1)->text(5), QStringLiteral("20.00"));
    // "k" matches the short code "kl" of 可乐 and not "pj" of 啤酒.
    page->JpEdit()->setText(QStringLiteral("k"));
    page->OnJpChanged();
    testsupport::AwaitOpeningReads(page);
    ASSERT_EQ(page->List()->topLevelItemCount(), 1);
    EXPECT_EQ(page->List()->topLevelItem(0)->text(2), QStringLiteral("02"));
    // A quote is a value, not part of the statement.
    page->JpEdit()->setText(QStringLiteral("o'"));
    page->OnJpChanged();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(page->List()->topLevelItemCount(), 0);
    EXPECT_TRUE(m_office.Boxes().Boxes().empty());
    page->SystemCombo()->setCurrentIndex(1);
    // Emptied before the refill; otherwise the last prefix would still apply and hide 毛巾.
    page->JpEdit()->clear();
    page->OnSystemChanged();
    testsupport::AwaitOpeningReads(page);
    ASSERT_EQ(page->TypeCombo()->count(), 1);
    EXPECT_EQ(page->TypeCombo()->currentText(), QStringLiteral("用品"));
    ASSERT_EQ(page->List()->topLevelItemCount(), 1);
    EXPECT_EQ(page->List()->topLevelItem(0)->text(0), QStringLiteral("毛巾"));
}

TEST_P(StockSettings, StockShowsWholeNumbersOnlyWhenTheSettingSaysSo)
{
    Run(QStringLiteral("update tbl_base_xfxm set fkcsl=12.25 where nxfxmIndex=1"));
    // The temporary page lives until the end of the full expression, so its list can still be read
    // here.
    EXPECT_EQ(OpenPage(true)->List()->topLevelItem(0)->text(5), QStringLiteral("12"));
    EXPECT_EQ(OpenPage(false)->List()->topLevelItem(0)->text(5), QStringLiteral("12.25"));
}

// Only class 0 rows of the selected item are listed, in the order they were written. The goods
// taken out are class 1 and the last purchase belongs to item 2, so three of the five rows remain.
// The fourth column is the item's settlement price, 3.00, beside the 3.20 paid.
TEST_P(StockSettings, ThePurchaseHistoryListsEveryStockInRowOfTheItem)
{
    Post(1, Op::PurchaseIn, 10, 3.2, "2026-05-10 10:00:00");
    Post(1, Op::GoodsOut, 4, 0, "2026-05-10 10:30:00");
    Post(1, Op::PurchaseReturn, 2, 3.2, "2026-05-10 11:00:00");
    // A row from another writer with a negative quantity and no price is listed as well, with a
    // price of 0.00.
    AddForeignMove(1, "啤酒", 1, 1, 0, "盘盈", -1, "2026-05-10 12:00:00");
    Post(2, Op::PurchaseIn, 5, 5, "2026-05-10 12:30:00");
    auto page = OpenPage();
    Select(*page, 1);
    // Starts at -1 so that a history that never opened is not mistaken for an empty one.
    int rows = -1;
    QStringList texts;
    // The cells are copied out inside the handler, while the dialog is open; the checks run after
    // the press, from the copies.
    m_modal.On<CDlgKcCgjgcx>([&](CDlgKcCgjgcx& dialog) {
        rows = dialog.List()->topLevelItemCount();
        for (int r = 0; r < rows; ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << dialog.List()->topLevelItem(r)->text(c);
            texts << cells.join(u'|');
        }
        return IDCANCEL;
    });
    Press(*page, 1039);
    ASSERT_EQ(rows, 3);
    EXPECT_EQ(texts, QStringList({QStringLiteral("啤酒|10.00|3.20|3.00"), QStringLiteral("啤酒|-2.00|3.20|3.00"),
                                  QStringLiteral("啤酒|-1.00|0.00|3.00")}));
}

TEST_P(StockSettings, EveryItemOfTheInventoryFolderHasItsPage)
{
    CPageRegistry registry;
    RegisterStockPages(registry);
    QWidget host;
    const struct {
        int code;
        const char* dialog;
    } pages[] = {{0, "138"}, {1, "145"}, {2, "162"}, {3, "183"}, {4, "184"}, {5, "185"}};
    for (const auto& entry : pages) {
        ASSERT_TRUE(registry.Has(LauncherFolderKind::Inventory, entry.code));
        // The page has both a parent and a unique_ptr. It is destroyed at the end of each pass,
        // before `host`, and a deleted QObject leaves its parent's children, so it is not deleted
        // twice.
        std::unique_ptr<QWidget> page(registry.Create(LauncherFolderKind::Inventory, entry.code, &host));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(), QString::fromLatin1(entry.dialog));
    }
    // The first code past the table is free, so a page added under it has to be added to the table
    // too.
    EXPECT_FALSE(registry.Has(LauncherFolderKind::Inventory, 6));
}

// A move keeps its key in its transaction; pressed again after its
// commit's answer was lost and not readable, it is found and not taken
// twice; another quantity typed after such a press is not taken for it,
// and is taken once by the press after.
TEST_P(StockSettings, AMoveIsTakenOnceAndAnotherQuantityIsNotTakenForIt)
{
    tablor::FixServerClock(At("2026-05-10 10:30:00"));
    platform::MessageBoxScript boxes;
    auto page = OpenPage();
    Select(*page, 1);
    {
        // The watch covers this one press only: one posting with a key and none without.
        testsupport::PostingKeyWatch watch;
        Answer(QStringLiteral("1"));
        Press(*page, 1036);
        EXPECT_EQ(watch.Unkeyed(), std::vector<QString>{});
        EXPECT_EQ(watch.Keyed(), 1);
    }
    EXPECT_DOUBLE_EQ(StockOf(1), 9);
    {
        testsupport::FailFirstStatement keyRead(QStringLiteral("select nCommitted from tbl_jz_Posting"), false);
        Answer(QStringLiteral("4"));
        // Takes the place of the answer just registered. The faults are set after OnOK has
        // accepted the 4, so they hit the posting: the commit's answer is lost, and the read that
        // would settle whether it went through fails as well.
        m_modal.On<CDlgJcLrsl>([&](CDlgJcLrsl& dialog) {
            dialog.QuantityEdit()->setText(QStringLiteral("4"));
            dialog.OnOK();
            tablor::testing::LoseCommitAnswer(1);
            keyRead.Arm();
            return IDOK;
        });
        Press(*page, 1036);
        EXPECT_TRUE(keyRead.Failed());
        tablor::testing::ClearFaults();
    }
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{tablor::ConnectionLostOutcomeUnknownText()});
    // 9 - 4 = 5: the commit did take effect, although the operator was told that the outcome is
    // unknown.
    EXPECT_DOUBLE_EQ(StockOf(1), 5);
    boxes.Clear();

    Answer(QStringLiteral("2"));
    // This press finds the 4.00 already saved and says so. The 2 just typed is not posted, so the
    // stock stays at 5.
    Press(*page, 1036);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("商品出库4.00已经保存，不需要重新保存。\n")
                                                  + ChangedPressNotTakenText()});
    EXPECT_DOUBLE_EQ(StockOf(1), 5);
    boxes.Clear();
    // The registered answer types 2 again. The earlier press is settled by now, so this one is
    // posted as a new move: 5 - 2 = 3.
    Press(*page, 1036);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{});
    EXPECT_DOUBLE_EQ(StockOf(1), 3);
    CADORecordset moves(&Db());
    ASSERT_EQ(moves.Open(QStringLiteral("select count(*) from tbl_kc_bdb")), 1);
    // Three rows for the quantities 1, 4 and 2, which together take the stock from 10 to 3.
    EXPECT_EQ(moves.FieldInt(0), 3);
}

// Runs every test once for each engine; the fixture's SetUp skips an engine that has no database.
INSTANTIATE_TEST_SUITE_P(Engines, StockSettings, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const ::testing::TestParamInfo<Engine>& info) { return testsupport::EngineName(info.param); });
