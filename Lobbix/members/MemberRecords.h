#pragma once
// The member rows (tbl_Member_Manage) and grades (tbl_MemberGrade_Manage)
// of the member database as the member screens keep them, without
// widgets. Passwords are stored as Argon2id hashes and never read back
// into a screen; an empty password stays empty (a card without one).

#include "MemberPostings.h"

#include <platform/AmountParser.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

class CADODatabase;

namespace members {

// Stored value a grade credits per unit paid at a recharge (折兑比例): 0
// (the grade is not recharged) up to 100 times the amount.
inline constexpr money::AmountField kRechargeRatioField{0.0, 100.0, 6};
// Points typed on a member record: as many as an amount.
inline constexpr money::AmountField kPointsField{0.0, money::kLargestTypedAmount, 2};
// Points redeemed at once: whole points.
inline constexpr money::AmountField kRedeemPointsField{0.0, 99999999.0, 0};
// Count-card uses added by a top-up (0 is a top-up of money only) and taken by a use.
inline constexpr money::AmountField kUsesAddedField{0.0, double(kLargestUseCount), 0};
inline constexpr money::AmountField kUsesTakenField{1.0, double(kLargestUseCount), 0};
// An amount paid from a card: above nothing.
inline constexpr money::AmountField kCardPaymentField{0.01, money::kLargestTypedAmount, 2};

struct MemberGrade {
    int id = 0;              // nMemberGradeID
    QString name;            // strMemberGradeName
    double rechargeAmount = 0.0; // fChuzhijine: proposed at a recharge
    double discount = 0.0;   // fDiscount
    double ratio = 0.0;      // fzheduibili
    int allDiscount = 0;     // nQbzk
};

// Every grade, ordered by id.
std::vector<MemberGrade> ReadGrades(CADODatabase& member);
// The grade with that id; false when there is none.
bool ReadGrade(CADODatabase& member, int id, MemberGrade& grade);
// Inserts (id 0, the new id set) or updates a grade. False with `error`
// when it could not be written (an update of a grade gone meanwhile included).
bool SaveGrade(CADODatabase& member, MemberGrade& grade, QString& error);
// Deletes a grade; members of it keep its id.
bool DeleteGrade(CADODatabase& member, int id, QString& error);

// What the member record form holds.
struct MemberForm {
    int id = 0;               // nMemberID; 0 for a new member
    QString number;           // strMemberNumber
    QString password;         // as typed; used only when passwordChanged
    bool passwordChanged = false;
    bool hasPassword = false; // read: a password is stored (never the password)
    QString name;             // strMemberName
    QString initials;         // strMemberJP
    QString sex;              // strMemberSex
    QDateTime birthday;       // dtAddTime
    QString mobile;           // strmobphone
    QString phone;            // strLinkPhone
    double points = 0.0;      // fIntegral
    // fIntegral when the form was read: an update moves the points by what
    // the operator changed, so points earned meanwhile elsewhere stay.
    double pointsAsRead = 0.0;
    int gradeId = -1;         // iMemberGradeID
    QString idNumber;         // strCardNumber
    QString remark;           // strBeiZhu
    QString salesperson;      // strxsry
    QByteArray photo;         // binMemberPic; empty: kept as stored
    double remain = 0.0;      // fRemainMoney, read only
};

// One row of the member list.
struct MemberListRow {
    int id = 0;
    QString number, name, initials, mobile, phone, idNumber;
    double points = 0.0;
};

// The members whose number and initials hold the two texts anywhere
// (typed '%' and '_' match themselves; initials without regard to case),
// ordered by id: those after id `afterId`, at most `limit` of them (0: all).
// Reads only the list's columns, never the photo.
std::vector<MemberListRow> FindMembers(CADODatabase& member, const QString& numberPart, const QString& initialsPart,
                                       int afterId = 0, int limit = 0);

// The member with that id; false when there is none.
bool ReadMemberForm(CADODatabase& member, int id, MemberForm& form);

// Inserts (form.id 0) or updates the member in one transaction; a new
// member starts with no stored value, virtual value or uses and a month
// window at `now`. An update changes the points only when the typed points
// differ from pointsAsRead, and then by that difference (NotEnoughPoints
// when it would take them below 0). Refused: an empty number (InvalidAmount
// is not used; the dialog tests it), a number another member holds
// (DuplicateNumber), a member gone meanwhile (MemberMissing). With an IC
// card, the card must be this member's; it is rewritten with the member's
// balance and points as the last step before the commit (CardWriteFailed
// writes nothing). On Done a new member's id is set in form.id and
// form.points holds the points as saved. A change of the member database
// alone under `key` (lobbix::ChangeMember; none kept when empty).
MemberResult SaveMember(CADODatabase& member, MemberForm& form, const QDateTime& now, const MemberIcCard& ic,
                        const QString& key = QString());
// What a save posts, for its press's key (never the password), and what
// stands once it is posted.
PressContent MemberFormContent(const MemberForm& form);
PostingThatStands MemberFormThatStands(const MemberForm& form);

// The bills, open or on account, that hold stored value of member
// `memberNo` (named on the bill, or by the takings rows of its deposit), in
// bill-number order. A data error throws CAdoError.
QStringList BillsHoldingMemberMoney(CADODatabase& main, const QString& memberNo);

// The cashier's text refusing to delete member `id` while a posting of the
// member's money is not decided yet, or while stored value of the member
// sits on a bill that is open or on account (`main` given); empty when
// neither holds. A data error throws CAdoError.
QString MemberDeleteRefusal(CADODatabase* main, CADODatabase& member, int id);

// Right 18 "会员管理": members are kept and deleted.
inline constexpr int kRightMemberRecords = 18;

// Why the desk's `account` may not delete a member now, read through `main`
// as the account stands (a page opened before it was removed or lost the
// right asks again): CGlobal::NoRightText() without right 18; empty when it
// may. An account gone throws CAdoError(CGlobal::OperatorGoneText()), and a
// read that fails throws its CAdoError (CGlobal::ReadUserPodedom).
QString MemberDeleteDenial(CADODatabase& main, int account);

// What goes with a member when it is deleted.
struct MemberHoldings {
    double remain = 0.0; // fRemainMoney: stored value
    double points = 0.0; // fIntegral
    int uses = 0;        // nyxcs: count-card uses left
    // The month card (Dateyxks, Dateyxjs) while the member holds one at the
    // member database's time of the read (MonthCardHeld); both null when
    // it holds none.
    QDateTime monthFrom{};
    QDateTime monthTo{};
};

// The member's holdings as they are now, the month card against the
// member database's clock; false when it is gone. A data error throws
// CAdoError.
bool ReadMemberHoldings(CADODatabase& member, int id, MemberHoldings& holdings);

// The question asked before a member is deleted: "是否真的删除该会员！" and
// what goes with it, the month card as its window when there is one.
QString DeleteMemberQuestion(const MemberHoldings& holdings);

enum class MemberDeleteOutcome {
    Deleted,  // the row is gone (also when another workstation deleted it first)
    Changed,  // the member holds other figures than asked: nothing deleted
    Refused,  // MemberDeleteRefusal's text, or a data error's
};

struct MemberDeleteResult {
    MemberDeleteOutcome outcome = MemberDeleteOutcome::Refused;
    QString text;         // Refused: what the cashier is told
    MemberHoldings found; // Changed: the holdings as the delete read them
};

// Deletes the member row; the member's history stays. Decided on the row
// as it is at the delete, read again with the row held, as a posting of
// the member's money holds it, so a posting and the delete never pass each
// other: Refused as MemberDeleteRefusal says, so a bill can still give back
// what it does not use; Changed, nothing deleted, when the member no longer
// holds `asked` (the figures the cashier was asked about, the month card
// included), so it is asked again on the figures found and never deleted
// on older ones.
MemberDeleteResult DeleteMember(CADODatabase* main, CADODatabase& member, int id, const MemberHoldings& asked);

// A member as the card dialogs show it.
struct MemberCardState {
    int id = 0;
    QString number, name;
    QString storedPassword; // the hash; empty without a password
    double remain = 0.0;    // fRemainMoney
    double points = 0.0;    // fIntegral
    int uses = 0;           // nyxcs
    int gradeId = 0;        // iMemberGradeID
    QString note;           // strccbz
    QDateTime validFrom;    // Dateyxks (NULL reads as the default date)
    QDateTime validTo;      // Dateyxjs
};
// The member with that number; false when there is none.
bool ReadMemberCard(CADODatabase& member, const QString& number, MemberCardState& state);

// The stored password (its hash; empty: the member has none) of the
// member with that number; false when there is no such member.
bool ReadStoredPassword(CADODatabase& member, const QString& number, QString& storedHash);

// True when a member has exactly this number.
bool IsMemberNumber(CADODatabase& member, const QString& number);
// True when a member's number is longer and begins with `prefix`.
bool LongerMemberNumberExists(CADODatabase& member, const QString& prefix);

} // namespace members
