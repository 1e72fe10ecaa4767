/*
 * Shows the rooms as tiles, each with the picture of its state at a chosen moment. The opening
 * read of the clock proposes that moment, and OnQuery then loads tiles and states together in the
 * background. The states are kept in m_states by room index, apart from the tiles, and DrawTile
 * looks them up at each paint. New tiles or a new window size both lead to ArrangeTiles, which
 * works out the positions again.
 */
#include "DlgKfftfx.h"

#include <rooms/RoomDialogs.h>
#include <rooms/RoomReportControls.h>
#include <rooms/RoomStatePictures.h>
#include <rooms/RoomStates.h>

#include <board/BoardQueries.h>
#include <board/TileListCtrl.h>
#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Tablor/ADODatabase.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/PressReadNotice.h>
#include <platform/TimeOfDay.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const CLobbixApp* App()
{
    return AfxGetLobbixApp();
}

} // namespace

CDlgKfftfx::CDlgKfftfx(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("200"));
    setWindowTitle(QStringLiteral("房态分析"));
    m_time = platform::NumberedDateTime(this, 1081);
    m_typeFilter = platform::NumberedDropList(this, 1047);
    m_tiles = new CTileListCtrl(this);
    m_tiles->setObjectName(QStringLiteral("1145"));
    // The list hands each tile back to this dialog for painting, because the states are held here
    // and not in the items.
    m_tiles->SetTileDrawer([this](QPainter& painter, const QRect& rect, const CRoomTileItem& item, bool selected) {
        DrawTile(painter, rect, item, selected);
    });
    const platform::ButtonRow buttons = platform::MakeButtonRow(this, {{1079, QStringLiteral("查询")}});
    m_btnQuery = buttons.Button(1079);
    connect(buttons.Button(1079), &QPushButton::clicked, this, &CDlgKfftfx::OnQuery);
    m_reading = new platform::PressReadNotice(this, m_btnQuery, {m_tiles});
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("分析时间"), this));
    top->addWidget(m_time);
    top->addWidget(new QLabel(QStringLiteral("类型"), this));
    top->addWidget(m_typeFilter);
    top->addLayout(buttons.layout, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_reading);
    layout->addWidget(m_tiles, 1);
    resize(900, 600);
    UpdateData(false);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
    // The analysis starts at today's checkout time by the desk's clock: 查询 waits for it.
    ReadOpeningTime(this, {m_time, m_btnQuery}, [this](const QDateTime& now) {
        const CLobbixApp* app = App();
        QTime checkout = platform::ParseTimeOfDay(app ? app->m_strCheckoutTime : QString());
        // A checkout time that is missing or cannot be parsed becomes 12:00. With a checkout time
        // of 14:00, a dialog opened on 5 March at 09:20 proposes 5 March 14:00.
        if (!checkout.isValid())
            checkout = QTime(12, 0);
        m_dtAnalysis = QDateTime(now.date(), checkout);
        // m_dtQueried is the moment of the last finished query, while m_dtAnalysis follows the
        // edit as soon as 查询 is pressed. Until a query has finished, both hold the proposed time.
        m_dtQueried = m_dtAnalysis;
        m_time->setDateTime(m_dtAnalysis);
    });
}

void CDlgKfftfx::UpdateData(bool save)
{
    if (save)
        m_dtAnalysis = m_time->dateTime();
    else
        m_time->setDateTime(m_dtAnalysis);
}

void CDlgKfftfx::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgKfftfx::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The positions depend on the width of the tile list, so they are worked out again when the
    // dialog changes size.
    ArrangeTiles();
}

void CDlgKfftfx::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    roomdialogs::FillTypeFilter(m_typeFilter);
}

void CDlgKfftfx::OnQuery()
{
    // Lets a query run before the window was shown: the type filter is then set up here, and the
    // later showEvent finds it done.
    OnInitDialog();
    // No moment to analyse until the desk's clock is read.
    if (!m_btnQuery->isEnabled())
        return;
    UpdateData(true);
    // The rooms and their states read at one moment, and why the states
    // could not be read.
    struct Analysis {
        std::vector<std::unique_ptr<CRoomTileItem>> tiles;
        std::unordered_map<int, int> states;
        QString failure;
    };
    varnik::ReadOnPress<Analysis>(
        m_reading, &g_mainGlobal,
        [venueKind = CurrentVenueKind(),
         type = m_typeFilter->currentData().isValid() ? m_typeFilter->currentData().toInt() : -1,
         moment = m_dtAnalysis](CADODatabase& db) {
            Analysis analysis;
            try {
                // The states are read here, all at one moment: a paint reads
                // nothing, so it has no failure to tell.
                roomstate::ReadAtOneMoment(db, [&] {
                    // The tiles come first because StatesAt works out the states for exactly these
                    // rooms. If it throws, the tiles already loaded are still returned and appear
                    // without known states.
                    analysis.tiles = roomstate::LoadTiles(db, venueKind, type, -1);
                    analysis.states = roomstate::StatesAt(db, venueKind, analysis.tiles, moment);
                });
            } catch (const CAdoError& error) {
                // The rooms show no picture until a query reads them, never free.
                analysis.states.clear();
                analysis.failure = error.Description();
            }
            return analysis;
        },
        [this, moment = m_dtAnalysis](Analysis analysis) {
            m_dtQueried = moment;
            // The states are replaced before the tiles, so a paint of the new tiles finds the
            // states from the same read.
            m_states = std::move(analysis.states);
            m_tiles->SetItems(std::move(analysis.tiles));
            ArrangeTiles();
            if (!analysis.failure.isEmpty())
                MessageBox(this, analysis.failure, QStringLiteral("提示"), MB_OK);
        },
        [this, moment = m_dtAnalysis](const QString&) {
            m_dtQueried = moment;
            m_states.clear();
            m_tiles->DeleteAllItems();
            ArrangeTiles();
        });
}

void CDlgKfftfx::ArrangeTiles()
{
    // Positions are made for the present number of tiles, so this must follow each change of the
    // items.
    m_tiles->SetPositions(roomstate::ArrangeTiles(m_tiles->GetItemCount(), m_tiles->ClientWidth()));
}

int CDlgKfftfx::ShownState(int nbhIndex) const
{
    const auto state = m_states.find(nbhIndex);
    // A room without an entry counts as unknown. This covers rooms the read gave no state for and
    // the empty map after a failure.
    return state == m_states.end() ? roompicture::kUnknown : state->second;
}

void CDlgKfftfx::DrawTile(QPainter& painter, const QRect& itemRect, const CRoomTileItem& item, bool selected)
{
    const CLobbixApp* app = App();
    RoomStatePictures::DrawTile(painter, itemRect, app ? app->m_nTbpyl : 0,
                                RoomStatePictures::RoomPicture(ShownState(item.nbhIndex)), QPoint(6, 8),
                                item.strbhname, selected);
}

// Empty, so the key handler does not close the dialog through this slot.
void CDlgKfftfx::OnOK()
{
}

