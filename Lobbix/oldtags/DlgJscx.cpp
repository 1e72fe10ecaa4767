/*
 * Shows a department tree beside a board of technician tiles. Opening reads the departments in one
 * go, and AddSubDepartments builds the tree recursively from that list, storing each department's
 * id in its item. A change of selection runs FillTiles, which reads the tiles for the chosen id
 * and gives them to the board. The board keeps them in m_tiles and paints them itself at the
 * corners Positions computes.
 */
#include "DlgJscx.h"

#include <common/AppContext.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/MessageBox.h>
#include <platform/OpeningReadControls.h>
#include <platform/PlainText.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>

namespace {

constexpr int kTileWidth = 72;
constexpr int kTileHeight = 76;
constexpr int kDepartmentRole = Qt::UserRole;

QColor TileColour(int state)
{
    switch (state) {
    case 0: return QColor(60, 170, 70);   // waiting
    case 1: return QColor(200, 50, 50);   // serving
    case 3: return QColor(50, 100, 200);  // checking
    // State 2 and every other unlisted value are drawn grey.
    default: return QColor(200, 200, 200);
    }
}

} // namespace

CTechnicianBoard::CTechnicianBoard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("1000"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setMinimumSize(400, 300);
}

void CTechnicianBoard::SetTiles(std::vector<CTechnicianTile> tiles)
{
    m_tiles = std::move(tiles);
    update();
}

std::vector<QPoint> CTechnicianBoard::Positions(int count, int width)
{
    // On a 400-pixel board x runs 5, 83, 161, 239, 317; the next would be 395, and 395 + 75 = 470
    // is beyond 400, so the sixth tile goes to (5, 87). Below 80 pixels even the first tile wraps
    // and starts at y = 87.
    std::vector<QPoint> positions;
    int x = 5;
    int y = 5;
    for (int i = 0; i < count; ++i) {
        if (x + 75 > width) {
            y += 82;
            x = 5;
        }
        positions.emplace_back(x, y);
        x += 78;
    }
    return positions;
}

void CTechnicianBoard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    painter.setFont(font);
    // Computed at each paint from the present width, so resizing the board rearranges the tiles
    // without a new read.
    const std::vector<QPoint> positions = Positions(int(m_tiles.size()), width());
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        const QRect tile(positions[i], QSize(kTileWidth, kTileHeight - 2));
        painter.fillRect(tile, TileColour(m_tiles[i].m_nState));
        // For a tile at (5, 5) the text runs from x 10 to 72 and y 59 to 72, as QRect counts the
        // bottom edge as top + 73 = 78. That leaves one line for the 12-pixel font; longer numbers
        // are elided to its 63 pixels.
        const QRect text(QPoint(tile.left() + kTileWidth / 2 - 31, tile.top() + 54),
                         QPoint(tile.left() + kTileWidth / 2 + 31, tile.bottom() - 6));
        painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(
                             platform::DisplayText(m_tiles[i].m_strNumber, platform::kDisplayLineLength, 1),
                             Qt::ElideRight, text.width()));
    }
}

CDlgJscx::CDlgJscx(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("152"));
    setWindowTitle(QStringLiteral("技师查询"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1017"));
    m_tree->header()->hide();
    m_board = new CTechnicianBoard(this);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &CDlgJscx::FillTiles);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addWidget(m_board, 1);
    resize(640, 420);
}

void CDlgJscx::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgJscx::OnInitDialog()
{
    // Checked here as well as in showEvent, because the slot is public and may be called before
    // the first show.
    if (m_initialised)
        return;
    m_initialised = true;
    // The departments read at once, the tree built from them.
    varnik::ReadOnOpening<std::vector<oldtech::Department>>(
        m_tree, &g_mainGlobal, [](CADODatabase& db) { return oldtech::AllDepartments(db); },
        [this](std::vector<oldtech::Department> all) {
            m_tree->clear();
            // Departments at the top have -1 as their upper department; the null node makes them
            // top-level items.
            AddSubDepartments(all, nullptr, -1, 0);
        },
        [this](const QString& failure) { platform::ShowListReadFailure(m_tree, failure); });
    // With nothing chosen this reads the tiles for department 0, the value FillTiles uses for no
    // selection.
    FillTiles();
}

void CDlgJscx::AddSubDepartments(const std::vector<oldtech::Department>& all, QTreeWidgetItem* node, int department,
                                 int depth)
{
    // A department listed under itself, directly or further down, would
    // never end the fill.
    constexpr int kDeepest = 32;
    // The top level has depth 0, so depths 0 to 32 are filled, 33 levels at most.
    if (depth > kDeepest)
        return;
    for (const auto& [id, name] : oldtech::Departments(all, department)) {
        auto* item = node ? new QTreeWidgetItem(node, {name}) : new QTreeWidgetItem(m_tree, {name});
        item->setData(0, kDepartmentRole, id);
        AddSubDepartments(all, item, id, depth + 1);
        item->setExpanded(true);
    }
}

void CDlgJscx::FillTiles()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // In Qt the current item can be unselected, for example after Ctrl+click, so both are asked.
    const int department = item && item->isSelected() ? item->data(0, kDepartmentRole).toInt() : 0;
    // Read off the window's thread; the board shows what it showed until then.
    varnik::ReadOnOpening<std::vector<CTechnicianTile>>(
        m_board, &g_mainGlobal, [department](CADODatabase& db) { return oldtech::Tiles(db, department); },
        [this](std::vector<CTechnicianTile> tiles) { m_board->SetTiles(std::move(tiles)); },
        [this](const QString& failure) {
            // Emptied before the message, so the tiles of the department chosen before do not
            // stand beside the new selection.
            m_board->SetTiles({});
            MessageBox(this, failure, ReadFailureCaption(), MB_OK);
        });
}
