/*
 * Sets up a payment-record page whose rows are read page by page, and lets one account delete a
 * record from the list. The constructor adds the login and venue-kind filters, UpdateData moves
 * the login text between the edit and its member, and RowPages copies the current filter values
 * into a closure that later builds the paged reader. The menu and the delete both work on the
 * list's current row, and each checks the account and the row's key for itself. A delete ends in a
 * new query, so the rows on screen come from the database again.
 */
#include <reports/DlgDybbSycx.h>

#include <reports/ReportFilters.h>
#include <reports/SalesQueries.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>

#include <platform/Reporting.h>
#include <platform/RowList.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

using namespace reports;

namespace {

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 142;
    spec.period = DefaultPeriod::PreviousBusinessDay;
    // The column order matters beyond the display: OnDeletePayment reads cells 0 to 8 by position
    // for its log text.
    spec.columns = {{QStringLiteral("收款时间"), 140}, {QStringLiteral("收银员"), 100}, {QStringLiteral("金额"), 100},
                    {QStringLiteral("现金"), 80},      {QStringLiteral("代金券"), 80},  {QStringLiteral("信用卡"), 80},
                    {QStringLiteral("会员卡"), 80},    {QStringLiteral("预授权"), 80},  {QStringLiteral("预授权完成"), 80},
                    {QStringLiteral("系统"), 80}};
    spec.exportTitle = QStringLiteral("'收银查询");
    spec.exportPeriodLine = false;
    spec.exportHeaders = {QStringLiteral("收款时间"), QStringLiteral("收银员"),     QStringLiteral("收款金额"),
                          QStringLiteral("现金"),     QStringLiteral("代金券"),     QStringLiteral("信用卡"),
                          QStringLiteral("会员卡"),   QStringLiteral("预授权"),     QStringLiteral("预售权完成"),
                          QStringLiteral("系统")};
    spec.textColumns = {0, 1};
    spec.printTitle = QStringLiteral("收银查询表");
    spec.reserve = 840;
    spec.layoutNo = 1;
    // The width shares add up to 1: 0.2 + 0.12 + 7 × 0.08 + 0.12.
    spec.layoutColumns = {{QStringLiteral("收款时间"), 0.2f}, {QStringLiteral("收银员"), 0.12f},
                          {QStringLiteral("金额"), 0.08f},     {QStringLiteral("现金"), 0.08f},
                          {QStringLiteral("代金券"), 0.08f},   {QStringLiteral("信用卡"), 0.08f},
                          {QStringLiteral("会员卡"), 0.08f},   {QStringLiteral("预授权"), 0.08f},
                          {QStringLiteral("预授权完成"), 0.08f}, {QStringLiteral("系统"), 0.12f}};
    return spec;
}

constexpr int kAdministrator = 1;

} // namespace

CDlgDybbSycx::CDlgDybbSycx(const ReportContext& context, QWidget* parent)
    : CReportPage(context, PageSpec(), parent)
{
    m_editLogin = platform::NumberedEdit(this, 1001);
    platform::LimitGbkBytes(m_editLogin, 50);
    FilterRow()->addWidget(new QLabel(QStringLiteral("登录编号"), this));
    FilterRow()->addWidget(m_editLogin);
    m_cmbSystem = SystemCombo(this, FilterRow(), MainGlobal());
    // Without this policy the list never emits customContextMenuRequested, and the slot connected
    // below would not run.
    m_List->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_List, &QWidget::customContextMenuRequested, this, &CDlgDybbSycx::OnContextMenu);
}

void CDlgDybbSycx::UpdateData(bool save)
{
    CReportPage::UpdateData(save);
    // There is no text to exchange until the constructor has made the edit.
    if (!m_editLogin)
        return;
    if (save)
        m_strLogin = m_editLogin->text();
    else
        m_editLogin->setText(m_strLogin);
}

RowPagesMaker CDlgDybbSycx::RowPages()
{
    // The filters are captured by value, so the reader built later uses the choices of this moment
    // and touches no widget.
    return [begin = m_dtBegin, end = m_dtEnd, login = m_strLogin,
            kind = SelectedData(m_cmbSystem, 0)](CADODatabase& db) -> std::unique_ptr<ReportRowPages> {
        return std::make_unique<CashierRecordPages>(db, begin, end, login, kind);
    };
}

int CDlgDybbSycx::SelectionMark() const
{
    return m_List->CurrentRow();
}

void CDlgDybbSycx::OnContextMenu(const QPoint& position)
{
    const int row = SelectionMark();
    // The order of the tests counts: the row is checked before its key is asked for, and
    // MainGlobal() before it is dereferenced. A key of 0 or less marks a row that is no record.
    if (row < 0 || !MainGlobal() || MainGlobal()->m_nzhindex != kAdministrator || RowKey(row) <= 0)
        return;
    QMenu menu(this);
    menu.setTitle(QStringLiteral("删除收银记录"));
    QAction* remove = menu.addAction(QStringLiteral("删除"));
    remove->setObjectName(QStringLiteral("32772"));
    // exec returns null when the menu is dismissed, which never equals the action.
    if (menu.exec(m_List->viewport()->mapToGlobal(position)) == remove)
        OnDeletePayment();
}

void CDlgDybbSycx::OnDeletePayment()
{
    const int row = SelectionMark();
    // Checked again because this slot is public and can be reached without the menu.
    if (row < 0 || !MainGlobal() || MainGlobal()->m_nzhindex != kAdministrator || RowKey(row) <= 0)
        return;
    const qint64 key = RowKey(row);
    // Copied before the delete, while the row still shows the record. In the log text Qt reads two
    // digits after a percent sign, so the key fills %1 and leaves %10 alone; the nine cells go in
    // with one call, so a percent sign inside a cell is not taken for a placeholder.
    const QStringList cells = m_List->Texts(row);
    // What the record held, so the log shows what was taken out.
    const QString logText = QStringLiteral("删除收银记录%1:收款时间%2,收银员%3,金额%4,现金%5,代金券%6,信用卡%7,"
                                           "会员卡%8,预授权%9,预授权完成%10")
                                .arg(key)
                                .arg(cells.value(0), cells.value(1), cells.value(2), cells.value(3), cells.value(4),
                                     cells.value(5), cells.value(6), cells.value(7), cells.value(8));
    CADODatabase* db = MainGlobal()->GetConnection();
    try {
        db->RunInTransaction([&] {
            CADORecordset rs(db);
            long affected = 0;
            rs.Execute(QStringLiteral("delete from tbl_jz_skjl where nskjlsy=?"), {key}, &affected);
            // No row is affected when the record is already gone; then no log entry is written,
            // but the list is still queried again.
            if (affected > 0)
                MainGlobal()->WriteSystemLog(logText);
        });
    } catch (const CAdoError& error) {
        platform::ReportError(error.Description());
        return;
    }
    // The subtotals and the total follow the delete.
    Requery();
}
