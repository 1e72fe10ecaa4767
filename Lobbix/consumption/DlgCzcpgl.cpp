/*
 * Builds the dispatch window and serves its two presses along different paths. The constructor
 * asks for the desk's clock, and the answer sets the start of the business day, without which
 * OnRefresh returns at once. OnRefresh copies the filters into members and hands them to a read on
 * another thread, whose rows and outcome come back to the window. Each row carries the id of its
 * dispatch record, and that id is what OnDispatch takes from the marked row.
 */
#include "DlgCzcpgl.h"

#include <consumption/DispatchQueue.h>
#include <consumption/FrontDeskContext.h>

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/ControlLibrary.h>
#include <common/LobbixApp.h>
#include <common/Numbering.h>

#include <Tablor/AdoError.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/PressReadNotice.h>

#include <QComboBox>
#include <QPushButton>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgCzcpgl::CDlgCzcpgl(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("245"));
    setWindowTitle(QStringLiteral("出品管理"));
    m_editStart = new QDateTimeEdit(this);
    m_editStart->setObjectName(QStringLiteral("1125"));
    m_editStart->setCalendarPopup(true);
    m_editNumber = platform::NumberedEdit(this, 1149);
    platform::LimitGbkBytes(m_editNumber, columnsize::kNumberName);
    m_comboState = platform::NumberedDropList(this, 1218);
    m_list = new CDragDropListCtrl(this, 1221);
    m_header = new CCoolHeaderCtrl(m_list);
    m_list->UseHeader(m_header);
    auto* dispatch = new CCoolButton(this, 1220, QStringLiteral("出单"));
    auto* refresh = new CCoolButton(this, 1079, QStringLiteral("刷新"));
    connect(dispatch, &QPushButton::clicked, this, &CDlgCzcpgl::OnDispatch);
    connect(refresh, &QPushButton::clicked, this, &CDlgCzcpgl::OnRefresh);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
    // 出单 is switched off during a read because the rows it would act on are about to be replaced.
    m_reading = new platform::PressReadNotice(this, refresh, {dispatch});

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("开始时间"), this));
    filters->addWidget(m_editStart);
    filters->addWidget(new QLabel(QStringLiteral("牌号"), this));
    filters->addWidget(m_editNumber);
    filters->addWidget(new QLabel(QStringLiteral("状态"), this));
    filters->addWidget(m_comboState);
    filters->addStretch();
    filters->addWidget(refresh);
    filters->addWidget(dispatch);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_reading);
    layout->addWidget(m_list, 1);
    resize(920, 480);
    // m_dtStart is still an invalid QDateTime here, which QDateTimeEdit ignores, so the control
    // keeps its own default until the clock has been read.
    UpdateData(false);
    // The business day starts by the desk's clock: 刷新 waits for it.
    ReadOpeningTime(this, {m_editStart, refresh}, [this](const QDateTime& now) {
        const CLobbixApp* app = AfxGetLobbixApp();
        // Without an application object the business day is reckoned from a shift start of
        // 09:00:00.
        m_dtStart = lobbix::BusinessDayAt(now, app ? app->m_strShiftStart : QStringLiteral("09:00:00")).start;
        m_editStart->setDateTime(m_dtStart);
    });
}

// Carries the start and the number only; the state filter has no member and is read straight from
// the combo box in OnRefresh.
void CDlgCzcpgl::UpdateData(bool save)
{
    if (save) {
        m_dtStart = m_editStart->dateTime();
        m_strNumber = m_editNumber->text();
        return;
    }
    m_editStart->setDateTime(m_dtStart);
    m_editNumber->setText(m_strNumber);
}

void CDlgCzcpgl::showEvent(QShowEvent* event)
{
    // The columns and states are set up before the dialog is first seen, and the flag keeps a
    // second showing from adding them twice.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgCzcpgl::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_editStart->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The number beside each label, not its position in the box, is what the listing filters by:
    // choosing 已出 passes 1, though it is the third entry.
    m_comboState->addItem(QStringLiteral("全部"), -1);
    m_comboState->addItem(QStringLiteral("等待"), 0);
    m_comboState->addItem(QStringLiteral("已出"), 1);
    m_comboState->addItem(QStringLiteral("退单"), 2);
    m_comboState->setCurrentIndex(0);
    m_list->SetExtendedStyle(CDragDropListCtrl::kReportStyles);
    m_list->SetParent(this);
    m_list->SetBkColor(Qt::white);
    m_list->SetDisableColor(Qt::white);
    m_header->Set3DFace(0xE2E2E2);
    m_list->SetColumns({{QStringLiteral("序号"), 50}, {QStringLiteral("打印号"), 140}, {QStringLiteral("牌号"), 100},
                        {QStringLiteral("项目"), 140}, {QStringLiteral("数量"), 80}, {QStringLiteral("点单时间"), 140},
                        {QStringLiteral("状态"), 60}, {QStringLiteral("出单时间"), 140}});
    // Puts into the controls whatever the opener set in the members between construction and
    // showing.
    UpdateData(false);
}

void CDlgCzcpgl::OnRefresh()
{
    // No start until the desk's clock is read.
    if (!m_editStart->isEnabled())
        return;
    UpdateData(true);
    // Written by the read's thread before its end, taken on this thread after it.
    auto outcome = std::make_shared<DispatchListOutcome>(DispatchListOutcome::Listed);
    // The filters are captured by value on the window's thread, since the reading closure runs on
    // another one and must not touch controls or members.
    m_reading->FillList(
        m_list,
        std::make_shared<varnik::OpeningResult>(
            &g_mainGlobal,
            [outcome, start = m_dtStart, number = m_strNumber, kind = frontdesk::VenueKind(),
             state = m_comboState->currentData().toInt()](CADODatabase& db, varnik::ResultRows& rows) {
                std::vector<DispatchListRow> listed;
                *outcome = dispatch::ListRows(db, start, number, kind, state, listed);
                // Any other outcome adds no rows; the closure that runs at the end tells the user
                // why.
                if (*outcome != DispatchListOutcome::Listed)
                    return;
                // 序号 counts from 0, so the first row shows 0. The dispatch time is filled in only
                // for state 1; other rows leave that cell blank.
                int row = 0;
                for (const DispatchListRow& r : listed)
                    rows.Add({{QString::number(row++), r.jobKey, r.number, r.itemName, money::Format(r.quantity),
                               platform::FormatDateTime(r.orderTime), dispatch::StateText(r.state),
                               r.state == 1 ? platform::FormatDateTime(r.dispatchTime) : QString()},
                              r.id});
            }),
        [this](QTreeWidgetItem* item, const platform::TextRow&) { m_list->AlignCells(item); },
        [this, outcome] {
            // The message waits for this closure because a message box belongs on the window's
            // thread. Every outcome other than Listed and NotOccupied gets the message about the
            // bill.
            if (*outcome == DispatchListOutcome::Listed)
                return;
            MessageBox(this,
                       *outcome == DispatchListOutcome::NotOccupied ? QStringLiteral("该编号已经结帐")
                                                                    : QStringLiteral("该账单已经结帐"),
                       frontdesk::kPrompt, MB_OK);
        });
}

void CDlgCzcpgl::OnDispatch()
{
    // A negative mark means that no row is selected.
    const int row = m_list->GetSelectionMark();
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择需要的菜品!"), frontdesk::kPrompt, MB_OK);
        return;
    }
    UpdateData(true);
    QDateTime now;
    // Without a time nothing is dispatched, as the time is written with the dispatch.
    if (!ReadStepTime(this, now, frontdesk::ServerNow))
        return;
    // The id comes from the row's item data, put there by OnRefresh, because a row's position
    // means nothing outside the current listing.
    dispatch::Dispatch(frontdesk::MainDb(), int(m_list->GetItemData(row)), now);
}
