/*
 * Draws one business day as a grid of time slots against numbers and opens the slot dialog for a
 * double-clicked cell. Two background reads run independently: the constructor asks for the clock,
 * OnInitDialog for the numbers. Each ends in LayOutGrid, which does its work once both results are
 * in and then calls FillCells, a third read that is repeated after a date change or an accepted
 * slot dialog. Row 0 and column 0 are headers, so slot n and column n sit at index n - 1 in the
 * vectors.
 */
#include "DlgYdTxyd.h"

#include "DlgYdYdinfo.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int kLabelColumnWidth = 80;
constexpr int kNumberColumnWidth = 60;
constexpr int kRowHeight = 20;
constexpr COLORREF kPlannerBackground = RGB(0xE4, 0xEC, 0xFC);

QString ShiftStart()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    return app ? app->m_strShiftStart : QString();
}

} // namespace

// The grid is a member and also a child widget. Members are destroyed before the QWidget base
// deletes its children, so the grid has left the parent by then and is not deleted twice.
CDlgYdTxyd::CDlgYdTxyd(QWidget* parent)
    : QDialog(parent)
    , m_Grid(0, 0, 0, 0, this)
{
    setObjectName(QStringLiteral("314"));
    setWindowTitle(QStringLiteral("图形预订"));

    m_pickDay = new QDateEdit(this);
    m_pickDay->setObjectName(QStringLiteral("1081"));
    m_pickDay->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_pickDay->setCalendarPopup(true);
    connect(m_pickDay, &QDateEdit::dateChanged, this, &CDlgYdTxyd::OnDateChange);

    m_Grid.setObjectName(QStringLiteral("1382"));
    m_Grid.SetDlgCtrlID(1382);
    // The connection is direct so that the handler runs inside the grid's emit, while the answer
    // pointer is still valid to write through. The pointer may be null, and notifications other
    // than a double-click pass without an answer.
    connect(&m_Grid, &CGridCtrl::GridNotify, this,
            [this](const NMGRIDCELL& cell, LRESULT* answer) {
                if (cell.hdr.code != NM_DBLCLK)
                    return;
                OnGridDblClk();
                if (answer)
                    *answer = 0;
            },
            Qt::DirectConnection);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });

    auto* day = new QHBoxLayout;
    day->addWidget(new QLabel(QStringLiteral("预订日期"), this));
    day->addWidget(m_pickDay);
    day->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(day);
    layout->addWidget(&m_Grid, 1);
    resize(860, 600);
    // The day is the server's today: the picker waits for the desk's clock.
    ReadOpeningTime(this, {m_pickDay}, [this](const QDateTime& now) {
        m_dtDay = now;
        {
            // Without the blocker, setDate would run OnDateChange, which starts a read of its own
            // if the numbers are already in; LayOutGrid below would then start another.
            const QSignalBlocker quiet(m_pickDay);
            m_pickDay->setDate(m_dtDay.date());
        }
        LayOutGrid();
    });
}

void CDlgYdTxyd::OnInitDialog()
{
    m_initialised = true;
    const CLobbixApp* app = AfxGetLobbixApp();

    m_Grid.EnableTitleTips(false);
    m_Grid.SetRowResize(false);
    m_Grid.SetColumnResize(false);
    m_Grid.SetEditable(false);
    m_Grid.SetDefCellMargin(2);

    // The numbers, then the grid once the day is known too.
    varnik::ReadOnOpening<std::vector<planner::PlannerNumber>>(
        this, &g_mainGlobal,
        [venueKind = app ? app->m_nVenueKind : 0](CADODatabase& db) { return planner::PlannerNumbers(db, venueKind); },
        [this](std::vector<planner::PlannerNumber> numbers) {
            m_numbers = std::move(numbers);
            // Rebuilt from empty, since a repeated OnInitDialog would otherwise append the ids
            // again. m_numbers, m_arNumbers and m_nNumbers must describe the same columns:
            // headings come from the first, the id for the slot dialog from the second.
            m_arNumbers.clear();
            for (const planner::PlannerNumber& number : m_numbers)
                m_arNumbers.push_back(number.id);
            m_nNumbers = int(m_numbers.size());
            // Must be set before LayOutGrid, which returns at once while it is false.
            m_bNumbersRead = true;
            LayOutGrid();
        },
        [this](const QString& failure) { MessageBox(this, failure, ReadFailureCaption(), MB_OK); });
}

void CDlgYdTxyd::LayOutGrid()
{
    // Whichever of the two reads ends last gets past this test; m_dtDay stays invalid until the
    // clock has been read.
    if (!m_bNumbersRead || !m_dtDay.isValid())
        return;
    const CLobbixApp* app = AfxGetLobbixApp();
    m_dtDayStart = planner::DayStartOf(m_dtDay.date(), ShiftStart());
    m_layout = planner::PlannerLayout(m_dtDayStart, app ? app->m_nYdsc : planner::kFallbackSlotMinutes);
    m_nSlots = m_layout.SlotCount();

    // One more than the data in both directions, for the headers: 48 slots and 10 numbers make 49
    // rows and 11 columns.
    m_Grid.SetColumnCount(m_nNumbers + 1);
    m_Grid.SetRowCount(m_nSlots + 1);
    m_Grid.SetFixedRowCount(1);
    m_Grid.SetFixedColumnCount(1);
    m_Grid.SetBkColor(kPlannerBackground);
    m_Grid.SetColumnWidth(0, kLabelColumnWidth);
    m_Grid.SetRowHeight(0, kRowHeight);
    for (int slot = 1; slot <= m_nSlots; ++slot) {
        m_Grid.SetRowHeight(slot, kRowHeight);
        m_Grid.SetItemText(slot, 0, m_layout.SlotLabel(slot));
    }
    for (int column = 1; column <= m_nNumbers; ++column) {
        m_Grid.SetColumnWidth(column, kNumberColumnWidth);
        m_Grid.SetItemText(0, column, m_numbers[size_t(column - 1)].Heading());
    }
    FillCells();
}

void CDlgYdTxyd::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgYdTxyd::OnDateChange()
{
    // The time of day is kept and just the date replaced. The rows and their labels stay as
    // LayOutGrid made them; the layout's start moves, so SlotStart and SlotEnd give times on the
    // new day.
    m_dtDay = QDateTime(m_pickDay->date(), m_dtDay.time());
    m_dtDayStart = planner::DayStartOf(m_dtDay.date(), ShiftStart());
    m_layout.SetDayStart(m_dtDayStart);
    if (m_initialised && m_bNumbersRead)
        FillCells();
}

void CDlgYdTxyd::FillCells()
{
    // Read off the window's thread; the cells show what they showed until then.
    varnik::ReadOnOpening<std::vector<std::vector<planner::SlotHolder>>>(
        &m_Grid, &g_mainGlobal,
        [layout = m_layout, numbers = m_numbers](CADODatabase& db) {
            return planner::FindSlotHolders(db, layout, numbers);
        },
        [this](std::vector<std::vector<planner::SlotHolder>> holders) {
            // Bounded by the grid and by the result, so neither is indexed past its end if their
            // sizes differ.
            for (int slot = 1; slot <= m_nSlots && slot <= int(holders.size()); ++slot) {
                for (int column = 1; column <= m_nNumbers && column <= int(holders[size_t(slot - 1)].size());
                     ++column) {
                    const planner::SlotHolder& holder = holders[size_t(slot - 1)][size_t(column - 1)];
                    m_Grid.SetItemText(slot, column, holder.reserver);
                    // This id becomes m_nYdsy of the slot dialog, where a value below 1 reserves
                    // the slot and a larger one cancels that reservation.
                    m_Grid.SetItemData(slot, column, holder.reservationId);
                }
            }
            m_Grid.Refresh();
        },
        [this](const QString& failure) { MessageBox(this, failure, ReadFailureCaption(), MB_OK); });
}

void CDlgYdTxyd::OnGridDblClk()
{
    const CCellRange range = m_Grid.GetSelectedCellRange();
    const int row = range.GetMinRow();
    const int column = range.GetMinCol();
    // One cell, and one of the slot cells: a header cannot be reserved.
    if (range.GetMinRow() != range.GetMaxRow() || range.GetMinCol() != range.GetMaxCol() || row < 1 ||
        row > m_nSlots || column < 1 || column > m_nNumbers) {
        MessageBox(this, QStringLiteral("请选择单个时间单元格！"), QStringLiteral("提示"), MB_OK);
        return;
    }
    CDlgYdYdinfo dialog(this);
    dialog.m_nYdsy = int(m_Grid.GetItemData(row, column));
    // Grid columns count from 1 and the vector from 0: a double-click in row 3, column 2 passes
    // m_arNumbers[1] with the start and end of slot 3, as the layout counts slots from 1 like the
    // rows.
    dialog.m_nBhIndex = m_arNumbers[size_t(column - 1)];
    dialog.m_dtStart = m_layout.SlotStart(row);
    dialog.m_dtEnd = m_layout.SlotEnd(row);
    // A dismissed dialog leaves the cells as they are; after an accepted one they are read again,
    // without laying out the grid anew.
    if (RunModal(dialog) == IDOK)
        FillCells();
}

void CDlgYdTxyd::OnOK()
{
}

void CDlgYdTxyd::OnCancel()
{
    reject();
}
