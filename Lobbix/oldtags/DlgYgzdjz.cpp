/*
 * Lists the bills whose state is on account and hands the chosen one to the earlier checkout. The
 * first showing triggers OnInitDialog, which calls FillList; OnSettle runs the checkout and then
 * calls FillList again, so the list is read anew after each run. The bill id travels in the hidden
 * first column, from the query to the checkout.
 */
#include "DlgYgzdjz.h"

#include "DlgGukejiezhang.h"

#include <common/AppContext.h>
#include <common/Codes.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/OpeningReadControls.h>

#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

CDlgYgzdjz::CDlgYgzdjz(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("140"));
    setWindowTitle(QStringLiteral("已挂帐单结账"));
    m_list = platform::NumberedList(this, 1044,
                                    {{QStringLiteral("账单标志"), 0},
                                     {QStringLiteral("开单日期"), 160},
                                     {QStringLiteral("备注"), 240}});
    // Hidden, yet needed: OnSettle takes the bill id from this column.
    m_list->setColumnHidden(0, true);
    QPushButton* settle = platform::NumberedButton(this, 1007, QStringLiteral("结账"));
    connect(settle, &QPushButton::clicked, this, &CDlgYgzdjz::OnSettle);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { reject(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(settle, 0, Qt::AlignRight);
    resize(460, 360);
}

void CDlgYgzdjz::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt can deliver a show event more than once for a window; the flag keeps a later one from
    // reading the list again.
    if (!m_initialised)
        OnInitDialog();
}

void CDlgYgzdjz::OnOK()
{
}

void CDlgYgzdjz::OnInitDialog()
{
    m_initialised = true;
    FillList();
}

void CDlgYgzdjz::FillList()
{
    m_list->clear();
    // The reader runs off the window's thread, so it captures nothing of the dialog and works
    // through db and rows alone. Touching m_list inside it would break Qt's rule that widgets
    // belong to the window's thread.
    platform::FillListWhenRead(
        m_list, std::make_shared<varnik::OpeningResult>(&g_mainGlobal, [](CADODatabase& db, varnik::ResultRows& rows) {
            CADORecordset rs(&db);
            varnik::OpenOrFail(rs,
                               QStringLiteral("SELECT strKaiDanID,dtKaiDanTime,strBeiZhu FROM tbl_Guest_KaiDan_Record "
                                              "WHERE nJieZhangState=? order by strKaiDanID"),
                               {lobbix::Value(lobbix::TagBillState::OnAccount)});
            // Each row goes to the top, so the list shows the reverse of the order read.
            std::vector<platform::TextRow> read;
            for (; !rs.IsEOF(); rs.MoveNext())
                read.push_back({{rs.FieldString(0), rs.FieldODT(1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                 rs.FieldString(2)},
                                0});
            // Bills read as A, B, C are added as C, B, A, which puts the highest id first.
            for (auto row = read.rbegin(); row != read.rend(); ++row)
                rows.Add(std::move(*row));
        }));
}

void CDlgYgzdjz::OnSettle()
{
    QTreeWidgetItem* item = m_list->currentItem();
    // The row of a failed read is no bill.
    if (!item || platform::ListReadFailed(m_list)) {
        MessageBox(this, QStringLiteral("请选择帐单"), QStringLiteral("提示"), MB_OK);
        return;
    }
    {
        CDlgGukejiezhang checkout;
        checkout.m_strBillId = item->text(0);
        RunModal(checkout);
    }
    // Read again however the checkout ended. The refill deletes the old rows, so item must not be
    // used after this call.
    FillList();
}
