/*
 * Splits a bill by sorting its usage records into two lists, those that stay and those that go. An
 * edit of the number loads the bill through LoadBillForSplit, fills the left list and locks the
 * number; the arrow buttons then only move rows between the lists. Nothing is written until OnSave
 * collects the keys of the right list and runs billedits::Split as one press. The dialog closes
 * with IDOK only when that is done.
 */
#include "DlgCffczd.h"

#include "BillEditContext.h"
#include "BillEdits.h"

#include <common/ColumnSizes.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kKeyRole = Qt::UserRole;

// Moves the current row of `from` to the end of `to`, unless it is the last one.
void MoveRow(QTreeWidget* from, QTreeWidget* to)
{
    QTreeWidgetItem* item = from->currentItem();
    // The count is that of the source list, so the left one cannot be emptied: of three rows two
    // can go and the third is refused. Split needs at least one record to stay on the old bill.
    if (!item || !item->isSelected() || from->topLevelItemCount() <= 1)
        return;
    // takeTopLevelItem gives up ownership and addTopLevelItem passes it to the other list; the
    // stored key travels with the item.
    to->addTopLevelItem(from->takeTopLevelItem(from->indexOfTopLevelItem(item)));
}

} // namespace

CDlgCffczd::CDlgCffczd(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("206"));
    setWindowTitle(QStringLiteral("分拆账单"));
    m_editNumber = platform::NumberedEdit(this, 1149);
    platform::LimitGbkBytes(m_editNumber, columnsize::kNumberName);
    m_listStay = platform::NumberedList(this, 1159, {{QStringLiteral("牌号"), 150}});
    m_listGo = platform::NumberedList(this, 1160, {{QStringLiteral("牌号"), 150}});
    m_buttonRight = platform::NumberedButton(this, 1008, QStringLiteral(">>"));
    m_buttonLeft = platform::NumberedButton(this, 1164, QStringLiteral("<<"));

    auto* moves = new QVBoxLayout;
    moves->addStretch();
    moves->addWidget(m_buttonRight);
    moves->addWidget(m_buttonLeft);
    moves->addStretch();
    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("牌号"), this), 0, 0);
    lists->addWidget(m_editNumber, 0, 1);
    lists->addWidget(m_listStay, 1, 0, 1, 2);
    lists->addLayout(moves, 1, 2);
    lists->addWidget(m_listGo, 1, 3);
    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1011, QStringLiteral("保存")}, {1012, QStringLiteral("放弃")}});
    m_buttonSave = buttons.Button(1011);
    connect(m_editNumber, &QLineEdit::textEdited, this, &CDlgCffczd::OnChangeNumber);
    connect(m_buttonRight, &QPushButton::clicked, this, &CDlgCffczd::OnMoveRight);
    connect(m_buttonLeft, &QPushButton::clicked, this, &CDlgCffczd::OnMoveLeft);
    connect(m_buttonSave, &QPushButton::clicked, this, &CDlgCffczd::OnSave);
    connect(buttons.Button(1012), &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, {});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(buttons.layout);
    resize(420, 320);
    UpdateData(false);
}

void CDlgCffczd::UpdateData(bool save)
{
    if (save)
        m_strNumber = m_editNumber->text();
    else
        m_editNumber->setText(m_strNumber);
}

void CDlgCffczd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Without the flag a second show would unlock the number and disable the lists of a loaded
    // bill.
    if (!m_initialised)
        OnInitDialog();
}

void CDlgCffczd::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    EnableForLoaded(false);
    m_editNumber->setFocus();
}

void CDlgCffczd::EnableForLoaded(bool loaded)
{
    // Number and lists are enabled in opposite states, so the rows shown stay those of the number
    // shown.
    m_editNumber->setEnabled(!loaded);
    for (QWidget* control : std::initializer_list<QWidget*>{m_buttonSave, m_buttonRight, m_buttonLeft, m_listStay, m_listGo})
        control->setEnabled(loaded);
}

void CDlgCffczd::OnChangeNumber()
{
    if (!m_strBillNo.isEmpty())
        return;
    UpdateData(true);
    const LoadedBill bill =
        billedits::LoadBillForSplit(billedits::MainDatabase(), m_strNumber, billedits::CurrentVenueKind());
    // Half-typed numbers and bills that someone has already left both end here without a message;
    // the field stays open for further typing.
    if (bill.outcome != BillEditOutcome::Done)
        return;
    m_strBillNo = bill.billNo;
    m_listStay->clear();
    m_listGo->clear();
    for (const UsageRecordRow& row : bill.records) {
        auto* item = new QTreeWidgetItem(m_listStay, {row.number});
        item->setData(0, kKeyRole, row.key);
    }
    UpdateData(false);
    EnableForLoaded(true);
}

void CDlgCffczd::OnMoveRight()
{
    MoveRow(m_listStay, m_listGo);
}

void CDlgCffczd::OnMoveLeft()
{
    MoveRow(m_listGo, m_listStay);
}

// Enter must not start a split, so this stays empty and only the save button leads to OnSave.
void CDlgCffczd::OnOK()
{
}

void CDlgCffczd::OnSave()
{
    SplitInput input;
    for (int i = 0; i < m_listGo->topLevelItemCount(); ++i)
        input.moving.push_back(m_listGo->topLevelItem(i)->data(0, kKeyRole).toInt());
    if (input.moving.empty()) {
        MessageBox(this, QStringLiteral("请选择需要拆分的牌号"), QStringLiteral("提示"), MB_OK);
        return;
    }
    if (!ReadStepTime(this, input.now, billedits::ServerNow))
        return;
    // The bill number kept from loading, not the typed text, so the split names the bill whose
    // keys are listed. Split tests again inside its transaction that the records are still on it.
    input.billNo = m_strBillNo;
    input.venueKind = billedits::CurrentVenueKind();
    input.shiftStart = billedits::CurrentShiftStart();
    input.account = billedits::CurrentAccount();
    BillEditResult result;
    PostingThatStands stands{QStringLiteral("拆分"), QStringLiteral("办理"), 0.0, QString()};
    stands.what = QStringLiteral("账单%1的拆分").arg(input.billNo);
    // A repeat of the same split after a lost answer can be recognised by the key recorded with
    // the edit, so the numbers are not moved to a second new bill.
    const PressAnswer answer = m_presses.Press(
        &billedits::MainDatabase(), nullptr, billedits::SplitContent(input), stands, [&](const QString& key) {
            input.pressKey = key;
            result = billedits::Split(billedits::MainDatabase(), input);
            return result.press;
        });
    if (!billedits::PressAnswered(this, answer))
        return;
    switch (result.outcome) {
    case BillEditOutcome::Done:
        done(IDOK);
        return;
    // The lists are left as they are, so the same split can be pressed again.
    case BillEditOutcome::Failed:
        MessageBox(this, result.message, QStringLiteral("错误"), MB_OK);
        return;
    default:
        // The bill changed at another desk since it was loaded.
        MessageBox(this, QStringLiteral("账单已被修改，请重新打开"), QStringLiteral("提示"), MB_OK);
        return;
    }
}
