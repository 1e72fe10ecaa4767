#pragma once
// The amounts of a room checkout: the room charges computed now, the
// consumption already on the bill, the rounded total and the balance still
// open. Widget-free; every sum is made in whole cents (platform/Money).
//
// A stored line counts at its paid value, price x quantity x its own
// discount factor (fxfzkl): the value the bill tables define for a line, the
// one the revenue reports count and the hand-tag checkout charges. Room
// charges computed now carry the factor 1. Gifts and free lines count
// nowhere.

#include <common/PaymentCheck.h>

#include <vector>

class CBillItem;

struct RoomCheckoutAmounts {
    double roomCharge = 0.0;  // "房间费": the room charges computed now (kind 0)
    double consumption = 0.0; // "消费": the stored lines (kinds 2 and 5)
    double total = 0.0;       // "合计": their sum, rounded by the rounding mode
};

// What has been paid and granted against the total.
struct RoomCheckoutPayments {
    double paidBefore = 0.0; // "已交 合计": ffkje of the bill
    double cash = 0.0;       // "现金"; below 0 when money goes back to the guest
    double card = 0.0;       // "POS"
    double preAuth = 0.0;    // "预授权": pre-authorisation completed now
    double allowance = 0.0;  // "折让"
    double member = 0.0;     // "会员卡": the member's stored value taken now
};

class RoomCheckoutTotals {
public:
    // A line's value: price x quantity x its own factor, to cents.
    static double LineValue(const CBillItem& line);

    // 房间费, 消费 and 合计 of the lines; `roundingMode` is JZWSCL. Null
    // entries are skipped.
    static RoomCheckoutAmounts Compute(const std::vector<const CBillItem*>& lines, int roundingMode);

    // "平衡": the total less everything paid and granted; 0 when the bill
    // balances, below 0 when more was handed over than is owed.
    static double Balance(double total, const RoomCheckoutPayments& payments);

    // What the guest hands over now: cash, POS, pre-authorisation and the
    // member's stored value.
    static double PaidNow(const RoomCheckoutPayments& payments);

    // PaidNow net of the settlement's `refund` (RefundOf its payment): the
    // cash the drawer keeps, POS, pre-authorisation and the stored value
    // taken now less what goes back to stored value.
    static double NetPaidNow(const RoomCheckoutPayments& payments, const lobbix::PaymentRefund& refund);

    // "平衡" with the settlement's `refund`: stored value going back needs no
    // cash typed for it, so a bill whose unused stored value goes back
    // balances at 0; cash typed below 0 for it balances as well.
    static double Balance(double total, const RoomCheckoutPayments& payments, const lobbix::PaymentRefund& refund);
};
