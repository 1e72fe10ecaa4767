/*
 * Builds a list of tastes from two sources: phrases double-clicked in the left list and text typed
 * under 其它. The right-hand list holds the working choice while the dialog is open, and OnOK copies
 * it into m_arTastes. Leaving by 放弃 does not touch m_arTastes, so a caller should use the list
 * only after an accepted close.
 */
#include "DlgXftskw.h"

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/ControlLibrary.h>
#include <common/OpeningLists.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/OpeningReadControls.h>

#include <QGridLayout>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Makes a one-column report list with its own header, so both lists look and behave alike. The
// dialog is the parent and deletes the list with itself.
CDragDropListCtrl* TasteList(QDialog* dialog, int id, const QString& title)
{
    auto* list = new CDragDropListCtrl(dialog, id);
    auto* header = new CCoolHeaderCtrl(list);
    list->UseHeader(header);
    header->Set3DFace(0xE2E2E2);
    list->SetExtendedStyle(CDragDropListCtrl::kReportStyles);
    list->SetParent(dialog);
    list->SetBkColor(Qt::white);
    list->SetDisableColor(Qt::white);
    list->InsertColumn(title, 200);
    return list;
}

} // namespace

CDlgXftskw::CDlgXftskw(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("244"));
    setWindowTitle(QStringLiteral("口味设置"));
    m_listPhrases = TasteList(this, 1215, QStringLiteral("常用语"));
    m_listChosen = TasteList(this, 1216, QStringLiteral("特殊需求"));
    m_editOther = platform::NumberedEdit(this, 1222);
    platform::LimitGbkBytes(m_editOther, columnsize::kTaste);
    QPushButton* add = platform::NumberedButton(this, 1182, QStringLiteral(">>"));
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确认"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgXftskw::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &CDlgXftskw::OnAddOther);
    connect(m_listPhrases, &QTreeWidget::itemDoubleClicked, this, &CDlgXftskw::OnDblclkPhrases);
    connect(m_listChosen, &QTreeWidget::itemDoubleClicked, this, &CDlgXftskw::OnDblclkChosen);
    // No callback is passed, so unlike a dialog that hands over its OnOK, this one is confirmed
    // through the 确认 button.
    new platform::DialogKeys(this, nullptr, nullptr);

    auto* grid = new QGridLayout;
    grid->addWidget(m_listPhrases, 0, 0);
    grid->addWidget(m_listChosen, 0, 2);
    auto* other = new QHBoxLayout;
    other->addWidget(new QLabel(QStringLiteral("其它"), this));
    other->addWidget(m_editOther);
    grid->addLayout(other, 1, 0);
    grid->addWidget(add, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons.layout);
    resize(520, 360);
}

void CDlgXftskw::OnInitDialog()
{
    m_initialised = true;
    m_listPhrases->DeleteAllItems();
    // The rows arrive later, when the read finishes, so the phrase list can still be empty when
    // the dialog appears.
    lobbix::FillReportListWhenRead(
        m_listPhrases, varnik::OpeningRows(&g_mainGlobal, QStringLiteral("select * from tbl_base_kwsd order by nkwsy"), {},
                                           {QStringLiteral("strkwyy")}));
    // Running OnInitDialog again would drop what has been chosen; m_initialised keeps a repeated
    // show from doing so.
    m_listChosen->DeleteAllItems();
}

void CDlgXftskw::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgXftskw::OnDblclkPhrases()
{
    // The slot takes no item from the signal and relies on the list's selection mark; a negative
    // mark means no row and nothing is added.
    const int row = m_listPhrases->GetSelectionMark();
    // The row of a failed read is no phrase.
    if (row >= 0 && !platform::ListReadFailed(m_listPhrases))
        m_listChosen->InsertItem(m_listChosen->GetItemCount(), m_listPhrases->GetItemText(row, 0));
}

void CDlgXftskw::OnDblclkChosen()
{
    const int row = m_listChosen->GetSelectionMark();
    if (row >= 0)
        m_listChosen->DeleteItem(row);
}

void CDlgXftskw::OnAddOther()
{
    // m_strOther holds the text of the latest press of >>. Text still in the edit when 确认 is
    // pressed is not part of the result, because OnOK reads the list alone.
    m_strOther = m_editOther->text();
    m_listChosen->InsertItem(m_listChosen->GetItemCount(), m_strOther);
}

void CDlgXftskw::OnOK()
{
    // Emptied first so the result mirrors the list exactly; confirming a reused dialog would
    // otherwise append to the tastes of the earlier round.
    m_arTastes.clear();
    for (int row = 0; row < m_listChosen->GetItemCount(); ++row)
        m_arTastes << m_listChosen->GetItemText(row, 0);
    accept();
}
