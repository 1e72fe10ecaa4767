/*
 * Turns the shared report page into a list of member balances filtered by grade. The constructor
 * adds the grade combo and hides the period and print controls the base class has built. RowPages
 * then supplies a maker of MemberBalancePages in place of a single read of all rows.
 */
#include <customers/DlgDybbHyye.h>

#include <customers/MemberFilters.h>
#include <customers/MemberReports.h>

#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>

using namespace reports;
using namespace customers;

namespace {

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 146;
    spec.columns = {{QStringLiteral("姓名"), 200}, {QStringLiteral("卡号"), 100}, {QStringLiteral("余额"), 100},
                    {QStringLiteral("积分"), 140}, {QStringLiteral("电话"), 120}, {QStringLiteral("级别"), 120}};
    spec.exportTitle = QStringLiteral("'会员信息表");
    spec.exportPeriodLine = false;
    spec.exportHeaders = {QStringLiteral("姓名"), QStringLiteral("卡号"), QStringLiteral("余额"),
                          QStringLiteral("积分"), QStringLiteral("电话"), QStringLiteral("级别")};
    spec.textColumns = {1, 4};
    spec.prints = false;
    return spec;
}

} // namespace

CDlgDybbHyye::CDlgDybbHyye(const CustomerContext& context, QWidget* parent)
    : CReportPage(context.report, PageSpec(), parent)
    , m_customers(context)
{
    m_cmbGrade = GradeFilter(this, FilterRow(), m_customers.memberGlobal);
    // The balances are those of the moment of 查询: no period, no printing.
    BeginPicker()->hide();
    EndPicker()->hide();
    // The two captions are found by their text, so this has to match the wording the base page
    // gives them.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->text() == QStringLiteral("开始") || label->text() == QStringLiteral("结束"))
            label->hide();
    m_btnPrint->hide();
}

reports::RowPagesMaker CDlgDybbHyye::RowPages()
{
    if (!m_customers.MemberDb())
        return {};
    // The grade is read from the combo here and captured as a value; the maker itself touches no
    // widget.
    return [grade = SelectedGrade(m_cmbGrade)](CADODatabase& db) {
        return std::make_unique<MemberBalancePages>(db, grade);
    };
}
