/*
 * Shows the rooms of one type as clickable tiles, picked through a station list and a type list.
 * On first show the reads are chained, stations, then types, then rooms, because each query needs
 * an id the one before supplied. After that the user drives it: picking a station reloads the
 * types only, and the refresh button loads the rooms. The board widget holds the rooms it is
 * handed and works out tile places and badges anew at each paint.
 */
#include "DlgBxcx.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/OpeningReadControls.h>
#include <platform/PlainText.h>
#include <platform/PressReadNotice.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kTileWidth = 60;
constexpr int kTileHeight = 66;

QColor BadgeColour(BoxBadge badge)
{
    switch (badge) {
    case BoxBadge::InUse: return QColor(200, 40, 40);
    case BoxBadge::DueSoon: return QColor(240, 140, 0);
    case BoxBadge::Blocked: return QColor(40, 160, 60);
    case BoxBadge::Reserved: return QColor(40, 90, 200);
    case BoxBadge::None: break;
    }
    return {};
}

int TileOffset()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    return app ? app->m_nTbpyl : 0;
}

} // namespace

CBoxBoardView::CBoxBoardView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("1000"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    // At 580 wide a row holds nine tiles: the ninth starts at 509 and ends at 569.
    setMinimumSize(580, 300);
}

void CBoxBoardView::SetRooms(std::vector<CBoxInfo> rooms)
{
    m_rooms = std::move(rooms);
    // The selection is an index into the list just replaced; kept, it could mark another room or
    // point past the end.
    m_selected = -1;
    update();
}

void CBoxBoardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // One moment for the whole pass, so that all tiles are judged alike. A badge changes to
    // DueSoon on screen only with a repaint.
    const QDateTime now = platform::WorkstationNow();
    const std::vector<QPoint> positions = boxboard::TilePositions(int(m_rooms.size()), width());
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    painter.setFont(font);
    for (size_t i = 0; i < m_rooms.size(); ++i) {
        const int w = kTileWidth - TileOffset();
        const QRect tile(positions[i], QSize(w, kTileHeight - 2));
        painter.fillRect(tile, int(i) == m_selected ? QColor(235, 245, 255) : QColor(190, 215, 240));
        const int middle = tile.left() + w / 2;
        painter.fillRect(QRect(middle - 22, tile.top() + 5, 45, 36), QColor(150, 110, 70));
        const BoxBadge badge = boxboard::BadgeOf(m_rooms[i], now);
        if (badge != BoxBadge::None)
            painter.fillRect(QRect(middle - 22, tile.top() + 5, 22, 18), BadgeColour(badge));
        // Both corners are inclusive: in a tile 64 high the caption runs from 44 to 55 below the
        // top, 12 pixels, which is the font's pixel size.
        const QRect caption(QPoint(middle - 21, tile.top() + 44), QPoint(middle + 22, tile.bottom() - 8));
        painter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(
                             platform::DisplayText(m_rooms[i].m_strNumberName, platform::kDisplayLineLength, 1),
                             Qt::ElideRight, caption.width()));
    }
}

// Takes its positions from the same call and width as paintEvent, so a click finds the tile drawn
// there; the two must change together. The hit area is the full 60 x 66, whatever TileOffset takes
// off the drawing. A click between tiles leaves the selection as it was.
void CBoxBoardView::mousePressEvent(QMouseEvent* event)
{
    const std::vector<QPoint> positions = boxboard::TilePositions(int(m_rooms.size()), width());
    for (size_t i = 0; i < positions.size(); ++i)
        if (QRect(positions[i], QSize(kTileWidth, kTileHeight)).contains(event->position().toPoint())) {
            m_selected = int(i);
            update();
            return;
        }
}

CDlgBxcx::CDlgBxcx(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("143"));
    setWindowTitle(QStringLiteral("包厢查询"));
    m_comboStation = platform::NumberedDropList(this, 1004);
    m_comboType = platform::NumberedDropList(this, 1002);
    m_board = new CBoxBoardView(this);
    QPushButton* refresh = platform::NumberedButton(this, 1012, QStringLiteral("刷新"));
    // activated fires on the user's choice and not when code changes the index, so filling the
    // list does not set off OnStationChange; OnInitDialog asks for the types itself.
    connect(m_comboStation, &QComboBox::activated, this, &CDlgBxcx::OnStationChange);
    connect(refresh, &QPushButton::clicked, this, &CDlgBxcx::OnRefresh);
    m_reading = new platform::PressReadNotice(this, refresh);
    new platform::DialogKeys(this, [this] { OnOK(); }, {});
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("吧台"), this), 0, 0);
    top->addWidget(m_comboStation, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("类型"), this), 0, 2);
    top->addWidget(m_comboType, 0, 3);
    top->addWidget(refresh, 0, 4);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_reading);
    layout->addWidget(m_board, 1);
    resize(620, 420);
}

void CDlgBxcx::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgBxcx::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    // The stations, then the types of the first, then its board, each once
    // the one before is read.
    platform::FillComboWhenRead(
        m_comboStation,
        std::make_shared<varnik::OpeningResult>(&g_mainGlobal,
                                                [](CADODatabase& db, varnik::ResultRows& rows) {
                                                    for (const auto& [id, name] : boxboard::Stations(db))
                                                        rows.Add({{name}, id});
                                                }),
        [this] {
            // FillTypes returns without calling back when no station is current, so the refresh is
            // called directly here and runs with type -1.
            if (m_comboStation->currentIndex() < 0)
                OnRefresh();
            else
                FillTypes([this] { OnRefresh(); });
        },
        [this](const QString& failure) { platform::ShowComboReadFailure(m_comboType, failure); });
}

// Passes no callback, so the board keeps its rooms until the refresh button is pressed.
void CDlgBxcx::OnStationChange()
{
    FillTypes({});
}

void CDlgBxcx::FillTypes(std::function<void()> filled)
{
    if (m_comboStation->currentIndex() < 0)
        return;
    m_comboType->clear();
    // The station id is copied when the lambda is made, so the read does not touch the combo box.
    platform::FillComboWhenRead(
        m_comboType,
        std::make_shared<varnik::OpeningResult>(
            &g_mainGlobal, [station = m_comboStation->currentData().toInt()](CADODatabase& db, varnik::ResultRows& rows) {
                for (const auto& [id, name] : boxboard::Types(db, station))
                    rows.Add({{name}, id});
            }),
        std::move(filled));
}

// A failed read empties the board, so that rooms loaded earlier do not pass for the type now
// chosen.
void CDlgBxcx::OnRefresh()
{
    const int type = m_comboType->currentIndex() < 0 ? -1 : m_comboType->currentData().toInt();
    // Read off the window's thread; the board shows what it showed until then.
    varnik::ReadOnPress<std::vector<CBoxInfo>>(
        m_reading, &g_mainGlobal, [type](CADODatabase& db) { return boxboard::Rooms(db, type); },
        [this](std::vector<CBoxInfo> rooms) { m_board->SetRooms(std::move(rooms)); },
        // The notice's line tells the failure.
        [this](const QString&) { m_board->SetRooms({}); });
}

// Handed to DialogKeys as its action and left empty, so it neither accepts nor closes the dialog.
void CDlgBxcx::OnOK()
{
}
