/*
 * Decides what a board tile shows, without touching the database or a painter. Compose first
 * derives the tile's state from the inputs in TileData, then hands over to ComposeRoom or
 * ComposeNumber by venue kind; these fill a TileLook with a colour or picture and a list of texts
 * with their bands, which the painter later works through. Because GetTileState also tells the
 * queries which texts to read, a change in its rules alters both what is read and what is drawn.
 */
#include "TileState.h"

#include <platform/Money.h>

namespace {

const QColor kBlack(0, 0, 0);
const QColor kOccupiedFill(235, 135, 135);
const QColor kHourlyFill(242, 176, 223);
const QColor kReservedFill(255, 255, 0);
const QColor kVacantFill(164, 238, 108);

// Line bands by their top and bottom, relative to the tile height h.
struct LineBand {
    int top;
    int bottomFromHeight;
};
constexpr LineBand kLine1{-41, -6};
constexpr LineBand kLine2{-16, -1};
constexpr LineBand kLine3{9, 4};
constexpr LineBand kNameLine{51, -5};

void AddText(TileLook& look, int w, int h, const QString& text, LineBand band, const QColor& colour = kBlack)
{
    look.texts.push_back({text, TileStateCalculator::Band(w, band.top, h + band.bottomFromHeight), colour});
}

void SetFill(TileLook& look, const QColor& colour, int right = 55)
{
    look.hasFill = true;
    look.fill = colour;
    // A QRect built from two points includes both corners: the default right of 55 fills columns 5
    // to 54 and rows 5 to 49, ending above the name line at 51.
    look.fillRect = QRect(QPoint(5, 5), QPoint(right - 1, 49));
}

void SetPicture(TileLook& look, TilePicture picture)
{
    look.picture = picture;
    look.picturePos = QPoint(6, 8);
    look.pictureClip = QRect(6, 8, 51, 46);
}

void ComposeRoom(TileLook& look, const TileData& data, int w, int h)
{
    switch (look.state) {
    case TileOwnUse:
    case TileContract:
    case TileGroup:
    case TileWalkIn:
    case TileSigned:
    case TileLongStay:
    case TileHourly:
        if (look.state == TileHourly)
            SetFill(look, kHourlyFill, 60);
        else
            SetFill(look, kOccupiedFill);
        AddText(look, w, h, data.guestName, kLine1);
        AddText(look, w, h, money::Format(data.price), kLine2);
        AddText(look, w, h, money::Format(data.amountPaid), kLine3);
        break;
    case TileReserved:
        SetFill(look, kReservedFill);
        AddText(look, w, h, QStringLiteral("预定"), kLine1);
        AddText(look, w, h, data.reserver, kLine2);
        AddText(look, w, h, data.reservationSecond, kLine3);
        break;
    case TileVacant:
        SetFill(look, kVacantFill);
        AddText(look, w, h, data.typeName, {-41, -5});
        AddText(look, w, h, money::Format(data.allDayPrice), {-16, 14});
        break;
    case TileRepair:
        SetPicture(look, TilePicture::Repair);
        break;
    case TileDirty:
        SetPicture(look, TilePicture::Dirty);
        break;
    }
    AddText(look, w, h, data.strbhname, kNameLine);
}

void ComposeNumber(TileLook& look, const TileData& data, int w, int h)
{
    switch (look.state) {
    case TileReserved:
        SetFill(look, kReservedFill);
        AddText(look, w, h, QStringLiteral("预定"), kLine1);
        AddText(look, w, h, data.reserver, kLine2);
        AddText(look, w, h, data.reservationSecond, kLine3);
        break;
    case TileRepair:
    case TileDirty:
        SetPicture(look, look.state == TileRepair ? TilePicture::Repair : TilePicture::Dirty);
        AddText(look, w, h, data.alias, {17, 12});
        break;
    case TileVacant:
        SetFill(look, kVacantFill);
        AddText(look, w, h, data.alias, kLine3);
        break;
    // Unlike a room, an hourly number lands here too and gets the common occupied fill.
    default:
        SetFill(look, kOccupiedFill);
        AddText(look, w, h, data.startTime, kLine1);
        AddText(look, w, h, money::Format(data.amountPaid), kLine2);
        AddText(look, w, h, data.alias, kLine3);
        break;
    }
    AddText(look, w, h, data.strbhname, kNameLine, TileStateCalculator::ServiceStateColour(data.serviceState));
}

} // namespace

TileState TileStateCalculator::GetTileState(const TileData& data)
{
    if (!data.numberFound)
        return TileVacant;
    switch (static_cast<lobbix::NumberState>(data.nbhzt)) {
    case lobbix::NumberState::Vacant:
        return data.reservationInForce ? TileReserved : TileVacant;
    case lobbix::NumberState::Occupied:
        // Hourly use outranks the bill, whatever its type; a number without a bill counts as
        // walk-in, the same as type 0.
        if (data.hourlyUsage)
            return TileHourly;
        if (!data.billFound)
            return TileWalkIn;
        switch (data.nlblx) {
        case 0:
            return TileWalkIn;
        case 1:
            return TileGroup;
        case 2:
            return TileContract;
        case 3:
            return TileLongStay;
        case 4:
            return TileSigned;
        default:
            return TileOwnUse;
        }
    case lobbix::NumberState::Repair:
        return TileRepair;
    case lobbix::NumberState::Dirty:
        return TileDirty;
    default:
        return TileVacant;
    }
}

int TileStateCalculator::GetServiceState(bool serviceFound, const QDateTime& plannedEnd, const QDateTime& serverNow)
{
    if (!serviceFound)
        return 0;
    // Overdue is tested first, as it also meets the next condition. For a planned end of 15:00:00,
    // 14:55:00 still gives 1, 14:55:01 gives 2, 15:00:00 gives 2 and 15:00:01 gives 3.
    if (serverNow > plannedEnd)
        return 3;
    if (serverNow > plannedEnd.addSecs(-5 * 60))
        return 2;
    return 1;
}

QColor TileStateCalculator::ServiceStateColour(int serviceState)
{
    switch (serviceState) {
    case 1:
        return QColor(0, 255, 0);
    case 2:
        return QColor(0, 0, 255);
    case 3:
        return QColor(255, 0, 0);
    default:
        return kBlack;
    }
}

TileLook TileStateCalculator::Compose(const TileData& data, int venueKind, int w, int h)
{
    TileLook look;
    look.state = GetTileState(data);
    if (!data.stateRead) {
        // A state that could not be read is shown as none, never as vacant.
        AddText(look, w, h, data.strbhname, kNameLine, kBlack);
        return look;
    }
    if (Is(venueKind, lobbix::VenueKind::GuestRooms))
        ComposeRoom(look, data, w, h);
    else
        ComposeNumber(look, data, w, h);
    return look;
}

QRect TileStateCalculator::Band(int w, int top, int bottom)
{
    // The band is 43 wide around the middle: w = 60 gives left 9 and right 52, so columns 9 to 51,
    // and the painter elides texts to that width.
    const int left = w / 2 - 21;
    const int right = w / 2 + 22;
    return QRect(left, top, right - left, bottom - top);
}
