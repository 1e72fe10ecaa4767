// The consumption entry as the cashier uses it on the sample venue: a bill
// loaded from a number, items picked in the pickers with their prompts,
// the order confirmed, and posted lines rushed, returned, transferred and
// listed on the order voucher.

#include <TestSupport.h>
#include "ConsumptionFixture.h"

#include <consumption/DlgLrbh.h>
#include <consumption/DlgSelEmploye.h>
#include <consumption/DlgSrxs.h>
#include <consumption/DlgXfdjlrthsl.h>
#include <consumption/DlgXftskw.h>
#include <consumption/DlgXiaofeidengji.h>
#include <consumption/ItemPickers.h>

#include <common/ControlLibrary.h>

#include <platform/ModalRunner.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

using namespace consumptiontest;

// Drives the consumption entry dialog through its own handlers against a fresh SQLite venue, with
// bills open on numbers 001 and 002 and scripted answers for the prompts. A test opens the dialog
// on a number, picks items into the order list, confirms, and then compares database rows,
// recorded message boxes or the printed text. Confirming empties the dialog back to its entry
// state, so a test that works on posted lines has to call OnOpenBill and wait for the reads again.
// List handlers act on the row marked last, which is why SetSelectionMark comes before them.
class ConsumptionEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desk.Make(Engine::SQLite));
        m_bill = m_desk.CheckIn({QStringLiteral("001")});
        m_other = m_desk.CheckIn({QStringLiteral("002")});
        // The answers for a service line. In the posted foot massage they come back as strjsbh 01,
        // njsIndex 1 and nDz 1, while the other lines keep an empty number and zeros.
        m_modal.On<CDlgSelEmploye>([](CDlgSelEmploye& dlg) {
            dlg.m_strTechNo = QStringLiteral("01");
            dlg.m_nTechId = 1;
            dlg.m_nCallKind = 1;
            return IDOK;
        });
        // The draught beer's prompt: its posted row carries S01 in strxsbh and 2.00 in fxstcje,
        // where the other lines have an empty number and 0.00.
        m_modal.On<CDlgSrxs>([](CDlgSrxs& dlg) {
            dlg.m_strSalesNo = QStringLiteral("S01");
            return IDOK;
        });
        // Two tastes, so that the tests can check both their order and how the list joins them.
        m_modal.On<CDlgXftskw>([](CDlgXftskw& dlg) {
            dlg.m_arTastes = {QStringLiteral("少辣"), QStringLiteral("不要葱")};
            return IDOK;
        });
    }

    // Returns the dialog with its reads finished. The number has to be set before OnInitDialog,
    // which starts loading the bill from it; an empty number leaves the dialog unloaded and raises
    // no box.
    std::unique_ptr<CDlgXiaofeidengji> Open(const QString& number)
    {
        auto dlg = std::make_unique<CDlgXiaofeidengji>();
        dlg->m_strNumber = number;
        dlg->OnInitDialog();
        testsupport::AwaitOpeningReads(*dlg);
        // As the desk sees it once open: its pickers and departments read.
        testsupport::AwaitOpeningReads(dlg);
        return dlg;
    }

    // The quantity is typed first because the pick takes it from box 1033 at that moment. It is
    // set again for each pick, so an earlier quantity cannot carry over into the next line.
    void Pick(CDlgXiaofeidengji& dlg, int item, const QString& quantity = QStringLiteral("1"))
    {
        dlg.findChild<QLineEdit*>(QStringLiteral("1033"))->setText(quantity);
        dlg.OnItemPicked(item);
    }

    // Orders green tea x2, fried rice (with tastes), a foot massage and a draught beer.
    void PostFourKinds(CDlgXiaofeidengji& dlg)
    {
        Pick(dlg, kGreenTea, QStringLiteral("2"));
        Pick(dlg, kFriedRice);
        // Row 1 is the fried rice, the second pick. Its tastes have to be chosen before the
        // confirmation, which takes the order off the list.
        dlg.OrderList()->SetSelectionMark(1);
        dlg.OnTaste();
        Pick(dlg, kFootMassage);
        Pick(dlg, kDraughtBeer);
        dlg.OnConfirm();
    }

    // Declared first and so destroyed last: the box and prompt scripts below are gone before the
    // venue is taken down. A test's own dialogs go before all of them.
    ConsumptionInstallation m_desk;
    platform::MessageBoxScript m_boxes;
    platform::ModalScript m_modal;
    QString m_bill;
    QString m_other;
};

TEST_F(ConsumptionEntryTest, LinesOfEveryKindPostWithTheirKitchenRowsAndStockMoves)
{
    auto dlg = Open(QStringLiteral("001"));
    ASSERT_TRUE(dlg->Loaded());
    EXPECT_EQ(dlg->RowCount(), 0);
    PostFourKinds(*dlg);
    // The streamed text is only evaluated when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().toStdString();
    EXPECT_FALSE(dlg->Loaded()) << "a confirmed order returns to the entry state";

    // Sorted by line id, the rows come in the order of the picks. Unit price and quantity stay
    // apart: two green teas are 6.00 and 2.00, not 12.00.
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select strbhname,strkdh,nxfxmIndex,strxfxmname,njsIndex,strjsbh,fjg,fsm,nzs,"
                                         "strdlzh,strbmmc,strxsbh,fxstcje,nDz,dtjlsj from tbl_jz_bkxfb order by nxfjlsy")),
              QStringList({"001|" + m_bill + "|4|绿茶|0||6.00|2.00|0|admin|客房部||0.00|0|2026-05-01 14:00:00",
                           "001|" + m_bill + "|9|炒饭|0||28.00|1.00|0|admin|客房部||0.00|0|2026-05-01 14:00:00",
                           "001|" + m_bill + "|6|足疗|1|01|98.00|1.00|0|admin|客房部||0.00|1|2026-05-01 14:00:00",
                           "001|" + m_bill + "|12|扎啤|0||15.00|1.00|0|admin|客房部|S01|2.00|0|2026-05-01 14:00:00"}));

    // One job for the order; a dispatch row for each line with a printer, the tastes of the rice.
    const QString key = m_desk.Text(QStringLiteral("select strcpdyh from tbl_print_dyxh"));
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select strkdh,strbhname,strbz,nzt,strdlzh from tbl_print_dyxh")),
              QStringList({m_bill + "|001||0|admin"}));
    // Joined by line id, so each dispatch row is compared with the line it was made for. Rice goes
    // to printer 1 and beer to printer 2, both under the one job key; tea and massage have no row.
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select d.strxfxmname,d.fsm,d.ndyjbh,d.nscjl,d.strcpdyh,d.strkdh,b.strxfxmname "
                                         "from tbl_dy_dydl d, tbl_jz_bkxfb b where b.nxfjlsy=d.nxfjlsy "
                                         "order by d.ndydlsy")),
              QStringList({"炒饭|1.00|1|0|" + key + "|" + m_bill + "|炒饭", "扎啤|1.00|2|0|" + key + "|" + m_bill + "|扎啤"}));
    // Tastes hang on the line's id, not on the dispatch row, and keep the order in which they were
    // chosen.
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select k.strxfkw from tbl_dy_ddkwb k, tbl_jz_bkxfb b where b.nxfjlsy=k.nxfjlsy "
                                         "and b.nxfxmIndex=9 order by k.nddkwsy")),
              QStringList({"少辣", "不要葱"}));

    // Stock items: one standard and one stock-out row each, stock lowered;
    // the rice: one standard row per ingredient, no stock changed.
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select nxfxmIndex,strxfxmname,nczlx,nczlxi,fsl,fsysl,nUserid,strdlzh "
                                         "from tbl_kc_bdb order by nkcbdIndex")),
              QStringList({"4|绿茶|定额出库|2|2.00|0.00|1|admin", "4|绿茶|商品出库|1|2.00|58.00|1|admin",
                           "10|大米|定额出库|2|0.25|0.00|1|admin", "11|鸡蛋|定额出库|2|2.00|0.00|1|admin",
                           "12|扎啤|定额出库|2|1.00|0.00|1|admin", "12|扎啤|商品出库|1|1.00|49.00|1|admin"}));
    // Tea falls from 60 to 58 and beer from 50 to 49. Items 10 and 11 stay at 100 and 200,
    // although the rice booked 0.25 and 2 of them above.
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select nxfxmIndex,fkcsl from tbl_base_xfxm where nxfxmIndex in (4,10,11,12) "
                                         "order by nxfxmIndex")),
              QStringList({"4|58.00", "10|100.00", "11|200.00", "12|49.00"}));
    // A service line names its technician only: the queue is not touched.
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_js_jssz")), 0);

    // Loading again lists this number's lines with their tastes and operators.
    dlg->OnOpenBill();
    testsupport::AwaitOpeningReads(*dlg);
    ASSERT_EQ(dlg->RowCount(), 4);
    // The list joins the tastes without a separator, though they are stored as two rows.
    EXPECT_EQ(dlg->OrderList()->GetItemText(1, 8), QStringLiteral("少辣不要葱"));
    EXPECT_EQ(dlg->OrderList()->GetItemText(1, 3), QStringLiteral("2026-05-01 14:00:00"));
    EXPECT_EQ(dlg->OrderList()->GetItemText(2, 9), QStringLiteral("01"));
    EXPECT_TRUE(dlg->ItemAt(0)->IsPosted());
}

// Opened on a number at its size, the entry starts in 商品简拼, where the
// cashier types an item's initials, and every picker's tab is whole; opened
// without one, it starts in the number.
TEST_F(ConsumptionEntryTest, StartsInTheInitialsWithEveryPickerTabWhole)
{
    for (const QString& number : {QStringLiteral("001"), QString()}) {
        SCOPED_TRACE(number.toStdString());
        CDlgXiaofeidengji dlg;
        dlg.m_strNumber = number;
        // Shown for real, unlike in Open: the size, the starting focus and the layout of the tabs
        // are only worth checking once the window is exposed.
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        testsupport::AwaitOpeningReads(dlg);
        EXPECT_EQ(dlg.size(), QSize(1000, 520));
        // The dialog's own focus child, which is known even when the desktop has not made this
        // window the active one.
        const QWidget* focus = dlg.focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->objectName(), number.isEmpty() ? QStringLiteral("1030") : QStringLiteral("1035"));

        auto* tabs = dlg.findChild<QTabWidget*>(QStringLiteral("1027"));
        ASSERT_TRUE(tabs);
        EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("消费项目(清单)"));
        const QTabBar* bar = tabs->tabBar();
        ASSERT_EQ(bar->count(), 3);
        for (int tab = 0; tab < bar->count(); ++tab) {
            // A tab scrolled out of the bar would fail this check; one too narrow for its caption
            // would fail the next.
            EXPECT_TRUE(bar->rect().contains(bar->tabRect(tab))) << bar->tabText(tab).toStdString();
            EXPECT_GE(bar->tabRect(tab).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(tab)));
        }
        dlg.reject();
    }
}

TEST_F(ConsumptionEntryTest, AQuantityThatIsNoPositiveAmountIsRefusedAndPicksNothing)
{
    auto dlg = Open(QStringLiteral("001"));
    for (const char* quantity : {"0", "-1", "abc"}) {
        // Emptied each round, so that the one box counted belongs to this quantity.
        m_boxes.Clear();
        Pick(*dlg, kGreenTea, QString::fromLatin1(quantity));
        EXPECT_EQ(m_boxes.Boxes().size(), 1u) << quantity;
    }
    EXPECT_EQ(dlg->RowCount(), 0);
}

TEST_F(ConsumptionEntryTest, CancelledPromptsDropThePickAndANumberOfNoBillIsRefused)
{
    // This script has no handlers and takes over from the fixture's, so the prompts for the
    // massage and the beer come back cancelled.
    platform::ModalScript cancelling;
    auto dlg = Open(QStringLiteral("001"));
    Pick(*dlg, kFootMassage);
    Pick(*dlg, kDraughtBeer);
    EXPECT_EQ(dlg->RowCount(), 0);

    // SetUp checks in 001 and 002 only, so 003 has no bill. The single box expected below also
    // shows that the cancelled picks said nothing.
    auto vacant = Open(QStringLiteral("003"));
    EXPECT_FALSE(vacant->Loaded());
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("该编号已经结帐")});
    Pick(*vacant, kGreenTea);
    EXPECT_EQ(vacant->RowCount(), 0) << "a pick without a bill is ignored";
}

TEST_F(ConsumptionEntryTest, QuantityZeroRemovesANewLineAndPostedLinesKeepTheirs)
{
    auto dlg = Open(QStringLiteral("001"));
    Pick(*dlg, kGreenTea);
    Pick(*dlg, kFruitPlate);
    // The prompt has to open with the line's present quantity, 1, before the script answers 0.
    m_modal.On<CDlgXfdjlrthsl>([](CDlgXfdjlrthsl& prompt) {
        EXPECT_DOUBLE_EQ(prompt.m_fInitial, 1.0);
        prompt.m_fQuantity = 0.0;
        return IDOK;
    });
    dlg->OrderList()->SetSelectionMark(0);
    dlg->OnChangeQuantity();
    ASSERT_EQ(dlg->RowCount(), 1);
    EXPECT_EQ(dlg->ItemAt(0)->m_strName, QStringLiteral("果盘"));
    dlg->OnConfirm();
    dlg->OnOpenBill();
    testsupport::AwaitOpeningReads(*dlg);
    // After the reload the fruit plate is row 0 and posted, so the change is refused with a box.
    // That it is the only box shows that removing the tea raised none.
    dlg->OrderList()->SetSelectionMark(0);
    dlg->OnChangeQuantity();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("已经保存的项目不能修改数量")});
}

TEST_F(ConsumptionEntryTest, ReturnPutsStockBackReversesTheRecipeAndTellsTheKitchen)
{
    auto dlg = Open(QStringLiteral("001"));
    PostFourKinds(*dlg);
    dlg->OnOpenBill();
    testsupport::AwaitOpeningReads(*dlg);
    // Clears the movements booked by the posting, so the rows read below come from the returns
    // alone.
    m_desk.Run(QStringLiteral("delete from tbl_kc_bdb"));
    // Read while the order's job is the only one; the return of the rice adds a second.
    const QString orderKey = m_desk.Text(QStringLiteral("select strcpdyh from tbl_print_dyxh"));

    // A returned line leaves the list at once and the rest move up, so row 0 is marked twice for
    // two different lines.
    dlg->OrderList()->SetSelectionMark(0); // 绿茶 x2
    dlg->OnReturn();
    dlg->OrderList()->SetSelectionMark(0); // now 炒饭
    dlg->OnReturn();
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->RowCount(), 2);

    EXPECT_EQ(m_desk.Rows(QStringLiteral("select strbhname,strkdh,nxfxmIndex,strxfxmname,fjg,fsm,strdlzh,dtjlsj "
                                         "from tbl_jz_xfthlb order by nxfjlsy")),
              QStringList({"001|" + m_bill + "|4|绿茶|6.00|2.00|admin|2026-05-01 14:00:00",
                           "001|" + m_bill + "|9|炒饭|28.00|1.00|admin|2026-05-01 14:00:00"}));
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb where nxfxmIndex in (4,9)")), 0);
    // The tea reverses its standard row and gets a 退货 row showing the stock after it, 58 + 2 = 60.
    // The rice only reverses its ingredients, -0.25 and -2, as no stock was taken for them.
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select nxfxmIndex,nczlx,nczlxi,fsl,fsysl from tbl_kc_bdb order by nkcbdIndex")),
              QStringList({"4|定额出库|2|-2.00|0.00", "4|退货|1|-2.00|60.00", "10|定额出库|2|-0.25|0.00",
                           "11|定额出库|2|-2.00|0.00"}));
    EXPECT_DOUBLE_EQ(m_desk.Value(QStringLiteral("select fkcsl from tbl_base_xfxm where nxfxmIndex=4")), 60.0);
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select strsj from tbl_system_logm where strsj like ? order by nrzsy"),
                          {QStringLiteral("删除消费%")}),
              QStringList({"删除消费绿茶", "删除消费炒饭"}));
    // The rice had gone to the kitchen: its dispatch row belongs to a return job now.
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select nzt from tbl_print_dyxh order by nxcpdysy")), QStringList({"0", "3"}));
    const QString returnKey = m_desk.Text(QStringLiteral("select strcpdyh from tbl_print_dyxh where nzt=3"));
    // The rice's dispatch row is moved to the return job rather than copied; the beer, not
    // returned, keeps the order's key.
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select strxfxmname,strcpdyh from tbl_dy_dydl order by ndydlsy")),
              QStringList({"炒饭|" + returnKey, "扎啤|" + orderKey}));
}

TEST_F(ConsumptionEntryTest, ANewLineLeavesTheListOnReturnAndARoomChargeStays)
{
    // Written straight into the table before the dialog opens, so it loads as row 0 and the fruit
    // plate picked afterwards becomes row 1.
    m_desk.Run(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh,strbhname,strkdh,nbhIndex,nxfxmIndex,strxfxmname,njsIndex,"
                              "strjsbh,fjg,fsm,dtjlsj,nzs,nzhindex,strdlzh,strbz,nxtlbIndex) "
                              "values (0,'001',?,0,0,'房费',0,'',68,1,?,0,1,'admin','',2)"),
               {m_bill, kNow});
    auto dlg = Open(QStringLiteral("001"));
    Pick(*dlg, kFruitPlate);
    dlg->OrderList()->SetSelectionMark(0);
    dlg->OnReturn();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("该项目为自动生成，不能退单。")});
    dlg->OrderList()->SetSelectionMark(1);
    dlg->OnReturn();
    EXPECT_EQ(dlg->RowCount(), 1);
    // The fruit plate was never posted, so taking it off leaves neither a return row nor a log
    // entry.
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_xfthlb")), 0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj like '删除消费%'")), 0);
}

TEST_F(ConsumptionEntryTest, TransferMovesTheLineWithItsDispatchAndTastes)
{
    auto dlg = Open(QStringLiteral("001"));
    Pick(*dlg, kFriedRice);
    dlg->OrderList()->SetSelectionMark(0);
    dlg->OnTaste();
    dlg->OnConfirm();
    dlg->OnOpenBill();
    testsupport::AwaitOpeningReads(*dlg);
    // Kept now because the line leaves this list with the transfer. The id stays the same on the
    // other bill, so the checks below find the line and its dispatch row by it.
    const int line = dlg->ItemAt(0)->m_nLineId;

    m_modal.On<CDlgLrbh>([](CDlgLrbh& prompt) {
        prompt.m_strNumber = QStringLiteral("002");
        return IDOK;
    });
    dlg->OrderList()->SetSelectionMark(0);
    dlg->OnTransfer();
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->RowCount(), 0);
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select strbhname,strkdh,strbz from tbl_jz_bkxfb where nxfjlsy=?"), {line}),
              QStringList({"002|" + m_other + "|转单"}));
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select strbhname,strkdh from tbl_dy_dydl where nxfjlsy=?"), {line}),
              QStringList({"002|" + m_other}));

    auto target = Open(QStringLiteral("002"));
    ASSERT_EQ(target->RowCount(), 1);
    EXPECT_EQ(target->ItemAt(0)->m_arTastes, QStringList({"少辣", "不要葱"}));

    // A new line cannot be transferred.
    Pick(*target, kFruitPlate);
    target->OrderList()->SetSelectionMark(1);
    target->OnTransfer();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("该项目还没有入账，不能转单")});
}

TEST_F(ConsumptionEntryTest, RushQueuesAJobForThePostedLineOnly)
{
    auto dlg = Open(QStringLiteral("001"));
    Pick(*dlg, kFriedRice);
    dlg->OnConfirm();
    dlg->OnOpenBill();
    testsupport::AwaitOpeningReads(*dlg);
    // A second rice, left unposted as row 1 beside the posted one in row 0.
    Pick(*dlg, kFriedRice);
    dlg->findChild<QLineEdit*>(QStringLiteral("1076"))->setText(QStringLiteral("快点"));

    dlg->OrderList()->SetSelectionMark(1);
    dlg->OnRush(); // not posted: nothing
    dlg->OrderList()->SetSelectionMark(0);
    dlg->OnRush();
    EXPECT_TRUE(m_boxes.Boxes().empty());
    // Exactly two jobs: the order's own and one rush with the typed note. A rush of the unposted
    // row would have added a third.
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select nzt,strbz from tbl_print_dyxh order by nxcpdysy")),
              QStringList({"0|", "2|快点"}));
    // The rush takes over the existing dispatch row, which now carries the rush job's key instead
    // of the order's.
    EXPECT_EQ(m_desk.Text(QStringLiteral("select strcpdyh from tbl_dy_dydl")),
              m_desk.Text(QStringLiteral("select strcpdyh from tbl_print_dyxh where nzt=2")));
}

TEST_F(ConsumptionEntryTest, TheVoucherListsEveryRowPostedOrNot)
{
    auto dlg = Open(QStringLiteral("001"));
    Pick(*dlg, kGreenTea, QStringLiteral("2"));
    dlg->OnConfirm();
    dlg->OnOpenBill();
    testsupport::AwaitOpeningReads(*dlg);
    Pick(*dlg, kFruitPlate);
    dlg->OnPrintVoucher();
    EXPECT_TRUE(m_boxes.Boxes().empty());
    const QString printed = m_desk.Printed();
    EXPECT_TRUE(printed.contains(QStringLiteral("客人点菜凭证\n编号:001\n账单号:") + m_bill)) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("项目        小计  单价  数量\n"))) << printed.toStdString();
    // Columns are 12, 6 and 6 wide, a Chinese character counting as two: 绿茶 takes 4 and gets 8
    // spaces. The subtotal is 2 x 6.00.
    EXPECT_TRUE(printed.contains(QStringLiteral("绿茶        12.00 6.00  2.00\n"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("果盘        38.00 38.00 1.00\n"))) << printed.toStdString();
    // The total covers posted and unposted rows alike: 12.00 for the tea and 38.00 for the fruit
    // plate.
    EXPECT_TRUE(printed.contains(QStringLiteral("合计：50.00"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("打印时间:2026-05-01 14:00:00"))) << printed.toStdString();
}

TEST_F(ConsumptionEntryTest, EnterLoadsNothingAndTheKeysReachTheirHandlersOnlyWhenEnabled)
{
    auto dlg = Open(QString());
    EXPECT_FALSE(dlg->Loaded());
    EXPECT_TRUE(m_boxes.Boxes().empty());
    // Called directly, past the button, so the handler itself has to do nothing while no bill is
    // loaded.
    dlg->OnConfirm(); // disabled in the entry state
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")), 0);
    dlg->findChild<QLineEdit*>(QStringLiteral("1030"))->setText(QStringLiteral("001"));
    dlg->OnOpenBill();
    testsupport::AwaitOpeningReads(*dlg);
    EXPECT_TRUE(dlg->Loaded());
    EXPECT_EQ(dlg->findChild<QLineEdit*>(QStringLiteral("1224"))->text(), QStringLiteral("2"));
    dlg->OnAbandon();
    EXPECT_FALSE(dlg->Loaded());
}

} // namespace
