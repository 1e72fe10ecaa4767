/*
 * Lists employees in a table, one row for each id in m_arrYgsyid that the database still finds.
 * The rows are loaded on the first show, so the ids must be set before that.
 */
#include "DlgYgsrxs.h"

#include <pages/LedgrinApp.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/DialogControls.h>

#include <QTreeWidget>
#include <QVBoxLayout>

CDlgYgsrxs::CDlgYgsrxs(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("200"));
    setWindowTitle(QStringLiteral("今日生日"));
    m_list = platform::NumberedList(this, 1131,
                                    {{QStringLiteral("工号"), 80},
                                     {QStringLiteral("姓名"), 120},
                                     {QStringLiteral("电话"), 120},
                                     {QStringLiteral("证件"), 150},
                                     {QStringLiteral("家庭地址"), 260}});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    resize(700, 400);
}

void CDlgYgsrxs::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Showing the dialog again keeps the rows already loaded.
    if (!m_initialised)
        OnInitDialog();
}

void CDlgYgsrxs::OnInitDialog()
{
    m_initialised = true;
    m_list->clear();
    for (int id : m_arrYgsyid) {
        CADORecordset rs(g_mainGlobal.GetConnection());
        // An id whose query fails or finds no employee is left out, and the rest are still listed.
        if (!rs.Open(QStringLiteral("select * from tbl_base_ygxxb where nygsyid=?"), {id}) || rs.IsEOF())
            continue;
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, rs.FieldString(QStringLiteral("stryggh")));
        item->setText(1, rs.FieldString(QStringLiteral("strygxm")));
        item->setText(2, rs.FieldString(QStringLiteral("strlxdh")));
        // This goes under 证件 because the table keeps the identity-card number in strjtdz.
        item->setText(3, rs.FieldString(QStringLiteral("strjtdz")));
        item->setText(4, rs.FieldString(QStringLiteral("strzjhm")));
        // Keeps the employee's id with the row, as no column shows it.
        item->setData(0, Qt::UserRole, id);
    }
}
