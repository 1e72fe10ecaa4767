#pragma once
// The member a checkout is paid by: the member row of a card number with
// its grade, read from the member database. Widget-free; the dialog, the
// voucher and the settlement read members only through here.

#include <QDateTime>
#include <QString>

class CADODatabase;
class PostingRows;

struct CheckoutMember {
    int id = 0;                 // nMemberID
    QString number;             // strMemberNumber
    QString name;               // strMemberName
    double remain = 0.0;        // fRemainMoney: stored value
    double points = 0.0;        // fIntegral
    double virtualValue = 0.0;  // fxncz
    QString salesPerson;        // strxsry
    int gradeId = 0;            // iMemberGradeID
    bool gradeFound = false;    // the grade's row exists
    QString gradeName;          // strMemberGradeName
    double gradeDiscount = 1.0; // fDiscount
    int gradeAllDiscount = 0;   // nQbzk
};

namespace checkout {

// The member row of `number` (its grade left unread). False when no member
// has that number (or the read failed, after the data layer reported it).
bool ReadMember(CADODatabase& member, const QString& number, CheckoutMember& out);
// The same for work that fails whole when it cannot read (a print): false
// only when no member has that number; a read that fails throws CAdoError,
// nothing shown.
bool FindMember(CADODatabase& member, const QString& number, CheckoutMember& out);

// Resolves a half-done member posting under `key` (completed when it
// happened, undone otherwise) before a member's balance is compared for a
// retry of the same event: the pending charge would otherwise be counted
// against the retry.
// One another workstation runs is waited for within the busy bound.
// False with the text in `error` when it could not be resolved (the
// database's error, or that another workstation still runs it; the retry
// is then refused); true without a member database.
bool ResolveHalfDoneAttempt(CADODatabase& main, CADODatabase* member, const QString& key, QString& error);

// The grade of a member read by ReadMember: gradeFound stays false when the
// grade has no row (or the read failed).
void ReadMemberGrade(CADODatabase& member, CheckoutMember& out);

// Who writes a member's checkout rows, and when.
struct MemberRowsSource {
    QDateTime now;
    int account = 0;      // nUserID
    QString operatorName; // strdlzh
    QString venueName;    // strdm
};

// Inside a posting's member transaction: the stored-value movement `kind`
// ("消费", "冲值") of `amount` leaving `remainAfter`, added to `rows`.
void WriteMemberMovement(CADODatabase& member, const CheckoutMember& row, const QString& kind, double amount,
                         double remainAfter, const MemberRowsSource& source, PostingRows& rows);

// Inside a posting's member transaction: the member's consumption row of
// `consumed`, added to `rows`. Null `consumed`: an advance, no consumption
// yet (no amount, no sales person).
void WriteMemberConsumption(CADODatabase& member, const CheckoutMember& row, const double* consumed,
                            const MemberRowsSource& source, PostingRows& rows);

// Inside the member's transaction of a paid settlement: the stored-value
// movement "消费" of `taken` leaving `remainAfter` (only when `taken` is
// above 0) and the member's consumption of `consumed`; both rows are added
// to `rows` so an undone posting can remove them.
void WriteMemberCheckoutRows(CADODatabase& member, const CheckoutMember& row, double taken, double remainAfter,
                             double consumed, const MemberRowsSource& source, PostingRows& rows);

// The movement kind of stored value paid on a bill and given back by its settlement.
inline const QString kStoredValueRefundKind = QStringLiteral("退款");

// Inside the member's transaction of a settlement: the stored-value movement
// "退款" of `refunded` leaving `remainAfter`, only when `refunded` is above 0.
void WriteMemberRefundRow(CADODatabase& member, const CheckoutMember& row, double refunded, double remainAfter,
                          const MemberRowsSource& source, PostingRows& rows);

} // namespace checkout
