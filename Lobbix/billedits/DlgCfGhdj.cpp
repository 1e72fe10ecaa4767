/*
 * Looks up the open bill of a typed number, lists its usage records and lets the operator correct
 * the selected one in a sub-dialog. The bill number member is the dialog's state: while it is
 * empty each edit of the text tries a lookup, and once it is set the number is locked and the list
 * comes to life. Rows carry their record key, which is all a sub-dialog is given. Nothing is
 * written here, so closing neither saves nor undoes a correction.
 */
#include "DlgCfGhdj.h"

#include "BillEditContext.h"
#include "BillEdits.h"
#include "DlgCfghdjset.h"
#include "DlgCfjsset.h"

#include <common/ColumnSizes.h>

#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kKeyRole = Qt::UserRole;
constexpr int kTimingRight = 73; // 修改计时时间

} // namespace

CDlgCfGhdj::CDlgCfGhdj(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("203"));
    setWindowTitle(QStringLiteral("更换登记"));
    m_editNumber = platform::NumberedEdit(this, 1149);
    platform::LimitGbkBytes(m_editNumber, columnsize::kNumberName);
    m_list = platform::NumberedList(this, 1012,
                                    {{QStringLiteral("牌号"), 80},
                                     {QStringLiteral("人数"), 80},
                                     {QStringLiteral("类型"), 80},
                                     {QStringLiteral("开始时间"), 130},
                                     {QStringLiteral("结束时间"), 130}});
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("牌号"), this), 0, 0);
    top->addWidget(m_editNumber, 0, 1);
    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1019, QStringLiteral("设置")}, {1020, QStringLiteral("计时设置")}, {1047, QStringLiteral("打印")},
               {1011, QStringLiteral("保存")}, {2, QStringLiteral("放弃")}});
    m_buttonSet = buttons.Button(1019);
    m_buttonTiming = buttons.Button(1020);
    m_buttonPrint = buttons.Button(1047);
    m_buttonSave = buttons.Button(1011);
    // textEdited, unlike textChanged, is not emitted by setText, so showing a handed-in number in
    // UpdateData starts no lookup.
    connect(m_editNumber, &QLineEdit::textEdited, this, &CDlgCfGhdj::OnChangeNumber);
    connect(m_buttonSet, &QPushButton::clicked, this, &CDlgCfGhdj::OnSet);
    connect(m_buttonTiming, &QPushButton::clicked, this, &CDlgCfGhdj::OnTiming);
    connect(m_buttonPrint, &QPushButton::clicked, this, &CDlgCfGhdj::OnPrint);
    connect(m_buttonSave, &QPushButton::clicked, this, &CDlgCfGhdj::OnSave);
    connect(buttons.Button(2), &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, {});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list);
    layout->addLayout(buttons.layout);
    resize(560, 320);
    UpdateData(false);
}

void CDlgCfGhdj::UpdateData(bool save)
{
    if (save) {
        m_strNumber = m_editNumber->text();
        return;
    }
    // Showing a value is no change of the operator's.
    m_editNumber->setText(m_strNumber);
}

void CDlgCfGhdj::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgCfGhdj::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    // The constructor already did this, but the caller sets m_strNumber only after constructing,
    // so it has to be shown again.
    UpdateData(false);
    EnableForLoaded(false);
    m_editNumber->setFocus();
}

void CDlgCfGhdj::EnableForLoaded(bool loaded)
{
    m_editNumber->setEnabled(!loaded);
    for (QWidget* control : std::initializer_list<QWidget*>{m_list, m_buttonSet, m_buttonPrint, m_buttonSave, m_buttonTiming})
        control->setEnabled(loaded);
    // Tested after the loop, which has just enabled this button with the others; OnTiming relies
    // on the resulting state.
    if (!billedits::HasRight(kTimingRight))
        m_buttonTiming->setEnabled(false);
}

void CDlgCfGhdj::OnChangeNumber()
{
    if (!m_strBillNo.isEmpty())
        return;
    m_list->clear();
    UpdateData(true);
    // Runs on each edit, so 305 typed digit by digit asks for 3, 30 and 305 until one is found on
    // an open bill. A miss stays silent, and a read error has already shown its message.
    const LoadedBill bill = billedits::LoadBill(billedits::MainDatabase(), m_strNumber, billedits::CurrentVenueKind());
    if (bill.outcome != BillEditOutcome::Done)
        return;
    // Set before Reload, which queries by it; from here on OnChangeNumber returns at once.
    m_strBillNo = bill.billNo;
    Reload();
    EnableForLoaded(true);
}

void CDlgCfGhdj::Reload()
{
    m_list->clear();
    // Every record of the bill, newest at the top; one that left shows its end.
    for (const UsageRecordRow& row : billedits::RecordsOfBill(billedits::MainDatabase(), m_strBillNo)) {
        auto* item = new QTreeWidgetItem({row.number, QString::asprintf("%d", row.persons),
                                          billedits::ListModeLabel(row.timingMode),
                                          platform::FormatDateTime(row.start),
                                          row.left ? platform::FormatDateTime(row.end) : QString()});
        item->setData(0, kKeyRole, row.key);
        // Records come in key order, so inserting at the top turns keys 4, 7, 9 into 9, 7, 4.
        m_list->insertTopLevelItem(0, item);
    }
}

int CDlgCfGhdj::SelectedKey() const
{
    QTreeWidgetItem* item = m_list->currentItem();
    // An item can be current without being selected, so both are tested; 0 means no row.
    return item && item->isSelected() ? item->data(0, kKeyRole).toInt() : 0;
}

void CDlgCfGhdj::OnSet()
{
    const int key = SelectedKey();
    if (key == 0) {
        MessageBox(this, QStringLiteral("请选择修改项"), QStringLiteral("提示"), MB_OK);
        return;
    }
    CDlgCfghdjset dlg(this);
    dlg.m_nKey = key;
    // The row is not patched: Reload fetches what was stored. Rebuilding the list also drops the
    // selection, so the next correction needs a row selected again.
    if (RunModal(dlg) == IDOK)
        Reload();
}

void CDlgCfGhdj::OnTiming()
{
    // Only while its button is enabled: right 73 and a loaded bill.
    if (!m_buttonTiming->isEnabled())
        return;
    const int key = SelectedKey();
    if (key == 0) {
        MessageBox(this, QStringLiteral("请选择修改项"), QStringLiteral("提示"), MB_OK);
        return;
    }
    CDlgCfjsset dlg(this);
    dlg.m_nKey = key;
    if (RunModal(dlg) == IDOK)
        Reload();
}

void CDlgCfGhdj::OnPrint()
{
    UpdateData(true);
}

void CDlgCfGhdj::OnSave()
{
    UpdateData(true);
    done(IDOK);
}

// Left empty so that Enter, routed here by DialogKeys, does not close the dialog while a number is
// being typed.
void CDlgCfGhdj::OnOK()
{
}
