/*
 * Builds the board window and keeps it in step with the database: tabs, command buttons, filters,
 * room tiles and the bill lines of the selected tile. Buttons, keys and the context menu all lead
 * to OnCommand, which passes the gates and opens a dialog; a double click on a tile goes through
 * RunTarget instead. When a dialog returns, the tile states are read in one pass into m_tileData,
 * and painting draws from that map without touching the database. A minute timer runs the
 * BoardTimer work and then reads the tiles again. The controls must exist before OnInitialUpdate,
 * which creates the query objects, fills the controls and starts the timer.
 */
#include "LobbixView.h"

#include "BoardQueries.h"
#include "BoardTimer.h"
#include "TileListCtrl.h"
#include "TilePainter.h"
#include "TileQueries.h"

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/LobbixApp.h>

#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>

#include <platform/Clock.h>
#include <platform/MessageBox.h>
#include <platform/PlainText.h>
#include <platform/Reporting.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int kBoardTimerId = 10000;
constexpr int kBoardTimerPeriod = 60000;

// Dialog units of the board's template in pixels.
QRect Dlu(int x, int y, int w, int h)
{
    // Horizontal units count 1.5 pixels and vertical ones 1.625, each value rounded by itself:
    // (125, 6, 51, 14) becomes x 188, y 10, width 77, height 23.
    return QRect(qRound(x * 1.5), qRound(y * 1.625), qRound(w * 1.5), qRound(h * 1.625));
}

// The board's background pattern (64 x 64).
QImage MakeBackground()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(232, 238, 246));
    QPainter p(&image);
    p.setPen(QColor(222, 230, 241));
    // Diagonals 8 pixels apart. Starting at -64 also covers the corner whose lines enter from the
    // left edge, and since 64 is a multiple of 8 the pattern joins up when it is repeated.
    for (int i = -64; i < 64; i += 8)
        p.drawLine(i, 64, i + 64, 0);
    return image;
}

// The server time of the member context; the workstation's while it is
// closed. A read that fails throws CAdoError.
QDateTime ServerNow()
{
    QDateTime now = platform::WorkstationNow();
    g_memberGlobal.GetServerDate(now);
    return now;
}

} // namespace

CLobbixView::CLobbixView(QWidget* parent)
    : QWidget(parent)
    , m_dialogs(&BoardDialogs::Standard())
    , m_background(MakeBackground())
{
    // Must be known before OnInitialUpdate, which chooses captions, queries and filters by it.
    // Without an application object the member keeps its default.
    if (const CLobbixApp* app = AfxGetLobbixApp())
        m_nVenueKind = app->m_nVenueKind;
    CreateControls();
    // Set on the application because a key press goes to the focused child control, not to the
    // board; eventFilter narrows it down to the board's own widgets.
    qApp->installEventFilter(this);
    OnInitialUpdate();
}

CLobbixView::~CLobbixView()
{
    // The tile list is a child widget and outlives the view's members, as QWidget's destructor
    // deletes it later. It is emptied while those members still exist.
    m_tileList->DeleteAllItems();
}

void CLobbixView::CreateControls()
{
    setObjectName(QStringLiteral("CLobbixView"));
    setFocusPolicy(Qt::StrongFocus);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("1189"));
    m_tabs->setGeometry(Dlu(8, 8, 107, 353));
    // Makes a tab page with a layout, into which SetMessagePanel and SetNotesPanel later put their
    // panels. Only the first page starts with a label.
    auto page = [this](QWidget*& placeholder, bool statText) {
        auto* container = new QWidget(m_tabs);
        auto* layout = new QVBoxLayout(container);
        layout->setContentsMargins(2, 2, 2, 2);
        if (statText) {
            // Stands in for the message panel until it is set.
            auto* label = platform::PlainLabel(container);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(true);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            layout->addWidget(label);
            placeholder = label;
        } else {
            placeholder = nullptr;
        }
        return container;
    };
    QWidget* statLabel = nullptr;
    QWidget* unused = nullptr;
    m_tabs->addTab(page(statLabel, true), QString());
    m_tabs->addTab(page(unused, false), QString());
    m_statPlaceholder = static_cast<QLabel*>(statLabel);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CLobbixView::OnSelchangeTab);

    // Captions and sizes are starting values: OnInitialUpdate sets the caption for the venue kind
    // and FitButtonRow the size. OnInitialUpdate finds the buttons with at(), which throws for an
    // unknown id, so every button BoardCommandTable::Buttons returns needs a row here.
    const struct {
        int id;
        const char* caption;
        QRect rect;
    } buttons[] = {
        {CmdCheckIn, "来宾登记(F2)", Dlu(125, 6, 51, 14)},
        {CmdCheckout, "宾客结账(F3)", Dlu(177, 6, 51, 14)},
        {CmdChangeNumber, "更换牌号(F4)", Dlu(229, 6, 51, 14)},
        {CmdChangeRegistration, "更换登记(F5)", Dlu(281, 6, 51, 14)},
        {CmdReRegister, "重新登记(F6)", Dlu(333, 6, 51, 14)},
        {CmdMergeBills, "合并账单(F7)", Dlu(385, 6, 51, 14)},
        {CmdSplitBill, "拆分账单(F8)", Dlu(437, 6, 51, 14)},
        {CmdConsumption, "消费登记(F9)", Dlu(489, 6, 51, 14)},
        {CmdRefresh, "刷新(F10)", Dlu(320, 30, 51, 14)},
    };
    m_filterFrame = new QFrame(this);
    m_filterFrame->setFrameShape(QFrame::StyledPanel);
    m_filterFrame->setGeometry(Dlu(124, 24, 546, 24));
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.caption), this);
        button->setObjectName(QString::number(b.id));
        button->setGeometry(b.rect);
        // A click leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        // Copied for the lambda, which outlives this local table.
        const int id = b.id;
        connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        m_buttons[b.id] = button;
    }

    m_typeLabel = new QLabel(QStringLiteral("类型"), this);
    m_typeLabel->setGeometry(Dlu(131, 31, 24, 14));
    m_typeFilter = new QComboBox(this);
    m_typeFilter->setObjectName(QStringLiteral("1047"));
    m_typeFilter->setGeometry(Dlu(157, 31, 64, 13));
    m_stateLabel = new QLabel(QStringLiteral("状态"), this);
    m_stateLabel->setGeometry(Dlu(229, 31, 20, 14));
    m_stateFilter = new QComboBox(this);
    m_stateFilter->setObjectName(QStringLiteral("1048"));
    m_stateFilter->setGeometry(Dlu(251, 31, 64, 13));
    // Room names and pay-TV titles come from the databases: shown as text.
    m_dueOut = platform::PlainLabel(this);
    m_dueOut->setObjectName(QStringLiteral("1061"));
    m_dueOut->setGeometry(Dlu(389, 30, 259, 13));

    m_tileList = new CTileListCtrl(this);
    m_tileList->setObjectName(QStringLiteral("1040"));
    m_tileList->setGeometry(Dlu(124, 54, 551, 317));
    // The list calls back into the view to paint, because the states it paints are kept here in
    // m_tileData.
    m_tileList->SetTileDrawer([this](QPainter& painter, const QRect& rect, const CRoomTileItem& item,
                                     bool selected) { DrawTile(painter, rect, item, selected); });
    // Both handlers ignore the index and go by the selection mark, so the list must have set the
    // mark before it emits these signals.
    connect(m_tileList, &CTileListCtrl::itemClicked, this, [this](int) { ShowBillLines(); });
    connect(m_tileList, &CTileListCtrl::itemDoubleClicked, this, [this](int) { OnDblclkTile(); });

    m_billList = new QTreeWidget(this);
    m_billList->setObjectName(QStringLiteral("1187"));
    m_billList->setGeometry(Dlu(5, 373, 670, 70));
    m_billList->setRootIsDecorated(false);
    m_billList->setAlternatingRowColors(false);
    m_billList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_billList->setUniformRowHeights(true);
    m_billList->header()->setStretchLastSection(false);
    m_billList->header()->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: rgb(226,226,226); "
                                                       "border: 1px solid rgb(200,200,200); padding: 2px; }"));
    m_billList->setStyleSheet(QStringLiteral("QTreeWidget { background: white; }"));

    // The view's own timer drives BoardTimer::OnTimer, so BoardTimer::Start is not called here;
    // with both timers running, each minute's work would be done twice.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QString::number(kBoardTimerId));
    m_timer->setInterval(kBoardTimerPeriod);
    connect(m_timer, &QTimer::timeout, this, &CLobbixView::OnTimer);
    m_boardWork = new ::BoardTimer(this);
    connect(m_boardWork, &::BoardTimer::DueOutChanged, m_dueOut,
            [this](const QString& text) { platform::SetPlainText(m_dueOut, text); });
    // Charges that could not be posted stay listed, in the tool tip of the
    // due-out line and under the statistics, until they are.
    connect(m_boardWork, &::BoardTimer::PendingVodChanged, m_dueOut, &QLabel::setToolTip);
    connect(m_boardWork, &::BoardTimer::PendingVodChanged, this, &CLobbixView::SetPendingVod);
}

void CLobbixView::OnInitialUpdate()
{
    // A second run would add the filter entries again.
    if (m_initialised)
        return;
    m_initialised = true;

    m_tabs->setTabText(0, QStringLiteral("状态"));
    m_tabs->setTabText(1, QStringLiteral("便签"));

    const QString numberTitle = Is(VenueKind(), lobbix::VenueKind::GuestRooms) ? QStringLiteral("房号") : QStringLiteral("牌号");
    m_billList->setColumnCount(9);
    m_billList->setHeaderLabels({QStringLiteral("项目"), QStringLiteral("价格"), QStringLiteral("数目"),
                                 QStringLiteral("时间"), numberTitle, QStringLiteral("赠送"), QStringLiteral("账号"),
                                 QStringLiteral("折扣"), QStringLiteral("特殊要求")});
    int widths[] = {140, 80, 80, 130, 80, 80, 80, 80, 200};
    // The time column fits a whole "yyyy-MM-dd HH:mm:ss" in the font used here.
    const int timeWidth = m_billList->fontMetrics().horizontalAdvance(QStringLiteral("2026-05-01 00:00:00")) + 16;
    // The fixed width is a minimum: the column grows when the sample text plus 16 pixels needs
    // more than 130.
    widths[3] = qMax(widths[3], timeWidth);
    for (int i = 0; i < 9; ++i)
        m_billList->setColumnWidth(i, widths[i]);

    m_queries = std::make_unique<BoardQueries>(g_mainGlobal.GetConnection(), VenueKind());
    // ServerNow is handed over as a function, so the time can be read afresh for each use; that
    // reading may throw CAdoError.
    m_tileQueries = std::make_unique<TileQueries>(g_mainGlobal.GetConnection(), VenueKind(), [] { return ServerNow(); });

    // What the table says is kept apart from the button's actual state, because UpdateButtonStates
    // combines it with the availability of the dialogs, which SetDialogs can change later.
    const std::vector<BoardButton> buttons =
        BoardCommandTable::Buttons(VenueKind(), [this](int right) { return HasRight(right); });
    for (const BoardButton& b : buttons) {
        m_buttons.at(b.id)->setText(b.caption);
        m_tableEnabled[b.id] = b.enabled;
        m_disabledReasons[b.id] = b.disabledReason;
    }
    // Comes after the captions, since the sizes are taken from them.
    FitButtonRow();
    UpdateButtonStates();

    // The filters are filled before RefillTiles, which reads both. A venue kind without filters
    // starts with no tiles and no counts, but its timer runs all the same. CreateControls connects
    // no handler to the filters, so another choice shows at the next refill, such as F10.
    if (BoardCommandTable::FiltersEnabled(VenueKind())) {
        for (const BoardFilterEntry& entry : m_queries->TypeFilterEntries())
            m_typeFilter->addItem(entry.text, entry.data);
        m_typeFilter->setCurrentIndex(0);
        for (const BoardFilterEntry& entry : BoardQueries::StateFilterEntries())
            m_stateFilter->addItem(entry.text, entry.data);
        m_stateFilter->setCurrentIndex(0);
        RefillTiles();
        UpdateStatistics();
    } else {
        m_typeFilter->setEnabled(false);
        m_stateFilter->setEnabled(false);
    }

    m_timer->start();
}

void CLobbixView::FitButtonRow()
{
    // The template's sizes are too small for the captions in the system
    // font: each button is as wide and high as its caption needs, the row
    // keeps its order, start and one-pixel gaps; the filter lists are as
    // high as their text needs.
    const int commands[] = {CmdCheckIn,   CmdCheckout,   CmdChangeNumber, CmdChangeRegistration,
                            CmdReRegister, CmdMergeBills, CmdSplitBill,    CmdConsumption};
    const QRect first = Dlu(125, 6, 51, 14);
    // Each button starts one pixel after the one before it. The first is at 188 and at least 77
    // wide, so the second starts at 266; were its caption to need 100, the second would start at
    // 289.
    int x = first.left();
    for (int id : commands) {
        QPushButton* button = m_buttons.at(id);
        const int width = qMax(first.width(), button->sizeHint().width());
        button->setGeometry(x, first.top(), width, qMax(first.height(), button->sizeHint().height()));
        x += width + 1;
    }
    // Stands in the filter line, not in the row above, so it grows in place and moves nothing.
    QPushButton* refresh = m_buttons.at(CmdRefresh);
    refresh->resize(qMax(refresh->width(), refresh->sizeHint().width()),
                    qMax(refresh->height(), refresh->sizeHint().height()));
    for (QComboBox* filter : {m_typeFilter, m_stateFilter})
        filter->resize(filter->width(), qMax(filter->height(), filter->sizeHint().height()));
}

// A null pointer brings back the standard dialogs. The view keeps the pointer without ever
// deleting it, so the object must last as long as it is set here. The buttons follow at once, as
// their state depends on which dialogs are available.
void CLobbixView::SetDialogs(BoardDialogs* dialogs)
{
    m_dialogs = dialogs ? dialogs : &BoardDialogs::Standard();
    UpdateButtonStates();
}

// Refresh opens no dialog and is always available. Any other command needs a dialog name for this
// venue kind and a dialog set that offers it.
bool CLobbixView::CommandAvailable(int command) const
{
    if (command == CmdRefresh)
        return true;
    const CommandTarget target = BoardCommandTable::Target(command, VenueKind());
    return !target.dialog.isEmpty() && m_dialogs->IsAvailable(target.dialog);
}

// A button is enabled only when both the command table and the dialog set allow it. When both
// refuse, the tool tip gives the table's reason.
void CLobbixView::UpdateButtonStates()
{
    for (const auto& [id, enabled] : m_tableEnabled) {
        QPushButton* button = m_buttons.at(id);
        const bool available = CommandAvailable(id);
        button->setEnabled(enabled && available);
        // A disabled button says why.
        if (!enabled)
            button->setToolTip(m_disabledReasons[id]);
        else if (!available)
            button->setToolTip(QStringLiteral("此功能尚未提供"));
        else
            button->setToolTip(QString());
    }
}

// The panel set before is deleted first, so the one passed in must not be the one already shown;
// null leaves the page empty.
void CLobbixView::SetMessagePanel(QWidget* panel)
{
    QWidget* page = m_tabs->widget(0);
    if (m_statPlaceholder) {
        delete m_statPlaceholder;
        // ShowStatText tests this pointer, so clearing it stops writes to the deleted label.
        m_statPlaceholder = nullptr;
    }
    delete m_messagePanel;
    m_messagePanel = panel;
    if (panel)
        page->layout()->addWidget(panel);
}

void CLobbixView::SetNotesPanel(QWidget* panel)
{
    // As with the message panel, the old one is deleted before the new one goes in, and null just
    // removes it.
    delete m_notesPanel;
    m_notesPanel = panel;
    if (panel)
        m_tabs->widget(1)->layout()->addWidget(panel);
}

void CLobbixView::SetStatTextSink(std::function<void(const QString&)> sink)
{
    m_statSink = std::move(sink);
    // The board counted before its panel arrived: hand over what it has.
    if (m_statSink && !StatText().isEmpty())
        m_statSink(StatText());
}

// Returns null for an unknown id, which ButtonEnabled counts as disabled.
QPushButton* CLobbixView::Button(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

// Empty when the selection mark names no tile.
QString CLobbixView::SelectedName() const
{
    const CRoomTileItem* item = m_tileList->GetItemData(m_tileList->GetSelectionMark());
    return item ? item->strbhname : QString();
}

void CLobbixView::SelectTile(int index)
{
    m_tileList->SetSelectionMark(index);
}

TileState CLobbixView::GetTileState(int nbhIndex)
{
    return m_tileQueries->GetTileState(nbhIndex);
}

int CLobbixView::CountVacantOfType(int nlxbh)
{
    return m_queries->CountVacantOfType(nlxbh);
}

// Only a result of exactly 1 grants the right; any other value refuses it.
bool CLobbixView::HasRight(int right) const
{
    return g_mainGlobal.GetUserPodedom(g_mainGlobal.m_nzhindex, right) == 1;
}

bool CLobbixView::ButtonEnabled(int command) const
{
    const QPushButton* button = Button(command);
    return button && button->isEnabled();
}

// ---- Tiles -------------------------------------------------------------------

void CLobbixView::RefillTiles()
{
    // The order matters: the positions are worked out from the types of the new items, and the
    // repaint then reads their states.
    m_tileList->DeleteAllItems();
    // LoadTiles gets -1 when nothing is chosen or the entry carries no number, as when the filters
    // were never filled.
    auto filter = [](const QComboBox* combo) {
        const QVariant data = combo->currentIndex() >= 0 ? combo->currentData() : QVariant();
        return data.isValid() ? data.toInt() : -1;
    };
    m_tileList->SetItems(m_queries->LoadTiles(filter(m_typeFilter), filter(m_stateFilter)));
    ArrangeTiles();
    RepaintTiles();
}

void CLobbixView::ArrangeTiles()
{
    // Positions depend on the tile types in list order and on the list's width, so this runs after
    // every refill and every resize.
    std::vector<int> types;
    types.reserve(m_tileList->GetItemCount());
    for (int i = 0; i < m_tileList->GetItemCount(); ++i)
        types.push_back(m_tileList->GetItemData(i)->nlxbh);
    // Painting is held back so that the tiles do not appear at their old places while the
    // positions change.
    m_tileList->setUpdatesEnabled(false);
    m_tileList->SetPositions(BoardQueries::ArrangeTiles(types, m_tileList->ClientWidth()));
    m_tileList->setUpdatesEnabled(true);
}

void CLobbixView::DrawTile(QPainter& painter, const QRect& itemRect, const CRoomTileItem& item, bool selected)
{
    const CLobbixApp* app = AfxGetLobbixApp();
    TileData data;
    // A tile can be absent from the map, for instance after a failed read has cleared it. It is
    // then drawn with its name alone, and stateRead tells the painter whether states were read at
    // all.
    if (const auto read = m_tileData.find(item.nbhIndex); read != m_tileData.end()) {
        data = read->second;
    } else {
        data.nbhIndex = item.nbhIndex;
        data.strbhname = item.strbhname;
    }
    data.stateRead = m_tilesRead;
    TilePainter::DrawTile(painter, itemRect, data, VenueKind(), selected, app ? app->m_nTbpyl : 0);
}

// ---- Statistics and bill lines -------------------------------------------------

void CLobbixView::UpdateStatistics()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    QDateTime now;
    try {
        now = ServerNow();
    } catch (const CAdoError& error) {
        // Told as the counts' own reads are; the counts shown stay.
        platform::ReportError(error.Description());
        return;
    }
    // Holds the counts only. The pending charges are stored separately and joined in StatText, so
    // a recount does not lose them.
    m_strStatText = m_queries->BuildStatistics(now, app ? app->m_strShiftStart : QString());
    ShowStatText();
}

QString CLobbixView::StatText() const
{
    if (m_strPendingVod.isEmpty())
        return m_strStatText;
    // Charges arrive with plain line feeds, while this text uses "\r\n": "A\nB" is appended as
    // "A\r\nB\r\n". Nothing is put in between, so the break before the first charge must come from
    // the counts themselves.
    QString pending = m_strPendingVod;
    pending.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return m_strStatText + pending + QStringLiteral("\r\n");
}

void CLobbixView::SetPendingVod(const QString& text)
{
    // An unchanged text is not sent to the label and the sink again.
    if (text == m_strPendingVod)
        return;
    m_strPendingVod = text;
    ShowStatText();
}

void CLobbixView::ShowStatText()
{
    const QString text = StatText();
    if (m_statPlaceholder) {
        // The replacement changes the string in place, so it works on a copy; the sink below still
        // gets the "\r\n" form.
        QString shown = text;
        platform::SetPlainText(m_statPlaceholder, shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
    if (m_statSink)
        m_statSink(text);
}

void CLobbixView::ShowBillLines()
{
    // Without a selected tile the lines already shown stay, since the list is cleared only after
    // this check.
    const CRoomTileItem* item = m_tileList->GetItemData(m_tileList->GetSelectionMark());
    if (!item)
        return;
    m_billList->clear();
    QList<QTreeWidgetItem*> rows;
    for (const QStringList& line : m_queries->BillLines(item->nbhIndex))
        rows << new QTreeWidgetItem(line);
    // From here on the tree owns the rows, and the next clear() deletes them.
    m_billList->addTopLevelItems(rows);
}

// ---- Commands --------------------------------------------------------------------

void CLobbixView::OnRefresh()
{
    RefillTiles();
    UpdateStatistics();
}

void CLobbixView::OnCommand(int command)
{
    if (command == CmdRefresh) {
        OnRefresh();
        return;
    }
    // Keys and menu items do not pass through the button, so its state is checked here as well. A
    // disabled button ends the command silently, whereas a missing right is told. A gate of 0
    // means there is nothing to check.
    const CommandGate gate = BoardCommandTable::Gate(command);
    if (gate.button != 0 && !ButtonEnabled(gate.button))
        return;
    if (gate.right != 0 && !HasRight(gate.right)) {
        MessageBox(this, gate.refusal, QStringLiteral("提示"), MB_OK);
        return;
    }
    const CommandTarget target = BoardCommandTable::Target(command, VenueKind());
    if (!CommandAvailable(command))
        return;
    QString handedIn;
    switch (target.handIn) {
    case HandIn::Nothing:
        break;
    // The table decides what is handed in, from m_nDbbh, whether a tile is selected and that
    // tile's name.
    case HandIn::Number: {
        const CLobbixApp* app = AfxGetLobbixApp();
        handedIn = BoardCommandTable::HandedNumber(app ? app->m_nDbbh : 0, m_tileList->GetSelectionMark() >= 0,
                                                   SelectedName());
        break;
    }
    // A command for a room cannot run without a tile, so no dialog opens.
    case HandIn::SelectedRoom:
        if (m_tileList->GetSelectionMark() < 0)
            return;
        handedIn = SelectedName();
        break;
    }
    m_dialogs->Open(target.dialog, handedIn);
    ShowWhatTheDialogChanged();
}

// Opens a command's dialog for a given name instead of the current selection. The button's state
// already includes whether the dialog is available. The name is dropped when the command hands
// nothing in.
void CLobbixView::RunTarget(int command, const QString& name)
{
    if (!ButtonEnabled(command))
        return;
    const CommandTarget target = BoardCommandTable::Target(command, VenueKind());
    if (target.dialog.isEmpty())
        return;
    // The board is read again as soon as Open returns, so Open must return only when the dialog
    // has finished its changes.
    m_dialogs->Open(target.dialog, target.handIn == HandIn::Nothing ? QString() : name);
    ShowWhatTheDialogChanged();
}

void CLobbixView::ShowWhatTheDialogChanged()
{
    RepaintTiles();
    // The counts beside the board follow at once, not at the next F10.
    if (m_queries)
        UpdateStatistics();
}

void CLobbixView::RepaintTiles()
{
    // One read for all tiles: a repaint after a dialog shows what it
    // changed, without refilling the board, and painting reads nothing.
    if (m_tileQueries) {
        try {
            m_tileData = m_tileQueries->ReadTiles();
            m_tilesRead = true;
            // After a successful read the next failure is announced again.
            m_tileFailureTold = false;
        } catch (const CAdoError& error) {
            // The tiles show no state until a read succeeds, never vacant;
            // the failure is told once, not at every tick of the timer.
            m_tileData.clear();
            m_tilesRead = false;
            m_tileList->viewport()->update();
            // exchange returns the old value and sets the flag in one step: the first failure
            // finds false and shows the box, later ones find true. As the flag is set before the
            // box opens, a timer tick that fails while the box is up adds no second one.
            if (!std::exchange(m_tileFailureTold, true))
                MessageBox(this, error.Description(), QStringLiteral("提示"), MB_OK);
            return;
        }
    }
    m_tileList->viewport()->update();
}

void CLobbixView::OpenCheckIn(const QString& number)
{
    RunTarget(CmdCheckIn, number);
}

void CLobbixView::OpenCheckout(const QString& number)
{
    RunTarget(CmdCheckout, number);
}

void CLobbixView::OpenConsumption(const QString& number)
{
    RunTarget(CmdConsumption, number);
}

void CLobbixView::OnDblclkTile()
{
    const CRoomTileItem* item = m_tileList->GetItemData(m_tileList->GetSelectionMark());
    if (!item)
        return;
    // Copied so that nothing below depends on the item still being in the list; RefillTiles
    // deletes every item.
    const int nbhIndex = item->nbhIndex;
    const QString name = item->strbhname;

    int nbhzt = 0;
    QString repairReason;
    {
        // Read afresh, since the states in m_tileData can be as old as the last tick. The inner
        // block closes this recordset before any dialog opens.
        CADORecordset rs(g_mainGlobal.GetConnection());
        if (!rs.Open(QStringLiteral("select * from tbl_base_bhsz where nbhIndex=?"), {nbhIndex}) || rs.IsEOF())
            return;
        nbhzt = rs.FieldInt(QStringLiteral("nbhzt"));
        repairReason = rs.FieldString(QStringLiteral("strms"));
    }
    // The detailed state is looked up only when nbhzt is 0; for any other value TileVacant merely
    // fills the argument.
    const TileState state = nbhzt == 0 ? GetTileState(nbhIndex) : TileVacant;
    switch (BoardCommandTable::DoubleClick(nbhzt, state, VenueKind())) {
    case DoubleClickAction::ShowReservation: {
        CADORecordset rs(g_mainGlobal.GetConnection());
        // Of the reservations not yet lapsed by the workstation's clock, the one that starts
        // earliest is shown; the remaining rows are not read.
        if (!rs.Open(QStringLiteral("SELECT * FROM tbl_yd_ydb where nxtlbIndex=? and nbhIndex=? and nzt=0 "
                                    "and dtblsj >? order by DateKssj"),
                     {VenueKind(), nbhIndex, platform::WorkstationNow()}) ||
            rs.IsEOF())
            return;
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        const QString company =
            rs.FieldFloat(QStringLiteral("nkrlx")) == 0 ? QString() : rs.FieldString(QStringLiteral("strxydw"));
        // All five values go in with a single arg() call, which replaces them in one pass. With
        // chained calls, a "%2" inside a name would be taken for a placeholder.
        const QString text = QStringLiteral("预定人:%1\r\n协议单位:%2\r\n预定时间:%3\r\n保留开始:%4\r\n保留结束:%5")
                                 .arg(rs.FieldString(QStringLiteral("strydr")), company,
                                      rs.FieldODT(QStringLiteral("dtydsj")).toString(format),
                                      rs.FieldODT(QStringLiteral("DateKssj")).toString(format),
                                      rs.FieldODT(QStringLiteral("dtblsj")).toString(format));
        MessageBox(this, text, QStringLiteral("提示"), MB_OK);
        break;
    }
    case DoubleClickAction::CheckIn:
        OpenCheckIn(name);
        break;
    case DoubleClickAction::Checkout:
        OpenCheckout(name);
        break;
    case DoubleClickAction::Consumption:
        OpenConsumption(name);
        break;
    case DoubleClickAction::ShowRepairReason:
        MessageBox(this, repairReason, QStringLiteral("提示"), MB_OK);
        break;
    case DoubleClickAction::Nothing:
        break;
    }
}

std::vector<BoardMenuItem> CLobbixView::ContextMenuItems() const
{
    const CLobbixApp* app = AfxGetLobbixApp();
    std::vector<BoardMenuItem> items = BoardCommandTable::ContextMenu(VenueKind(), app ? app->m_nLockKind : 0);
    for (BoardMenuItem& item : items) {
        // An item is enabled as the board button that gates it.
        const int gateButton = BoardCommandTable::Gate(item.command).button;
        // The gate's right is not looked at here: OnCommand checks it when the item is chosen and
        // tells the refusal.
        item.enabled = CommandAvailable(item.command) && (gateButton == 0 || ButtonEnabled(gateButton));
    }
    return items;
}

void CLobbixView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu's commands concern a room, so no menu appears without a selected tile.
    if (m_tileList->GetSelectionMark() < 0)
        return;
    QMenu menu(this);
    for (const BoardMenuItem& item : ContextMenuItems()) {
        QAction* action = menu.addAction(item.text);
        action->setData(item.command);
        // As on the buttons and in the frame's menus: no screen, no command.
        action->setEnabled(item.enabled);
    }
    // exec returns null when the menu is closed without a choice. A chosen command still passes
    // all the gates in OnCommand.
    if (QAction* chosen = menu.exec(event->globalPos()))
        OnCommand(chosen->data().toInt());
}

// True means the key belongs to the board, even when OnCommand then refuses the command. Any
// modifier leaves the key to others, so Alt+F4 is not taken for F4.
bool CLobbixView::TranslateKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (modifiers != Qt::NoModifier)
        return false;
    const int command = BoardCommandTable::CommandForKey(qtKey);
    if (command == 0)
        return false;
    OnCommand(command);
    return true;
}

bool CLobbixView::eventFilter(QObject* watched, QEvent* event)
{
    // The board's keys are taken before the focused control or the frame's
    // shortcuts see them, while the focus is anywhere on the board.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // isAncestorOf is true only within the same window, so keys pressed in a message box or dialog
    // opened from the board are left to it.
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() != Qt::NoModifier || BoardCommandTable::CommandForKey(key->key()) == 0)
        return QWidget::eventFilter(watched, event);
    // Accepting the ShortcutOverride makes Qt deliver the key as an ordinary press instead of
    // firing a shortcut. The command runs on the KeyPress that follows, and so once, not twice,
    // for the pair of events.
    key->accept();
    if (event->type() == QEvent::KeyPress)
        TranslateKey(key->key(), key->modifiers());
    return true;
}

// ---- Window --------------------------------------------------------------------

void CLobbixView::OnSelchangeTab(int index)
{
    // The tab widget shows the panel of its page; nothing else changes.
    Q_UNUSED(index);
}

void CLobbixView::OnTimer()
{
    // A tick does not recount the statistics; their text changes here only when the pending pay-TV
    // charges do.
    m_boardWork->OnTimer();
    // Reservations lapse and services run late while nobody touches the board.
    RepaintTiles();
}

void CLobbixView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int cx = width();
    const int cy = height();
    // The left panel, the tiles and the bill lines; the bill list keeps its
    // bottom inside the board.
    const int billTop = cy - 140;
    // The bill list shrinks first: 130 pixels high from a board height of 690 up, 40 at 600, and
    // none at 560 or less. At a height of 800 it starts at 660 and ends at 790.
    const int billHeight = qMax(0, qMin(cy - 560, 130));
    m_tabs->setGeometry(12, 13, 161, qMax(0, qMin(Dlu(8, 8, 107, 353).height(), billTop - 13 - 8)));
    // The qMax calls keep a very small window from giving negative sizes. At 1000 by 800 the tiles
    // get 812 by 560 and end at 640, 20 pixels above the bill list.
    m_tileList->setGeometry(180, 80, qMax(0, cx - 180 - 8), qMax(0, cy - 240));
    // Must follow setGeometry, because the positions are worked out from the list's new width.
    ArrangeTiles();
    m_billList->setGeometry(10, billTop, qMax(0, cx - 20), billHeight);
}

void CLobbixView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A brush made from an image repeats it, so the small pattern covers a board of any size.
    painter.fillRect(rect(), QBrush(m_background));
}

void CLobbixView::closeEvent(QCloseEvent* event)
{
    // Empties the tiles on closing; the destructor does the same for a view that is destroyed
    // without having been closed.
    m_tileList->DeleteAllItems();
    QWidget::closeEvent(event);
}
