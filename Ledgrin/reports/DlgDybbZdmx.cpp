/*
 * Shows the lines of one bill in a list filled by a background read. The caller sets m_strBillNo
 * first; the first show then calls FillList, unless it was called before.
 */
#include <reports/DlgDybbZdmx.h>

#include <reports/RevenueQueries.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/OpeningReadControls.h>

#include <QKeyEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

CDlgDybbZdmx::CDlgDybbZdmx(CGlobal* mainGlobal, QWidget* parent)
    : QDialog(parent)
    , m_global(mainGlobal)
{
    setObjectName(QStringLiteral("193"));
    setWindowTitle(QStringLiteral("账单明细"));
    resize(670, 614);
    m_List = platform::NumberedList(this, 1113,
                                    {{QStringLiteral("项目"), 120}, {QStringLiteral("价格"), 60},
                                     {QStringLiteral("数目"), 60}, {QStringLiteral("时间"), 140},
                                     {QStringLiteral("牌号"), 120}, {QStringLiteral("账号"), 120}});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_List);
}

void CDlgDybbZdmx::FillList()
{
    // Set ahead of the early return: without a global the list stays empty and later shows do not
    // try again. A direct call still clears the list and reads anew.
    m_filled = true;
    m_List->clear();
    if (!m_global)
        return;
    // The read gets its own copy of the bill number and does not reach into the dialog from the
    // other thread.
    auto read = std::make_shared<varnik::OpeningResult>(
        m_global, [bill = m_strBillNo](CADODatabase& db, varnik::ResultRows& rows) {
            for (reports::ReportRow& row : reports::BillDetail(db, bill))
                rows.Add(std::move(row));
        });
    platform::FillListWhenRead(m_List, std::move(read));
}

void CDlgDybbZdmx::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_filled)
        FillList();
}

void CDlgDybbZdmx::keyPressEvent(QKeyEvent* event)
{
    // Enter does not close the dialog; Esc does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}
