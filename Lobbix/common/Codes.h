#pragma once
// The suite's numeric codes as the front desk compares them. The database
// and the settings file keep the numbers; code names what they mean. Each
// enumeration keeps the suite's values, so a value read from a column or a
// setting converts with a plain cast (and a value outside the list simply
// matches none of the names). They live in namespace lobbix, beside the
// screens' own functions of the same names (VenueKind() and the like).

namespace lobbix {

// VenueKind: nxtlbIndex of every number, bill and item, and the kind of the
// installation (Install VenueKind).
enum class VenueKind : int {
    None = 0,       // not set
    GuestRooms = 1, // hotel rooms
    HandTags = 2,   // bath and sauna hand-tags
    // 3 to 5: the other number modes (private rooms, tables), named by the
    // installation in tbl_dic_xtlb; 3 and 5 keep a shorter menu.
    NumberMode3 = 3,
    NumberMode4 = 4,
    NumberMode5 = 5,
    Shop = 6,
};

// True for the number-mode kinds 2 to 5 (hand-tags, private rooms, tables).
constexpr bool IsNumberVenue(int venueKind)
{
    return venueKind >= int(VenueKind::HandTags) && venueKind <= int(VenueKind::NumberMode5);
}

constexpr bool Is(int code, VenueKind kind)
{
    return code == int(kind);
}

// TimingMode: nfs of a number's tariff and of its usage records.
enum class TimingMode : int {
    Timed = 0,                   // 计时
    AllDayFlat = 1,              // 全天包断
    AllDayFlatThenTimed = 2,     // 全天包断计时
    FlatPerSegment = 3,          // 分时包断
    FlatThenTimed = 4,           // 先包断后计时
    TimedThenFlat = 5,           // 先计时后包断
};

// CardMedium: HYKLB (CLobbixApp::m_nMemberCardKind), how members show their card.
enum class CardMedium : int {
    SerialReader = 0, // a card number from the serial reader, or typed
    IcCard = 1,       // an SLE4442 IC card holding balance and points
};

constexpr bool Is(int code, CardMedium medium)
{
    return code == int(medium);
}

// LockKind: ldms of section mensuo (CLobbixApp::m_nLockKind), the door-lock encoder.
enum class LockKind : int {
    None = 0,
    Lock9200T = 1, // LOCK9200T, CLockAdel
    Rfwrcom = 2,   // rfwrcom32, CLockLtkj
    HotelLock = 3, // HotelLock, CLockPMs
};

constexpr bool Is(int code, LockKind kind)
{
    return code == int(kind);
}

// NumberState: nbhzt of tbl_base_bhsz.
enum class NumberState : int {
    Vacant = 0,
    Occupied = 1,
    Repair = 2,
    Dirty = 3,
};

// BillState: nzdzt of tbl_jz_kdjl; the checkout kinds set 1 to 4.
enum class BillState : int {
    Open = 0,
    Settled = 1,
    OnAccount = 2,
    Free = 3,
    Void = 4,
};

// UsageState: nztbz of tbl_jz_kdbhsyb.
enum class UsageState : int {
    InUse = 0,
    Left = 1,
};

// RateMode of a room: nfs of its usage record. Any other value is the room
// type (nlxbh) whose price applies, charged per night.
enum class RoomRateMode : int {
    TwentyFourHours = -2, // 24小时房
    Hourly = -1,          // 钟点房
};

constexpr bool Is(int code, RoomRateMode mode)
{
    return code == int(mode);
}

// GuestKind: nlblx of tbl_jz_kdjl.
enum class GuestKind : int {
    Walkin = 0,   // 散客
    Group = 1,    // 团队
    Contract = 2, // 协议
    LongStay = 3, // 常住
    Signed = 4,   // 签单
    OwnUse = 5,   // 自用 (and any other value)
};

constexpr bool Is(int code, GuestKind kind)
{
    return code == int(kind);
}

// LineKind: nzs of tbl_jz_bkxfb.
enum class LineKind : int {
    Normal = 0,
    Gift = 1,
    Free = 3,
};

// ReservationState: nzt of tbl_yd_ydb.
enum class ReservationState : int {
    Reserved = 0,  // 预定: holds its number, shown on the board and the planner
    CheckedIn = 1, // 入住
    Cancelled = 2, // 取消预定
};

// ReservationGuestKind: nkrlx of tbl_yd_ydb, the positions of the entry
// dialog's two radios; not GuestKind, in which 协议 is 2.
enum class ReservationGuestKind : int {
    WalkIn = 0,   // 散客
    Contract = 1, // 协议: the reservation names a contract company
};

// RoundingMode: JZWSCL of section Systemset, how a checkout rounds its due.
enum class RoundingMode : int {
    Keep = 0,        // 保留
    Truncate = 1,    // 去尾
    HalfUp = 2,      // 四舍五入
    Up = 3,          // 进位 (and any other value)
};

// TagState: nSpstate of a hand tag of the earlier model (tbl_Base_ShouPai).
enum class TagState : int {
    Free = 0,   // 可用
    InUse = 1,  // 使用
    Faulty = 2, // 故障 (and any other value)
};

// TagBillState: nJieZhangState of a bill of the earlier model
// (tbl_Guest_KaiDan_Record).
enum class TagBillState : int {
    Open = 0,
    Settled = 1,   // 结账
    OnAccount = 2, // 挂账
    Free = 3,      // 免费
};

// PaymentKind: the text strczlx of tbl_jz_skjl.
namespace PaymentKind {
inline constexpr const char16_t* FrontDesk = u"前台收银";
inline constexpr const char16_t* Shop = u"超市收银";
inline constexpr const char16_t* GuestRoom = u"客房收银";
inline constexpr const char16_t* RoomAdvance = u"客房预收款";
inline constexpr const char16_t* DepositTaken = u"收取押金";
inline constexpr const char16_t* DepositReturned = u"退还押金";
inline constexpr const char16_t* MemberRecharge = u"会员卡冲值";
inline constexpr const char16_t* MemberConsumption = u"会员卡消费";
} // namespace PaymentKind

// The int a code is stored as, for statements and settings.
template <class Code>
constexpr int Value(Code code)
{
    return static_cast<int>(code);
}

} // namespace lobbix
