/*
 * Edits a print layout through two dialogs: one for orientation and printed columns, one for the
 * width of a single column. FillList copies the layout into the controls, one row per column in
 * layout order, and OnSetWidth and OnOK use the row number as the column index on the way back.
 * The owner sets m_pLayout before the first show, because the list is filled just once by itself.
 * Without a layout the list stays empty and nothing is written.
 */
#include <reports/DlgSystemPrintSet.h>
#include <reports/PrintLayout.h>

#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A print width: a fraction of the printable width.
constexpr money::AmountField kWidthField{0.0, 1.0, 6};

} // namespace

// ---- 打印宽度 ------------------------------------------------------------------------

CDlgSystemSetKd::CDlgSystemSetKd(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("197"));
    setWindowTitle(QStringLiteral("打印宽度"));
    m_edit = platform::NumberedEdit(this, 1120);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("宽度"), this));
    row->addWidget(m_edit);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("保存"), QStringLiteral("放弃"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons.layout);
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgSystemSetKd::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Works in one direction: the stored width goes to the edit. The way back is OnOK, which can
// refuse the text. Seven significant digits hide the float's rounding, so 0.05f shows as 0.05 and
// not 0.0500000007.
void CDlgSystemSetKd::UpdateData(bool save)
{
    if (!save)
        m_edit->setText(QString::number(double(m_fWidth), 'g', 7));
}

// The edit is refreshed on every show, so m_fWidth must be set before the dialog runs. The text is
// selected so that typing replaces it.
void CDlgSystemSetKd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    UpdateData(false);
    m_edit->setFocus();
    m_edit->selectAll();
}

// Parses into a local first; m_fWidth keeps its old value when the text is refused.
void CDlgSystemSetKd::OnOK()
{
    double width = 0.0;
    if (!platform::ReadAmountEdit(m_edit, kWidthField, width))
        return;
    m_fWidth = static_cast<float>(width);
    done(QDialog::Accepted);
}

// ---- 打印设置 ------------------------------------------------------------------------

CDlgSystemPrintSet::CDlgSystemPrintSet(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("196"));
    setWindowTitle(QStringLiteral("打印设置"));
    resize(370, 430);
    m_radioLandscape = new QRadioButton(QStringLiteral("横向"), this);
    m_radioLandscape->setObjectName(QStringLiteral("1116"));
    m_radioPortrait = new QRadioButton(QStringLiteral("纵向"), this);
    m_radioPortrait->setObjectName(QStringLiteral("1117"));
    auto* group = new QButtonGroup(this);
    group->addButton(m_radioLandscape);
    group->addButton(m_radioPortrait);
    QPushButton* setWidth = platform::NumberedButton(this, 1119, QStringLiteral("设置宽度"));
    m_List = platform::NumberedList(this, 1118, {{QStringLiteral("序号"), 80}, {QStringLiteral("标题"), 140},
                                                 {QStringLiteral("宽度"), 100}});
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("方向"), this));
    top->addWidget(m_radioLandscape);
    top->addWidget(m_radioPortrait);
    top->addWidget(new QLabel(QStringLiteral("所选项宽度总和为1"), this));
    top->addStretch(1);
    top->addWidget(setWidth);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("保存"), QStringLiteral("放弃"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_List, 1);
    layout->addLayout(buttons.layout);
    connect(setWidth, &QPushButton::clicked, this, &CDlgSystemPrintSet::OnSetWidth);
    connect(m_List, &QTreeWidget::itemDoubleClicked, this, &CDlgSystemPrintSet::OnDblclkList);
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgSystemPrintSet::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgSystemPrintSet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_filled)
        FillList();
}

// Orientation 0 is 横向 and 1 is 纵向. Any other value checks neither button in a fresh dialog, and
// saving with neither checked leaves m_nOrient as it was.
void CDlgSystemPrintSet::UpdateData(bool save)
{
    if (save) {
        if (m_radioLandscape->isChecked())
            m_nOrient = 0;
        else if (m_radioPortrait->isChecked())
            m_nOrient = 1;
    } else {
        m_radioLandscape->setChecked(m_nOrient == 0);
        m_radioPortrait->setChecked(m_nOrient == 1);
    }
}

// Rows must stay in layout order, since their index is all that ties them to a column. A second
// call drops ticks not yet saved and shows the layout's own flags again.
void CDlgSystemPrintSet::FillList()
{
    m_filled = true;
    m_List->clear();
    if (!m_pLayout)
        return;
    m_nOrient = m_pLayout->m_nOrient;
    for (int i = 0; i < m_pLayout->GetCount(); ++i) {
        const CPrintColumn* column = m_pLayout->Column(i);
        // The cell shows two decimals while the layout keeps the full value: a width of 0.333
        // appears as 0.33.
        auto* item = new QTreeWidgetItem(
            {QString::number(i), column->m_strCaption, QString::asprintf("%.02f", double(column->m_fWidth))});
        item->setCheckState(0, column->m_bPrint ? Qt::Checked : Qt::Unchecked);
        m_List->addTopLevelItem(item);
    }
    // Comes after m_nOrient was taken from the layout; the radio buttons are set from that field.
    UpdateData(false);
}

// Can be called before the dialog was shown, hence the fill. A list just filled this way may have
// no current item, and then the box asks for one.
void CDlgSystemPrintSet::OnSetWidth()
{
    if (!m_filled)
        FillList();
    const int row = m_List->currentItem() ? m_List->indexOfTopLevelItem(m_List->currentItem()) : -1;
    if (row < 0 || !m_pLayout || row >= m_pLayout->GetCount()) {
        ::MessageBox(this, QStringLiteral("请选择要设置宽度的项"), QStringLiteral("提示"), MB_OK);
        return;
    }
    CPrintColumn* column = m_pLayout->Column(row);
    CDlgSystemSetKd dialog(this);
    // Starts from the layout's value, not from the rounded cell text, so confirming without a
    // change does not cut the width to two decimals.
    dialog.m_fWidth = column->m_fWidth;
    if (RunModal(dialog) != IDOK)
        return;
    column->m_fWidth = dialog.m_fWidth;
    m_List->topLevelItem(row)->setText(2, QString::asprintf("%.02f", double(column->m_fWidth)));
}

// With no current item it does nothing, where OnSetWidth would open its message box.
void CDlgSystemPrintSet::OnDblclkList()
{
    if (m_List->currentItem())
        OnSetWidth();
}

// Filling first matters when the dialog was never shown: the empty controls would otherwise give
// orientation 0, whatever the layout holds. Filled, they write the layout's own settings back.
void CDlgSystemPrintSet::OnOK()
{
    if (!m_filled)
        FillList();
    UpdateData(true);
    if (m_pLayout) {
        m_pLayout->m_nOrient = m_nOrient;
        // Bounded by both counts, so a layout whose column count changed after the fill is not
        // indexed past its end.
        for (int i = 0; i < m_List->topLevelItemCount() && i < m_pLayout->GetCount(); ++i)
            m_pLayout->Column(i)->m_bPrint = m_List->topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0;
    }
    done(QDialog::Accepted);
}
