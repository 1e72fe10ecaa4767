#pragma once
// The amounts of a number-mode checkout: gross total, effective line
// factors, the time-charge subtotal, the minimum charge, the due with the
// venue's rounding mode, and the change. Widget-free; amounts are rounded
// to cents per line and summed in whole cents (platform/Money).

#include <QtGlobal>

#include <vector>

class CBillItem;

// What the totals read besides the lines.
struct CheckoutTotalsInput {
    double discountRate = 1.0;  // "折扣": the bill's factor (1 = none)
    int gradeAllDiscount = 0;   // nQbzk of the member's grade; 0 without a member
    double minimumCharge = 0.0; // M, the loaded minimum charge of the bill
    int roundingMode = 0;       // JZWSCL (CLobbixApp::m_nJzwscl)
};

struct CheckoutTotalsResult {
    double roomFee = 0.0;        // "包间费": kind 0 lines after discount
    bool minimumApplies = false; // M > 0 and the minimum group is below M
    double minAdjust = 0.0;      // "最低消费调整": M minus the group when it applies, else 0
    double toSettle = 0.0;       // "结算金额": the due after the rounding mode
};

// What has been handed over against the due.
struct CheckoutPayments {
    double allowance = 0.0;   // "折让"
    double cash = 0.0;        // "现金支付"
    double voucher = 0.0;     // "代金券支付"
    double storedValue = 0.0; // "储值卡支付"
    double creditCard = 0.0;  // "信用卡支付"
    double paid = 0.0;        // "已交"
};

class CheckoutTotals {
public:
    // The factor a line is priced at: rate x the line's own factor, or its
    // own factor alone for a never-discount line unless the member's grade
    // discounts all items.
    static double EffectiveFactor(const CBillItem& line, double discountRate, int gradeAllDiscount);

    // price x quantity x factor, to cents.
    static double LineAmount(const CBillItem& line, double factor);

    // "合计": price x quantity (no discount) of the kind 0, 2 and 5 lines, in
    // list order; gifts and unknown kinds count nothing. Null entries are skipped.
    static double GrossTotal(const std::vector<const CBillItem*>& lines);

    // "包间费", the minimum-charge adjustment and "结算金额". The minimum
    // charge raises only the kind 2 group; kind 0 and 5 lines are added
    // outside it; gifts never count. The due is rounded by the mode.
    static CheckoutTotalsResult Compute(const std::vector<const CBillItem*>& lines, const CheckoutTotalsInput& input);

    // RoundingMode on a due: 0 unchanged, 1 truncated toward zero, 2 up to
    // the next whole number from a fraction of .50, any other value up from
    // any positive fraction. Negative amounts only ever move toward zero.
    static double ApplyRounding(double amount, int mode);

    // "找零": the payments and allowance plus the prepaid amount minus the
    // due, to cents; negative while the due is not covered.
    static double Change(const CheckoutPayments& payments, double toSettle);
};
