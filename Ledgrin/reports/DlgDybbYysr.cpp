/*
 * Lists bills in pages read from the database and lets the selected one be opened in detail or
 * deleted. PageSpec describes the list, the export and the print layout to the base page; the
 * constructor adds two filters, whose values RowPages copies into the maker of the rows. The
 * double click, the menu and the delete all start from SelectionMark and pass its row through
 * IsBillRow before they read a bill number from column 0. A delete that did not fail ends in a new
 * query, so the list is never patched by hand.
 */
#include <reports/DlgDybbYysr.h>

#include <reports/DlgDybbZdmx.h>
#include <reports/ReportFilters.h>
#include <reports/RevenueQueries.h>

#include <Varnik/Global.h>

#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/RowList.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

using namespace reports;

namespace {

// Compared with m_nzhindex both before the menu is shown and again before a bill is deleted.
constexpr int kAdministrator = 1;

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 143;
    spec.period = DefaultPeriod::PreviousBusinessDay;
    spec.columns = {{QStringLiteral("账单号"), 200},   {QStringLiteral("开单时间"), 140}, {QStringLiteral("结账时间"), 140},
                    {QStringLiteral("编号"), 140},     {QStringLiteral("折扣"), 100},     {QStringLiteral("付款金额"), 100},
                    {QStringLiteral("销售折让"), 100}, {QStringLiteral("现金"), 100},     {QStringLiteral("代金券"), 100},
                    {QStringLiteral("会员卡"), 100},   {QStringLiteral("银行卡"), 100},   {QStringLiteral("预授权"), 100},
                    {QStringLiteral("预授权完成"), 100}, {QStringLiteral("账号"), 100},   {QStringLiteral("账单状态"), 100},
                    {QStringLiteral("系统"), 100},     {QStringLiteral("押金"), 100},     {QStringLiteral("结账金额"), 100},
                    {QStringLiteral("备注"), 200}};
    spec.exportTitle = QStringLiteral("'账单查询");
    spec.exportPeriodLine = false;
    // Same order as spec.columns, 19 entries in each, so a column added or moved there needs the
    // same change here.
    spec.exportHeaders = {QStringLiteral("账单号"),   QStringLiteral("开单时间"), QStringLiteral("结账时间"),
                          QStringLiteral("编号"),     QStringLiteral("折扣"),     QStringLiteral("付款金额"),
                          QStringLiteral("销售折让"), QStringLiteral("现金"),     QStringLiteral("代金券"),
                          QStringLiteral("会员卡"),   QStringLiteral("银行卡"),   QStringLiteral("预授权"),
                          QStringLiteral("预售权完成"), QStringLiteral("账号"),   QStringLiteral("状态"),
                          QStringLiteral("系统"),     QStringLiteral("押金"),     QStringLiteral("结账金额"),
                          QStringLiteral("备注")};
    // Zero-based positions in the column list: 0 is 账单号, 1 and 2 the two times, 3 编号 and 13 账号.
    spec.textColumns = {0, 1, 2, 3, 13};
    spec.printTitle = QStringLiteral("营业收入表");
    spec.layoutNo = 2;
    // Default widths as fractions of the printable width; the 18 add up to 1, and 备注 is the one
    // list column without a place here. A saved layout is applied by position, so a column
    // inserted in the middle would take the stored caption and width of its neighbour.
    spec.layoutColumns = {{QStringLiteral("账单号"), 0.08f},   {QStringLiteral("开单时间"), 0.1f},
                          {QStringLiteral("结账时间"), 0.1f},  {QStringLiteral("编号"), 0.05f},
                          {QStringLiteral("折扣"), 0.04f},     {QStringLiteral("付款金额"), 0.05f},
                          {QStringLiteral("销售折让"), 0.05f}, {QStringLiteral("现金"), 0.05f},
                          {QStringLiteral("代金券"), 0.05f},   {QStringLiteral("会员卡"), 0.05f},
                          {QStringLiteral("银行卡"), 0.05f},   {QStringLiteral("预授权"), 0.05f},
                          {QStringLiteral("预授完成"), 0.05f}, {QStringLiteral("操作人"), 0.04f},
                          {QStringLiteral("账单状态"), 0.04f}, {QStringLiteral("系统"), 0.07f},
                          {QStringLiteral("押金"), 0.04f},     {QStringLiteral("结算"), 0.04f}};
    return spec;
}

} // namespace

CDlgDybbYysr::CDlgDybbYysr(const ReportContext& context, QWidget* parent)
    : CReportPage(context, PageSpec(), parent)
{
    m_cmbSystem = SystemCombo(this, FilterRow(), MainGlobal());
    m_cmbState = platform::NumberedDropList(this, 1009);
    FilterRow()->addWidget(new QLabel(QStringLiteral("状态"), this));
    FilterRow()->addWidget(m_cmbState);
    // 全部 carries -1 because 0 is a state of its own: the loop below adds 0 to 4. RowPages hands
    // the same -1 to SelectedData.
    m_cmbState->addItem(QStringLiteral("全部"), -1);
    for (int state = 0; state <= 4; ++state)
        m_cmbState->addItem(BillStateText(state), state);
    m_cmbState->setCurrentIndex(0);
    // Qt emits customContextMenuRequested only under this policy; without it OnContextMenu would
    // not be called.
    m_List->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_List, &QWidget::customContextMenuRequested, this, &CDlgDybbYysr::OnContextMenu);
    connect(m_List, &platform::RowListView::rowDoubleClicked, this, &CDlgDybbYysr::OnDblclkList);
}

// The period and both selections are copied into the closure when the maker is built. It holds no
// pointer to the page, so running it touches no widget and later changes of the filters do not
// alter a query under way.
RowPagesMaker CDlgDybbYysr::RowPages()
{
    return [begin = m_dtBegin, end = m_dtEnd, kind = SelectedData(m_cmbSystem, 0),
            state = SelectedData(m_cmbState, -1)](CADODatabase& db) -> std::unique_ptr<ReportRowPages> {
        return std::make_unique<RevenueBillPages>(db, begin, end, kind, state);
    };
}

// The row may lie outside the list, for instance when nothing is selected; callers let IsBillRow
// decide before using it.
int CDlgDybbYysr::SelectionMark() const
{
    return m_List->CurrentRow();
}

namespace {

// Whether `row` of `list` is a bill's: not the 汇总 row, wherever it stands,
// nor the row that says the list is incomplete.
bool IsBillRow(const platform::RowListView& list, int row)
{
    return row >= 0 && row < list.RowCount() && !list.IsClosing(row) && !list.Rows()->IsNote(row);
}

} // namespace

void CDlgDybbYysr::OnDblclkList()
{
    const int row = SelectionMark();
    if (!IsBillRow(*m_List, row))
        return;
    CDlgDybbZdmx detail(MainGlobal());
    // Set before the dialog runs, because its first show starts the read for this number.
    detail.m_strBillNo = m_List->Text(row, 0);
    RunModal(detail);
}

// The menu acts on the current row; the position only decides where it opens.
void CDlgDybbYysr::OnContextMenu(const QPoint& position)
{
    const int row = SelectionMark();
    // The 汇总 row is no bill, wherever the rows read so far put it.
    if (!IsBillRow(*m_List, row) || !MainGlobal() || MainGlobal()->m_nzhindex != kAdministrator)
        return;
    QMenu menu(this);
    menu.setTitle(QStringLiteral("删除营业收入"));
    QAction* remove = menu.addAction(QStringLiteral("删除"));
    remove->setObjectName(QStringLiteral("32771"));
    // exec waits for the choice and returns null when the menu is dismissed, which matches no
    // action and deletes nothing.
    if (menu.exec(m_List->viewport()->mapToGlobal(position)) == remove)
        OnDeleteBill();
}

// A public slot can be called without the menu, so row and account are checked here again.
void CDlgDybbYysr::OnDeleteBill()
{
    const int row = SelectionMark();
    if (!IsBillRow(*m_List, row) || !MainGlobal() || MainGlobal()->m_nzhindex != kAdministrator)
        return;
    // Taken before the question, so the bill deleted is the one the box named.
    const QString bill = m_List->Text(row, 0);
    if (::MessageBox(this, QStringLiteral("确定要删除账单%1及其消费明细吗？").arg(bill), QStringLiteral("提示"),
                     MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    if (DeleteBill(*MainGlobal(), bill) == DeleteBillOutcome::Failed)
        return;
    // The 汇总 row follows the delete.
    Requery();
}
