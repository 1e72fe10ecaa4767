/*
 * Shows the numbers of the current venue kind as tiles and changes the state of the selected one.
 * What the window paints comes from one fill: FillTiles reads tiles and picture codes in the
 * background, hands them to the window, and DrawTile works from those stored values. A state
 * change passes through the shown state, a question or reason, the server's time and the write,
 * and then starts a new fill so that the tiles follow the database. m_initialised holds back
 * arranging on resize until OnInitDialog has started the first fill.
 */
#include "DlgKfftgl.h"

#include <rooms/DlgFtglWxyy.h>
#include <rooms/RoomDialogs.h>
#include <rooms/RoomStatePictures.h>
#include <rooms/RoomStates.h>

#include <board/BoardQueries.h>
#include <board/TileListCtrl.h>
#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/LobbixApp.h>

#include <Tablor/ADODatabase.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/PressReadNotice.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kPrompt = QStringLiteral("提示");

CLobbixApp* App()
{
    return AfxGetLobbixApp();
}

// With no entries the combo is left without a current item, which FillTiles passes on as -1.
void FillCombo(QComboBox* combo, const std::vector<BoardFilterEntry>& entries)
{
    combo->clear();
    for (const BoardFilterEntry& entry : entries)
        combo->addItem(entry.text, entry.data);
    combo->setCurrentIndex(0);
}

} // namespace

CDlgKfftgl::CDlgKfftgl(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("216"));
    setWindowTitle(QStringLiteral("房态管理"));
    m_typeFilter = platform::NumberedDropList(this, 1047);
    m_stateFilter = platform::NumberedDropList(this, 1048);
    m_tiles = new CTileListCtrl(this);
    m_tiles->setObjectName(QStringLiteral("1040"));
    m_tiles->SetTileDrawer([this](QPainter& painter, const QRect& rect, const CRoomTileItem& item, bool selected) {
        DrawTile(painter, rect, item, selected);
    });

    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1012, QStringLiteral("刷新")}, {1013, QStringLiteral("需要维修")}, {1014, QStringLiteral("维修完毕")},
               {1015, QStringLiteral("设为脏房")}, {1016, QStringLiteral("清洁完毕")}});
    connect(buttons.Button(1012), &QPushButton::clicked, this, &CDlgKfftgl::OnRefresh);
    connect(buttons.Button(1013), &QPushButton::clicked, this, &CDlgKfftgl::OnNeedRepair);
    connect(buttons.Button(1014), &QPushButton::clicked, this, &CDlgKfftgl::OnRepairDone);
    connect(buttons.Button(1015), &QPushButton::clicked, this, &CDlgKfftgl::OnSetDirty);
    connect(buttons.Button(1016), &QPushButton::clicked, this, &CDlgKfftgl::OnCleanDone);
    // The state buttons and the list are off during a read because ChangeState works on an item of
    // the list, and the end of the read replaces those items.
    m_reading = new platform::PressReadNotice(
        this, buttons.Button(1012),
        {buttons.Button(1013), buttons.Button(1014), buttons.Button(1015), buttons.Button(1016), m_tiles});

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("类型"), this));
    filters->addWidget(m_typeFilter);
    filters->addWidget(new QLabel(QStringLiteral("状态"), this));
    filters->addWidget(m_stateFilter);
    filters->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_reading);
    layout->addWidget(m_tiles, 1);
    layout->addLayout(buttons.layout);
    resize(640, 460);
    // Enter is routed to the empty OnOK; QDialog's own handling could press a button or close the
    // window.
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
}

CDlgKfftgl::~CDlgKfftgl() = default;

void CDlgKfftgl::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgKfftgl::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_initialised)
        ArrangeTiles();
}

void CDlgKfftgl::OnInitDialog()
{
    if (m_initialised)
        return;
    // Set before the filling starts, so that a second show event or a direct call does not fill
    // the filters twice.
    m_initialised = true;
    roomdialogs::FillTypeFilter(m_typeFilter);
    FillCombo(m_stateFilter, BoardQueries::StateFilterEntries());
    FillTiles();
}

void CDlgKfftgl::FillTiles()
{
    // The type filter is itself filled by a background read, so at the first fill it may have no
    // current data yet; that case gives -1.
    const auto filter = [](const QComboBox* combo) {
        return combo->currentData().isValid() ? combo->currentData().toInt() : -1;
    };
    // The rooms and their pictures read at one moment, and why the
    // pictures could not be read.
    struct Fill {
        std::vector<std::unique_ptr<CRoomTileItem>> tiles;
        std::unordered_map<int, int> pictures;
        QString failure;
    };
    // Venue kind, filters and clock are copied into the capture list on the window's thread,
    // because the first callback runs off it and must not touch widgets.
    varnik::ReadOnPress<Fill>(
        m_reading, &g_mainGlobal,
        [venueKind = CurrentVenueKind(), type = filter(m_typeFilter), state = filter(m_stateFilter),
         now = platform::WorkstationNow()](CADODatabase& db) {
            Fill fill;
            // The error travels back as data. If LoadTiles succeeded and PictureCodes failed, the
            // tiles read so far are still shown, with kUnknown as their picture.
            try {
                // The pictures are read here, all at one moment: a paint
                // reads nothing, so it has no failure to tell.
                roomstate::ReadAtOneMoment(db, [&] {
                    fill.tiles = roomstate::LoadTiles(db, venueKind, type, state);
                    if (Is(venueKind, lobbix::VenueKind::GuestRooms))
                        fill.pictures = roomstate::PictureCodes(db, venueKind, fill.tiles, now);
                });
            } catch (const CAdoError& error) {
                // The rooms show no picture until a fill reads them, never vacant.
                fill.pictures.clear();
                fill.failure = error.Description();
            }
            return fill;
        },
        [this](Fill fill) {
            // The codes go in before the items, so that a paint caused by SetItems finds the
            // pictures of the new rooms. Arranging needs the new item count, and the message comes
            // last, over a finished window.
            m_pictures = std::move(fill.pictures);
            m_tiles->SetItems(std::move(fill.tiles));
            ArrangeTiles();
            if (!fill.failure.isEmpty())
                MessageBox(this, fill.failure, kPrompt, MB_OK);
        },
        // The notice's line tells the failure.
        [this](const QString&) {
            m_pictures.clear();
            m_tiles->DeleteAllItems();
            ArrangeTiles();
        });
}

void CDlgKfftgl::ArrangeTiles()
{
    m_tiles->SetPositions(roomstate::ArrangeTiles(m_tiles->GetItemCount(), m_tiles->ClientWidth()));
}

int CDlgKfftgl::ShownPicture(int nbhIndex) const
{
    const auto picture = m_pictures.find(nbhIndex);
    return picture == m_pictures.end() ? roompicture::kUnknown : picture->second;
}

// Guest rooms are drawn from the picture code computed at the fill; other venue kinds have no such
// codes and are drawn from the item's own state nbhzt.
void CDlgKfftgl::DrawTile(QPainter& painter, const QRect& itemRect, const CRoomTileItem& item, bool selected)
{
    const CLobbixApp* app = App();
    const int trim = app ? app->m_nTbpyl : 0;
    if (Is(CurrentVenueKind(), lobbix::VenueKind::GuestRooms)) {
        RoomStatePictures::DrawTile(painter, itemRect, trim, RoomStatePictures::RoomPicture(ShownPicture(item.nbhIndex)),
                                    QPoint(6, 8), item.strbhname, selected);
    } else {
        RoomStatePictures::DrawTile(painter, itemRect, trim, RoomStatePictures::NumberPicture(item.nbhzt),
                                    QPoint(4, 3), item.strbhname, selected);
    }
}

void CDlgKfftgl::ChangeState(RoomStateCommand command)
{
    // The list owns the item behind this pointer and SetItems replaces it, so no fill may start
    // before Apply has used the tile.
    const CRoomTileItem* tile = m_tiles->GetItemData(m_tiles->GetSelectionMark());
    if (!tile) {
        MessageBox(this, QStringLiteral("请选择牌号"), kPrompt, MB_OK);
        return;
    }
    // Compares with the state read at the last fill, which spares the operator a pointless
    // question. The state may have changed since, so Apply can still answer NotAllowed.
    if (tile->nbhzt != roomstate::FromState(command)) {
        MessageBox(this, QStringLiteral("该牌号不能修改状态"), kPrompt, MB_OK);
        return;
    }
    QString reason;
    if (command == RoomStateCommand::NeedRepair) {
        CDlgFtglWxyy dialog(this);
        if (RunModal(dialog) != IDOK)
            return;
        reason = dialog.m_strReason;
    } else if (MessageBox(this, roomstate::Question(command), kPrompt, MB_YESNO) != IDYES) {
        return;
    }

    // Read after the answer, so the change carries the time it was confirmed, not the time the
    // question appeared.
    QDateTime now;
    if (!ReadStepTime(this, now, MemberServerTime))
        return;
    QString failure;
    const RoomStateOutcome outcome = roomstate::Apply(*g_mainGlobal.GetConnection(), command, tile->nbhIndex,
                                                      tile->strbhname, reason, g_mainGlobal.m_nzhindex, now, &failure);
    if (outcome == RoomStateOutcome::NotAllowed)
        MessageBox(this, QStringLiteral("该牌号不能修改状态"), kPrompt, MB_OK);
    else if (outcome == RoomStateOutcome::Failed)
        MessageBox(this, failure, kPrompt, MB_OK);
    // Runs after a refusal or failure too: a number changed by another workstation then shows its
    // present state.
    FillTiles();
}

void CDlgKfftgl::OnRefresh()
{
    FillTiles();
}

void CDlgKfftgl::OnNeedRepair()
{
    ChangeState(RoomStateCommand::NeedRepair);
}

void CDlgKfftgl::OnRepairDone()
{
    ChangeState(RoomStateCommand::RepairDone);
}

void CDlgKfftgl::OnSetDirty()
{
    ChangeState(RoomStateCommand::SetDirty);
}

void CDlgKfftgl::OnCleanDone()
{
    ChangeState(RoomStateCommand::CleanDone);
}

void CDlgKfftgl::OnOK()
{
}

