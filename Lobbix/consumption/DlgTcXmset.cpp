/*
 * Edits the contents of one set meal with two pickers on tabs beside the list of its items. A pick
 * in either picker reaches OnItemPicked, which writes the line to the database and then has
 * FillList read the whole list again. The opener must set m_nSetMealId before the dialog is shown,
 * since the first read starts from showEvent.
 */
#include "DlgTcXmset.h"

#include <consumption/FrontDeskContext.h>
#include <consumption/ItemPickers.h>
#include <consumption/SetMeals.h>

#include <common/AppContext.h>
#include <common/ControlLibrary.h>
#include <common/OpeningLists.h>

#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QHBoxLayout>
#include <QTabWidget>

CDlgTcXmset::CDlgTcXmset(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("233"));
    setWindowTitle(QStringLiteral("套餐项目设置"));
    m_tab = new QTabWidget(this);
    m_tab->setObjectName(QStringLiteral("1027"));
    m_pickerTree = new CFormZjxfLb(m_tab);
    m_pickerPinyin = new CFormZjxfQd(m_tab);
    // The element type is spelled out because the two pickers are of different classes and are
    // joined only through their base.
    for (CItemPicker* picker : std::initializer_list<CItemPicker*>{m_pickerTree, m_pickerPinyin})
        connect(picker, &CItemPicker::ItemPicked, this, &CDlgTcXmset::OnItemPicked, Qt::DirectConnection);
    m_list = new CDragDropListCtrl(this, 1028);
    m_header = new CCoolHeaderCtrl(m_list);
    m_list->UseHeader(m_header);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_tab);
    layout->addWidget(m_list, 1);
    resize(600, 440);
}

void CDlgTcXmset::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgTcXmset::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_pickerTree->OnInitDialog();
    m_pickerPinyin->OnInitDialog();
    // The first page added becomes the current one, so the dialog opens on 清单.
    m_tab->addTab(m_pickerPinyin, QStringLiteral("消费项目(清单)"));
    m_tab->addTab(m_pickerTree, QStringLiteral("消费项目(列表)"));
    // Connected after the pages are added, because adding the first page already emits
    // currentChanged.
    connect(m_tab, &QTabWidget::currentChanged, this, &CDlgTcXmset::OnSelchangeTab);
    m_header->Set3DFace(0xE2E2E2);
    m_list->SetExtendedStyle(CDragDropListCtrl::kReportStyles);
    m_list->InsertColumn(QStringLiteral("项目"), 220);
    FillList();
}

void CDlgTcXmset::FillList()
{
    // The id is copied into the closure, which runs off the window's thread and must not read the
    // member.
    lobbix::FillReportListWhenRead(
        m_list, std::make_shared<varnik::OpeningResult>(
                    &g_mainGlobal, [setMeal = m_nSetMealId](CADODatabase& db, varnik::ResultRows& rows) {
                        for (const SetMealLine& line : setmeal::Lines(db, setMeal))
                            rows.Add({{line.name}, line.id});
                    }));
}

void CDlgTcXmset::OnItemPicked(int itemId)
{
    try {
        setmeal::AddLine(frontdesk::MainDb(), m_nSetMealId, itemId);
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), frontdesk::kPrompt, MB_OK);
    }
    // Runs after a failed addition too, so the list shows what the database holds and not what was
    // attempted.
    FillList();
}

void CDlgTcXmset::OnSelchangeTab(int)
{
    setFocus();
}
