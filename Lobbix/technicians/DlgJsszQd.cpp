/*
 * Gathers what is needed to start a service and posts it when an item is picked; there is no
 * confirm button. Both pickers signal OnItemPicked, which copies the widgets into the members,
 * builds a ServiceStart, and passes it to technicians::StartService through the press series. The
 * series supplies the key and says whether the start was run at all, so its answer is read before
 * the service's own result. The dialog closes on a start that was done or already stands, and
 * otherwise stays open with the fields as typed.
 */
#include "DlgJsszQd.h"

#include <technicians/TechnicianQueue.h>

#include <consumption/FrontDeskContext.h>
#include <consumption/ItemPickers.h>

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>
#include <common/OpeningLists.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/PlainText.h>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

// Builds the widgets without filling the pickers or the drop lists, which OnInitDialog does. The
// closing UpdateData(false) puts the members' defaults on show, so 轮钟 is checked at first.
CDlgJsszQd::CDlgJsszQd(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("240"));
    setWindowTitle(QStringLiteral("技师上钟"));
    m_tab = new QTabWidget(this);
    m_tab->setObjectName(QStringLiteral("1027"));
    m_pickerTree = new CFormZjxfLb(m_tab);
    m_pickerPinyin = new CFormZjxfQd(m_tab);
    // Set before OnInitDialog runs the pickers' own OnInitDialog. StartService still checks the
    // item itself and refuses one that is not a service.
    m_pickerTree->m_nServiceOnly = 1;
    m_pickerPinyin->m_nServiceOnly = 1;
    // With a direct connection OnItemPicked runs inside the picker's signal, so the start has been
    // answered before the picker carries on.
    for (CItemPicker* picker : std::initializer_list<CItemPicker*>{m_pickerTree, m_pickerPinyin})
        connect(picker, &CItemPicker::ItemPicked, this, &CDlgJsszQd::OnItemPicked, Qt::DirectConnection);
    m_editNumber = platform::NumberedEdit(this, 1149);
    // The limit counts GBK bytes, not characters: a Chinese character takes two, a digit one.
    platform::LimitGbkBytes(m_editNumber, columnsize::kNumberName);
    m_editTechNo = platform::NumberedEdit(this, 1078);
    platform::LimitGbkBytes(m_editTechNo, columnsize::kTechnicianNumber);
    m_radioQueue = new QRadioButton(QStringLiteral("轮钟"), this);
    m_radioQueue->setObjectName(QStringLiteral("1334"));
    m_radioAsked = new QRadioButton(QStringLiteral("点钟"), this);
    m_radioAsked->setObjectName(QStringLiteral("1335"));
    m_comboKind = platform::NumberedDropList(this, 1049);
    m_comboDept = platform::NumberedDropList(this, 1058);
    m_labelDept = new QLabel(QStringLiteral("部门"), this);
    m_labelDept->setObjectName(QStringLiteral("1255"));
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("牌号"), this), 0, 0);
    fields->addWidget(m_editNumber, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("技师"), this), 1, 0);
    fields->addWidget(m_editTechNo, 1, 1);
    auto* radios = new QHBoxLayout;
    radios->addWidget(m_radioQueue);
    radios->addWidget(m_radioAsked);
    fields->addLayout(radios, 2, 1);
    fields->addWidget(new QLabel(QStringLiteral("类型"), this), 3, 0);
    fields->addWidget(m_comboKind, 3, 1);
    fields->addWidget(m_labelDept, 4, 0);
    fields->addWidget(m_comboDept, 4, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_tab);
    layout->addLayout(right, 1);
    resize(560, 440);
    UpdateData(false);
}

// True copies the widgets into the members, false the members into the widgets. OnItemPicked must
// call it with true first, or it would post old values.
void CDlgJsszQd::UpdateData(bool save)
{
    if (save) {
        m_strNumber = m_editNumber->text();
        m_strTechNo = m_editTechNo->text();
        m_nCallKind = m_radioAsked->isChecked() ? 1 : 0;
        return;
    }
    m_editNumber->setText(m_strNumber);
    m_editTechNo->setText(m_strTechNo);
    (m_nCallKind == 1 ? m_radioAsked : m_radioQueue)->setChecked(true);
}

void CDlgJsszQd::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgJsszQd::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_pickerTree->OnInitDialog();
    m_pickerPinyin->OnInitDialog();
    m_tab->addTab(m_pickerPinyin, QStringLiteral("消费项目(清单)"));
    m_tab->addTab(m_pickerTree, QStringLiteral("消费项目(列表)"));
    // Connected after the tabs are added, because adding the first tab already emits
    // currentChanged.
    connect(m_tab, &QTabWidget::currentChanged, this, &CDlgJsszQd::OnSelchangeTab);
    // The item data, 0 or 1, is what OnItemPicked reads as the kind and what ends up in the bill
    // line's nzs.
    m_comboKind->addItem(QStringLiteral("购买"), 0);
    m_comboKind->addItem(QStringLiteral("赠送"), 1);
    m_comboKind->setCurrentIndex(0);
    const CLobbixApp* app = AfxGetLobbixApp();
    lobbix::FillDepartments(m_comboDept, app ? app->m_nDefaultDept : 0);
    // The choice is hidden because the service then takes the item's own department; see
    // ownDepartment in OnItemPicked.
    if (app && app->m_nSymrbm == 1) {
        m_labelDept->hide();
        m_comboDept->hide();
    }
}

void CDlgJsszQd::OnItemPicked(int itemId)
{
    UpdateData(true);
    const CLobbixApp* app = AfxGetLobbixApp();
    // The service takes the department chosen, once the departments are read.
    if (!(app && app->m_nSymrbm != 0) && !lobbix::ChoicesShown(this, m_comboDept))
        return;
    ServiceStart start;
    start.number = m_strNumber;
    start.techNo = m_strTechNo;
    start.callKind = m_nCallKind;
    start.kind = m_comboKind->currentData().toInt();
    start.department = platform::CurrentWholeText(m_comboDept);
    start.ownDepartment = app && app->m_nSymrbm != 0;
    start.itemId = itemId;
    start.venueKind = frontdesk::VenueKind();
    start.account = frontdesk::Account();
    // This one time is both the bill line's time and the service's start, from which its end is
    // counted. Without it nothing is posted.
    if (!ReadStepTime(this, start.now, frontdesk::ServerNow))
        return;
    // Built after number and techNo are set, since its text names both.
    start.stands = technicians::StartThatStands(start);
    TechnicianResult result;
    // The callback runs StartService with the key the series gives it. If the series answers
    // without running it, result is never filled.
    const PressAnswer answer =
        m_presses.Press(&frontdesk::MainDb(), nullptr, technicians::StartContent(start), start.stands,
                        [&](const QString& key) {
                            start.key = key;
                            result = technicians::StartService(frontdesk::MainDb(), start);
                            return result.press;
                        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, frontdesk::kPrompt, MB_OK);
    // Only Pressed goes on to read result. An earlier start that stands closes the dialog as if
    // done; the other answers keep it open for another pick.
    switch (answer.step) {
    case PressAnswer::Step::Pressed: break;
    case PressAnswer::Step::EarlierStands: accept(); return;
    case PressAnswer::Step::ChangedNotTaken:
    case PressAnswer::Step::SameNotTaken:
    case PressAnswer::Step::EarlierNotKnown: return;
    }
    // AlreadyPosted also closes the dialog, after telling the operator, because the start is
    // already in the books.
    if (result.outcome == TechnicianOutcome::Done || result.outcome == TechnicianOutcome::AlreadyPosted) {
        if (result.outcome == TechnicianOutcome::AlreadyPosted)
            MessageBox(this, result.message, frontdesk::kPrompt, MB_OK);
        accept();
        return;
    }
    // The text is empty for ItemMissing, so that refusal shows no box and leaves the dialog open.
    const QString text = technicians::OutcomeText(result);
    if (!text.isEmpty())
        MessageBox(this, text, frontdesk::kPrompt, MB_OK);
}

void CDlgJsszQd::OnSelchangeTab(int)
{
    // Focus goes to the dialog itself, away from the tab bar.
    setFocus();
}
