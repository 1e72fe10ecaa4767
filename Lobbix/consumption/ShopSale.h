#pragma once
// The shop's sale and checkout without widgets: the change rule, the
// receipt lines and the settlement. A settlement writes a settled bill
// header, one "超市收银" payment record, one bill line per sale line and
// the stock out of every stock item in one transaction, which records the
// key of the press (its sale's press series, made of what it settles);
// with a member, the stored value and points move through the two-database
// posting under it. So a failure on either side charges nobody, a press
// after a lost answer finds the sale it settled, and a bill number is
// settled once.

#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

class CADODatabase;

// One pending sale line.
class CShopLine {
public:
    int m_nItemId = 0;        // nxfxmIndex
    QString m_strName;        // strxfxmname at the time of the scan
    double m_fPrice = 0.0;    // fjg at the time of the scan
    double m_fQuantity = 0.0; // the quantity field when the code was entered
    int m_nEntry = 0;         // the sale dialog's number of the line, unique in its sale
};

struct ShopPayment {
    double total = 0.0;       // 总金额
    double discount = 1.0;    // 折扣
    double toSettle = 0.0;    // 结算金额: total x discount
    double allowance = 0.0;   // 销售折让
    double cash = 0.0;        // 现金支付
    double voucher = 0.0;     // 代金券支付
    double credit = 0.0;      // 信用卡支付
    double stored = 0.0;      // 储值卡支付
};

struct ShopMemberView {
    QString name;
    double points = 0.0;      // fIntegral before the sale
    double remain = 0.0;      // fRemainMoney before the sale
};

struct ShopSaleInput {
    QString billNo;
    std::vector<CShopLine> lines;
    ShopPayment payment;
    QString discountReason;   // 折扣原因
    QString remark;           // 备注
    QString docNo;            // 单据号
    QString memberNo;         // empty without a member
    int venueKind = 0;
    QString venueName;
    int account = 0;
    QString login;            // strdlzh; empty: the account's login name, read by Settle
    QDateTime now;
    // The press's key (PressSeries); empty: the bill's own (PostingKey).
    QString key;
};

enum class ShopOutcome {
    Settled,
    Unbalanced,          // "账单不平衡，不能结账"
    InvalidAmount,       // a negative payment or a line without a positive quantity
    MemberMissing,       // the member is gone: nothing written
    InsufficientBalance, // "储值金额不足"
    StoredWithoutMember, // stored value paid without a member
    AlreadySettled,      // the bill number was settled before (`message`: what stands, when an earlier press settled it)
    Failed,              // a database error; see message
};

struct ShopResult {
    ShopOutcome outcome = ShopOutcome::Failed;
    QString message;
    bool memberSidePending = false;
    // How the press ended, for its press series.
    PressEnd press = {};
};

namespace shop {

// The change: what was paid less the settle amount, never more than the
// cash (change is given out of cash only). Negative: not covered.
double Change(const ShopPayment& payment);
// Points a member earns: the money kept (cash less change, bank card,
// stored value); vouchers and the allowance earn none.
double EarnedPoints(const ShopPayment& payment);
// The sum of price x quantity of the lines, in cents.
double Total(const std::vector<CShopLine>& lines);

// The receipt's lines between the printer's head and foot; `member` only
// with a member.
QStringList ReceiptLines(const ShopSaleInput& input, const ShopMemberView* member, const QString& printTime);

// The key of a shop bill's settlement when its press gives none.
QString PostingKey(const QString& billNo);

// What a settlement posts, for its press's key: every line, the payment as
// the settlement keeps it, the member and the texts; never the bill number
// its checkout took.
PressContent SaleContent(const ShopSaleInput& input);
// "货款…元已经收取，记在账单…上，…": what stands once it is settled.
PostingThatStands SaleThatStands(const ShopSaleInput& input);

// Settles the sale. `member` may be null when the member database is not
// open; a sale with a member then reports MemberMissing. Nothing is
// written unless the result is Settled.
ShopResult Settle(CADODatabase& main, CADODatabase* member, const ShopSaleInput& input);

// The bill numbers one sale's checkouts take as they open: one press
// series for them and the sale they number, held by the sale (and by the
// work of an opening, which may end after its dialog).
struct BillNumbering {
    BillNumbering();
    PressSeries presses;
    QString sale; // a GUID of the sale
};

// The next bill number (lobbix::TakeBillNumber at `now`) for a checkout of
// the sale `numbering` numbers, keyed as a press is: taken in one
// transaction with its key and kept under it, so a checkout opened again
// after an opening whose answer was lost finds that number, never takes a
// second one. A commit whose answer is lost is read again by its key;
// when that cannot be read the outcome stays not known and the next
// opening looks it up. Throws CAdoError when no number can be had, told in
// the system's words.
QString TakeBillNumberOnce(CADODatabase& main, BillNumbering& numbering, const QDateTime& now,
                           const QString& shiftStart, int venueKind);

} // namespace shop
