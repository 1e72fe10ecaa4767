/*
 * Reads and writes the member and grade records of the member database and decides whether a
 * member may be deleted. An edit loads a record into a form that remembers the points as read;
 * saving sends the form through the shared member posting, which moves the points by their
 * difference and rewrites an IC card last. A delete takes two steps: the holdings are read and
 * shown in a question, then compared again under a row lock before the row goes. The main database
 * is asked about bills that still hold a member's money, about half-done postings and about the
 * operator's right.
 */
#include "MemberRecords.h"
#include "MonthCardWindow.h"

#include <common/Codes.h>
#include <common/ColumnSizes.h>
#include <devices/Ic4442Card.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/LikePattern.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/RowLock.h>
#include <Varnik/Global.h>
#include <Varnik/TwoDatabasePosting.h>

#include <platform/Gbk.h>
#include <platform/Money.h>
#include <platform/PasswordHash.h>

#include <QCryptographicHash>

#include <memory>

namespace members {

namespace {

using tablor::Execute;

// Needs a recordset standing on a row. Columns are fetched by name, so the order in which `select
// *` delivers them does not matter. The ratio is passed on as stored, unchecked.
MemberGrade GradeOf(CADORecordset& rs)
{
    MemberGrade grade;
    grade.id = rs.FieldInt(QStringLiteral("nMemberGradeID"));
    grade.name = rs.FieldString(QStringLiteral("strMemberGradeName"));
    grade.rechargeAmount = rs.FieldFloat(QStringLiteral("fChuzhijine"));
    grade.discount = rs.FieldFloat(QStringLiteral("fDiscount"));
    grade.ratio = rs.FieldFloat(QStringLiteral("fzheduibili"));
    grade.allDiscount = rs.FieldInt(QStringLiteral("nQbzk"));
    return grade;
}

// An empty result means either that there is no such member or that the member has no number; the
// callers treat both as nothing to look up by number.
QString NumberOfMember(CADODatabase& member, int id)
{
    const std::unique_ptr<CADORecordset> rs(
        member.Query(QStringLiteral("select strMemberNumber from tbl_Member_Manage where nMemberID=?"), {id}));
    return rs && !rs->IsEOF() ? rs->FieldString(0) : QString();
}

// Leaves out the member being saved, so keeping one's own number is no clash. A new form passes 0
// as its id.
bool NumberTaken(CADODatabase& member, const QString& number, int exceptId)
{
    CADORecordset rs(&member);
    rs.Open(QStringLiteral("select count(*) from tbl_Member_Manage where strMemberNumber=? and nMemberID<>?"),
            {number, exceptId});
    return !rs.IsEOF() && rs.FieldInt(0) > 0;
}

// The member's columns the form writes, on add and update alike.
void SetFormFields(CADORecordset& rs, const MemberForm& form)
{
    rs.SetField(QStringLiteral("strMemberNumber"), form.number);
    // An existing member's password is touched only when the operator changed it; a change to an
    // empty text stores an empty one, which means a card without a password. A new member always
    // gets the column written.
    if (form.passwordChanged || form.id == 0) {
        QString stored;
        if (!form.password.isEmpty()) {
            stored = platform::HashPassword(form.password);
            // An empty text would be a card without a password.
            if (stored.isEmpty())
                throw CAdoError(QStringLiteral("The member's password could not be hashed."));
        }
        rs.SetField(QStringLiteral("strMemberPassword"), stored);
    }
    rs.SetField(QStringLiteral("strMemberName"), form.name);
    rs.SetField(QStringLiteral("strMemberJP"), form.initials);
    rs.SetField(QStringLiteral("strMemberSex"), form.sex);
    // The birthday is kept in dtAddTime, whatever the column's name suggests; the time a member
    // joined goes to jiarudatetime when SaveMember adds the row.
    rs.SetField(QStringLiteral("dtAddTime"), form.birthday);
    rs.SetField(QStringLiteral("strmobphone"), form.mobile);
    rs.SetField(QStringLiteral("strLinkPhone"), form.phone);
    // Points are set directly for a new member only. For an existing one SaveMember moves them by
    // a relative update, since writing the form's figure here would wipe out points earned or
    // redeemed elsewhere while the form was open.
    if (form.id == 0)
        rs.SetField(QStringLiteral("fIntegral"), form.points);
    rs.SetField(QStringLiteral("iMemberGradeID"), form.gradeId);
    rs.SetField(QStringLiteral("strCardNumber"), form.idNumber);
    rs.SetField(QStringLiteral("strBeiZhu"), form.remark);
    // An empty photo means "leave the stored one", and SameRecord reads it the same way.
    if (!form.photo.isEmpty())
        rs.SetField(QStringLiteral("binMemberPic"), form.photo, int(form.photo.size()));
    rs.SetField(QStringLiteral("strxsry"), form.salesperson);
}

} // namespace

std::vector<MemberGrade> ReadGrades(CADODatabase& member)
{
    std::vector<MemberGrade> grades;
    CADORecordset rs(&member);
    if (!rs.Open(QStringLiteral("select * from tbl_MemberGrade_Manage order by nMemberGradeID")))
        return grades;
    for (; !rs.IsEOF(); rs.MoveNext())
        grades.push_back(GradeOf(rs));
    return grades;
}

bool ReadGrade(CADODatabase& member, int id, MemberGrade& grade)
{
    CADORecordset rs(&member);
    if (!rs.Open(QStringLiteral("select * from tbl_MemberGrade_Manage where nMemberGradeID=?"), {id}) || rs.IsEOF())
        return false;
    grade = GradeOf(rs);
    return true;
}

// An id above 0 updates that grade, any other adds one and puts the new id into `grade`. A
// database error comes back as false with its text in `error`, not as an exception.
bool SaveGrade(CADODatabase& member, MemberGrade& grade, QString& error)
{
    try {
        member.RunInTransaction([&] {
            CADORecordset rs(&member);
            if (grade.id > 0) {
                // A grade deleted while its dialog was open must not be added again by the save,
                // so the missing row is thrown as an error and the transaction is given up.
                rs.Open(QStringLiteral("select * from tbl_MemberGrade_Manage where nMemberGradeID=?"), {grade.id});
                if (rs.IsEOF())
                    throw CAdoError(QStringLiteral("该级别已被删除"));
            } else {
                // A comparison with NULL is not true for any row, so this opens an empty recordset
                // that merely knows the table's columns, ready for AddNew.
                rs.Open(QStringLiteral("select * from tbl_MemberGrade_Manage where nMemberGradeID=NULL"));
                rs.AddNew();
            }
            rs.SetField(QStringLiteral("strMemberGradeName"), grade.name);
            rs.SetField(QStringLiteral("fChuzhijine"), money::RoundCents(grade.rechargeAmount));
            rs.SetField(QStringLiteral("fDiscount"), grade.discount);
            rs.SetField(QStringLiteral("fzheduibili"), grade.ratio);
            rs.SetField(QStringLiteral("nQbzk"), grade.allDiscount ? 1 : 0);
            rs.Update();
            if (grade.id <= 0)
                grade.id = rs.FieldInt(QStringLiteral("nMemberGradeID"));
        });
    } catch (const CAdoError& failure) {
        error = failure.Description();
        return false;
    }
    return true;
}

// A grade that is already gone counts as deleted: the statement then matches no row and the result
// is still true.
bool DeleteGrade(CADODatabase& member, int id, QString& error)
{
    try {
        member.RunInTransaction(
            [&] { Execute(member, QStringLiteral("delete from tbl_MemberGrade_Manage where nMemberGradeID=?"), {id}); });
    } catch (const CAdoError& failure) {
        error = failure.Description();
        return false;
    }
    return true;
}

// Pages by key instead of by offset: the caller passes the id of the last row it has as `afterId`.
// With a limit of 50 and a last id of 812 the next call starts at the first id above 812, so
// members added or deleted in between shift no page. Both parts must match.
std::vector<MemberListRow> FindMembers(CADODatabase& member, const QString& numberPart, const QString& initialsPart,
                                       int afterId, int limit)
{
    std::vector<MemberListRow> rows;
    CADORecordset rs(&member);
    const QString number = tablor::LikeContains(numberPart);
    const QString initials = tablor::LikeContains(initialsPart.toLower());
    // The coalesce calls matter: a NULL number or NULL initials would make LIKE yield NULL and
    // drop the member even when the pattern matches an empty text. Initials are lowered on both
    // sides, so their case does not count. The rows are read by position below, so the column
    // order here must stay in step with that code.
    QString sql = QStringLiteral("select nMemberID, strMemberNumber, strMemberName, strMemberJP, strmobphone, "
                                 "strLinkPhone, fIntegral, strCardNumber from tbl_Member_Manage where nMemberID>? "
                                 "and coalesce(strMemberNumber,'') like ? escape '\\' "
                                 "and lower(coalesce(strMemberJP,'')) like ? escape '\\' order by nMemberID");
    QVariantList params{afterId, number, initials};
    // A page walks the key's index from `afterId` and stops once it is full.
    if (limit > 0) {
        // A limit of 0 or less returns every match after `afterId`.
        sql += QStringLiteral(" limit ?");
        params << limit;
    }
    if (!rs.Open(sql, params))
        return rows;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        MemberListRow row;
        row.id = rs.FieldInt(0);
        row.number = rs.FieldString(1);
        row.name = rs.FieldString(2);
        row.initials = rs.FieldString(3);
        row.mobile = rs.FieldString(4);
        row.phone = rs.FieldString(5);
        row.points = rs.FieldFloat(6);
        row.idNumber = rs.FieldString(7);
        rows.push_back(row);
    }
    return rows;
}

// Returns false and leaves `form` alone when there is no such member; otherwise the form is reset
// first, so nothing of a member shown before stays in it.
bool ReadMemberForm(CADODatabase& member, int id, MemberForm& form)
{
    CADORecordset rs(&member);
    if (!rs.Open(QStringLiteral("select * from tbl_Member_Manage where nMemberID=?"), {id}) || rs.IsEOF())
        return false;
    form = MemberForm();
    form.id = id;
    form.number = rs.FieldString(QStringLiteral("strMemberNumber"));
    // The form learns just whether a password is set; the stored hash is not handed to it.
    form.hasPassword = !rs.FieldString(QStringLiteral("strMemberPassword")).isEmpty();
    form.name = rs.FieldString(QStringLiteral("strMemberName"));
    form.initials = rs.FieldString(QStringLiteral("strMemberJP"));
    form.sex = rs.FieldString(QStringLiteral("strMemberSex"));
    form.birthday = rs.FieldODT(QStringLiteral("dtAddTime"));
    form.mobile = rs.FieldString(QStringLiteral("strmobphone"));
    form.phone = rs.FieldString(QStringLiteral("strLinkPhone"));
    form.points = rs.FieldFloat(QStringLiteral("fIntegral"));
    // The base for the next save. Points read as 120 and edited to 150 are posted as +30 on
    // whatever the record holds by then.
    form.pointsAsRead = form.points;
    form.gradeId = rs.FieldInt(QStringLiteral("iMemberGradeID"));
    form.idNumber = rs.FieldString(QStringLiteral("strCardNumber"));
    form.remark = rs.FieldString(QStringLiteral("strBeiZhu"));
    form.salesperson = rs.FieldString(QStringLiteral("strxsry"));
    form.remain = rs.FieldFloat(QStringLiteral("fRemainMoney"));
    rs.Fieldvar(QStringLiteral("binMemberPic"), &form.photo);
    return true;
}

namespace {

// Whether the form holds what `stored` (the record as read) holds in every
// field a save writes.
bool SameRecord(const MemberForm& form, const MemberForm& stored)
{
    // Moments are compared as text down to the second, so a difference in milliseconds does not
    // make a record look changed.
    const auto moment = [](const QDateTime& value) { return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
    // Password and points are missing here on purpose: SaveMember calls this only after it has
    // found both unchanged.
    return form.number == stored.number && form.name == stored.name && form.initials == stored.initials
           && form.sex == stored.sex && moment(form.birthday) == moment(stored.birthday)
           && form.mobile == stored.mobile && form.phone == stored.phone && form.gradeId == stored.gradeId
           && form.idNumber == stored.idNumber && form.remark == stored.remark
           && form.salesperson == stored.salesperson && (form.photo.isEmpty() || form.photo == stored.photo);
}

} // namespace

// Runs in a fixed order: refusals that need no transaction, the card check, then the write step
// inside ChangeMember's transaction, and last the mapping of how the posting ended to an outcome.
// On success the form takes over the new id and the points as saved, so it can be edited and saved
// again.
MemberResult SaveMember(CADODatabase& member, MemberForm& form, const QDateTime& now, const MemberIcCard& ic,
                        const QString& key)
{
    MemberResult result;
    // A bill names its member's number whole or not at all: a number it
    // would cut is not taken. One an older record holds is kept as it is.
    if (platform::GbkLength(form.number) > columnsize::kBillMember) {
        bool kept = false;
        if (form.id > 0) {
            try {
                // A number that is too long passes only when it equals the one already stored
                // under this id. If that read fails the outcome stays Failed, its default, with
                // the error's text.
                kept = NumberOfMember(member, form.id) == form.number;
            } catch (const CAdoError& failure) {
                result.message = failure.Description();
                return result;
            }
        }
        if (!kept) {
            result.outcome = MemberOutcome::NumberTooLong;
            return result;
        }
    }
    // A record the form leaves as it stands is no posting: nothing is
    // written and no key kept for nothing.
    if (form.id > 0 && !form.passwordChanged && money::ToCents(form.points) == money::ToCents(form.pointsAsRead)) {
        // Comes before the card check, so a form without changes needs no card in the reader.
        MemberForm stored;
        bool unchanged = false;
        try {
            // Compared with the record as it is now, not as it was when the form was loaded. A
            // failed read counts as changed, so the save goes on and reports the error itself.
            unchanged = ReadMemberForm(member, form.id, stored) && SameRecord(form, stored);
        } catch (const CAdoError&) {
        }
        if (unchanged) {
            result.outcome = MemberOutcome::Done;
            return result;
        }
    }
    // The card must already carry the number in the form, for a new member too; a card of another
    // number ends the save before anything is written.
    if (ic.card) {
        const MemberOutcome card = CheckIcCard(*ic.card, ic.code, form.number);
        if (card != MemberOutcome::Done) {
            result.outcome = card;
            return result;
        }
    }
    // What the card held, to put back when the commit does not happen.
    const float cardBalance = ic.card ? ic.card->m_fBalance : 0.0f;
    const float cardPoints = ic.card ? ic.card->m_fPoints : 0.0f;
    bool cardWritten = false;
    int newId = 0;
    double savedPoints = form.points;
    lobbix::MemberChangeSteps steps;
    steps.key = key;
    steps.stands = MemberFormThatStands(form);
    // Tells the posting the operator's difference, not the total: read as 120.00 and saved as
    // 150.50 it is 30.50. The starting points of a new member are no movement and count as 0.
    steps.moved.points = form.id > 0 ? money::RoundCents(form.points - form.pointsAsRead) : 0.0;
    steps.write = [&](CADODatabase& db, const CheckoutMember*) {
        // Asked inside the transaction. A workstation that takes the same number after this look
        // is caught by the table's key, and the failure is then translated below.
        if (NumberTaken(db, form.number, form.id))
            lobbix::Refuse(MemberOutcome::DuplicateNumber);
        CADORecordset rs(&db);
        double remain = 0.0;
        if (form.id > 0) {
            rs.Open(QStringLiteral("select * from tbl_Member_Manage where nMemberID=?"), {form.id});
            if (rs.IsEOF())
                lobbix::Refuse(MemberOutcome::MemberMissing);
            SetFormFields(rs, form);
            rs.Update();
            if (money::ToCents(form.points) != money::ToCents(form.pointsAsRead)) {
                // Moved by the operator's change only, never below 0.
                const double change = form.points - form.pointsAsRead;
                // The condition is part of the update, so check and change cannot be separated.
                // Read as 120 and edited to 100, the change is -20: if 40 points are left by now
                // the result is 20, but with 15 left no row matches and the save is refused
                // together with the fields written above.
                if (Execute(db,
                            QStringLiteral("update tbl_Member_Manage set fIntegral=coalesce(fIntegral,0)+? "
                                           "where nMemberID=? and coalesce(fIntegral,0)+?>=0"),
                            {change, form.id, change})
                    < 1)
                    lobbix::Refuse(MemberOutcome::NotEnoughPoints);
            }
            // Read back because the database did the sum on its own current figure, which may
            // differ from the form's. The card and the form must both show this result.
            CADORecordset saved(&db);
            saved.Open(QStringLiteral("select fRemainMoney,fIntegral from tbl_Member_Manage where nMemberID=?"),
                       {form.id});
            remain = saved.FieldFloat(0);
            savedPoints = saved.FieldFloat(1);
        } else {
            rs.Open(QStringLiteral("select * from tbl_Member_Manage where nMemberID=NULL"));
            rs.AddNew();
            SetFormFields(rs, form);
            // A new member starts without stored value or uses. Its points came from the form in
            // SetFormFields, and `savedPoints` already holds them for the card.
            rs.SetField(QStringLiteral("fRemainMoney"), 0.0);
            rs.SetField(QStringLiteral("jiarudatetime"), now);
            rs.SetField(QStringLiteral("fxncz"), 0.0);
            rs.SetField(QStringLiteral("nyxcs"), 0);
            // Both ends of the month-card window get the same moment, so no paid month is given
            // with the record.
            rs.SetField(QStringLiteral("Dateyxks"), now);
            rs.SetField(QStringLiteral("Dateyxjs"), now);
            rs.Update();
            // Kept apart from the form until the posting is known to be done; after a failed save
            // the form must still count as a new member.
            newId = rs.FieldInt(QStringLiteral("nMemberID"));
        }
        if (ic.card) {
            // Last before the commit: a card that cannot be written keeps the rows out.
            ic.card->m_fBalance = static_cast<float>(remain);
            ic.card->m_fPoints = static_cast<float>(savedPoints);
            // Set before the write is tried. A failed write is told apart later by its own
            // outcome, CardWriteFailed.
            cardWritten = true;
            if (!ic.card->WriteCard())
                lobbix::Refuse(MemberOutcome::CardWriteFailed);
        }
    };
    // No main database is passed, as a change of the record books nothing there.
    const lobbix::MoneyPostingResult posted = lobbix::ChangeMember(nullptr, member, steps);
    result.press = lobbix::EndOf(posted);
    result.message = posted.message;
    switch (posted.end) {
    case lobbix::MoneyEnd::Posted:
    case lobbix::MoneyEnd::AlreadyPosted: result.outcome = MemberOutcome::Done; break;
    // The number in `refusal` is the MemberOutcome the write step gave to Refuse, so the plain
    // cast brings it back. It relies on both sides using this enum.
    case lobbix::MoneyEnd::Refused: result.outcome = static_cast<MemberOutcome>(posted.refusal); break;
    default:
        // Another workstation may have taken the number meanwhile: the key refused ours.
        result.outcome = MemberOutcome::Failed;
        // Skipped while it is unknown whether the commit happened: a new member's form still has
        // id 0, so its own row, if it did get in, would be found and reported as another member's
        // number.
        if (!posted.outcomeUnknown) {
            try {
                if (NumberTaken(member, form.number, form.id))
                    result.outcome = MemberOutcome::DuplicateNumber;
            } catch (const CAdoError&) {
            }
        }
        break;
    }
    // Leaves before the closing lines, because `savedPoints` and `newId` are filled by this call's
    // write step, while here an earlier press did the saving.
    if (posted.end == lobbix::MoneyEnd::AlreadyPosted) {
        // Saved by an earlier press: the form as it stands is read again.
        if (form.id > 0)
            ReadMemberForm(member, form.id, form);
        return result;
    }
    if (result.outcome != MemberOutcome::Done) {
        // Needed when the card took the new figures but the commit then failed; otherwise card and
        // record would disagree. After CardWriteFailed the card is not written a second time.
        if (cardWritten && result.outcome != MemberOutcome::CardWriteFailed) {
            ic.card->m_fBalance = cardBalance;
            ic.card->m_fPoints = cardPoints;
            ic.card->WriteCard();
        }
        return result;
    }
    if (form.id <= 0)
        form.id = newId;
    // Both figures move to the saved value, so saving the same form again changes no points. Read
    // as 120, edited to 150 while 5 were redeemed elsewhere, the record holds 145 and so do both
    // fields.
    form.points = savedPoints;
    form.pointsAsRead = savedPoints;
    result.outcome = MemberOutcome::Done;
    return result;
}

// Any field that differs makes the press another posting. The points as read belong to it as well:
// 150 reached from 120 and 150 reached from 140 move different amounts. The photo goes in as its
// SHA-256 hash, which has the same short length for a picture of any size.
PressContent MemberFormContent(const MemberForm& form)
{
    // The password is no part of it: a key is kept where others read it.
    return PressContent()
        .Text("press", QStringLiteral("record"))
        .Count("id", form.id)
        .Text("number", form.number)
        .Count("passwordChanged", form.passwordChanged ? 1 : 0)
        .Text("name", form.name)
        .Text("initials", form.initials)
        .Text("sex", form.sex)
        .Text("birthday", form.birthday.toString(Qt::ISODate))
        .Text("mobile", form.mobile)
        .Text("phone", form.phone)
        .Amount("points", form.points)
        .Amount("pointsAsRead", form.pointsAsRead)
        .Count("grade", form.gradeId)
        .Text("idNumber", form.idNumber)
        .Text("remark", form.remark)
        .Text("salesperson", form.salesperson)
        .Text("photo", QString::fromLatin1(QCryptographicHash::hash(form.photo, QCryptographicHash::Sha256).toHex()));
}

PostingThatStands MemberFormThatStands(const MemberForm& form)
{
    PostingThatStands stands{QStringLiteral("会员资料"), QStringLiteral("保存"), 0.0, QString()};
    stands.what = QStringLiteral("会员%1的资料").arg(form.number);
    return stands;
}

QStringList BillsHoldingMemberMoney(CADODatabase& main, const QString& memberNo)
{
    QStringList bills;
    // An empty number has to stop here, since it would match bills whose member column is empty
    // and name bills that have nothing to do with this member.
    if (memberNo.isEmpty())
        return bills;
    // A bill names the number as its column holds it: an older member's
    // longer number is found by what the bill kept of it.
    const QString named = platform::CutGbk(memberNo, columnsize::kBillMember);
    // Each state on its own, so an open bill is found through the index of
    // open bills; bills whose header names no member by their last deposit's
    // takings rows, which carry its time and operator.
    for (const lobbix::BillState state : {lobbix::BillState::Open, lobbix::BillState::OnAccount}) {
        for (const QString& sql :
             {QStringLiteral("select strkdh from tbl_jz_kdjl where nzdzt=? and fhyk<>0 and fkh=?"),
              QStringLiteral("select k.strkdh from tbl_jz_kdjl k, tbl_jz_skjl s where k.nzdzt=? and k.fhyk<>0 "
                             "and coalesce(k.fkh,'')='' and s.dtjzsj=k.dtjzsj and s.strdlzh=k.strdlzh "
                             "and s.fhyk>0 and s.fkh=?")}) {
            const std::unique_ptr<CADORecordset> rs(main.Query(sql, {lobbix::Value(state), named}));
            for (; rs && !rs->IsEOF(); rs->MoveNext())
                bills << rs->FieldString(0);
        }
    }
    // The deposit query joins on time and operator and can return a bill once per matching row.
    // Sorting gives the operator the same order each time.
    bills.removeDuplicates();
    bills.sort();
    return bills;
}

namespace {

// A delete refused inside its transaction, with the cashier's text.
struct DeleteRefused {
    QString text;
};

// Why member `number` cannot be deleted now: a posting of the member's money
// not decided yet (its bill may be about to hold the money), or the bills
// that hold the member's stored value; empty when nothing holds it.
QString DeleteRefusalOf(CADODatabase* main, CADODatabase& member, const QString& number)
{
    if (number.isEmpty())
        return {};
    const std::unique_ptr<CADORecordset> pending(
        member.Query(QStringLiteral("select count(*) from tbl_Member_Posting where strMemberNumber=? and nState=?"),
                     {number, int(TwoDatabasePosting::Pending)}));
    if (pending && !pending->IsEOF() && pending->FieldInt(0) > 0)
        return QStringLiteral("该会员有一笔储值卡记账尚未完成，不能删除，请稍后再试");
    // Bills live in the main database, so without an open one the answer rests on the member's
    // pending postings alone.
    if (!main || !main->IsOpen())
        return {};
    const QStringList bills = BillsHoldingMemberMoney(*main, number);
    if (bills.isEmpty())
        return {};
    return QStringLiteral("该会员的储值卡付款在以下未结账单上，不能删除：%1").arg(bills.join(QStringLiteral("、")));
}

} // namespace

// An early answer, given without a lock, for before the operator is asked. DeleteMember makes the
// same check again in its transaction, and that one decides. An unknown id yields no refusal.
QString MemberDeleteRefusal(CADODatabase* main, CADODatabase& member, int id)
{
    return DeleteRefusalOf(main, member, NumberOfMember(member, id));
}

// Empty means the account may delete; otherwise the text to show.
QString MemberDeleteDenial(CADODatabase& main, int account)
{
    return CGlobal::ReadUserPodedom(main, account, kRightMemberRecords) ? QString() : CGlobal::NoRightText();
}

namespace {

// The holdings columns a member's read selects, followed by the member
// database's time, which decides whether the month card is still held.
const QString kHoldingsColumns = QStringLiteral("fRemainMoney, fIntegral, nyxcs, Dateyxks, Dateyxjs, GetDate()");

// The holdings in the six columns of kHoldingsColumns from column `first` on.
MemberHoldings HoldingsOf(CADORecordset& rs, int first)
{
    // `first` lets two different selects share this code: ReadMemberHoldings passes 0, while
    // DeleteMember passes 2 because id and number come first, which puts the database's time in
    // column 7. The window is filled in only when the month card is still held at that time, so a
    // card that has run out leaves both dates invalid.
    MemberHoldings holdings{rs.FieldFloat(first), rs.FieldFloat(first + 1), rs.FieldInt(first + 2), {}, {}};
    const QDateTime from = rs.FieldODT(first + 3);
    const QDateTime to = rs.FieldODT(first + 4);
    if (MonthCardHeld(from, to, rs.FieldODT(first + 5))) {
        holdings.monthFrom = from;
        holdings.monthTo = to;
    }
    return holdings;
}

// Money and points are compared in cents, so rounding noise is no change. A month card that runs
// out between question and delete is one, as its dates are then empty on one side.
bool SameHoldings(const MemberHoldings& a, const MemberHoldings& b)
{
    return money::SameCents(a.remain, b.remain) && money::SameCents(a.points, b.points) && a.uses == b.uses
           && a.monthFrom == b.monthFrom && a.monthTo == b.monthTo;
}

} // namespace

bool ReadMemberHoldings(CADODatabase& member, int id, MemberHoldings& holdings)
{
    const std::unique_ptr<CADORecordset> rs(member.Query(
        QStringLiteral("select %1 from tbl_Member_Manage where nMemberID=?").arg(kHoldingsColumns), {id}));
    if (!rs || rs->IsEOF())
        return false;
    holdings = HoldingsOf(*rs, 0);
    return true;
}

// Shows the figures that are to be passed on to DeleteMember as `asked`, so that the delete covers
// exactly what the operator agreed to lose.
QString DeleteMemberQuestion(const MemberHoldings& holdings)
{
    QString question = QStringLiteral("是否真的删除该会员！\n储值金额:%1   积分:%2   剩余次数:%3")
                           .arg(money::Format(holdings.remain), money::Format(holdings.points))
                           .arg(holdings.uses);
    if (holdings.monthTo.isValid())
        question += QStringLiteral("   月卡有效日期:%1").arg(WindowText(holdings.monthFrom, holdings.monthTo));
    return question;
}

// `asked` must be the holdings the operator confirmed. If the row holds anything else by now
// nothing is deleted and Changed returns the present holdings, so the question can be put again:
// confirmed at 50.00 and recharged to 80.00 meanwhile, the member stays.
MemberDeleteResult DeleteMember(CADODatabase* main, CADODatabase& member, int id, const MemberHoldings& asked)
{
    MemberDeleteResult result;
    try {
        // Attempts abandoned by a workstation that stopped are resolved
        // first, so only a live one refuses the delete.
        const QString number = NumberOfMember(member, id);
        if (!number.isEmpty() && main && main->IsOpen())
            TwoDatabasePosting(*main, member).RecoverPending(number);
        member.RunInTransaction([&] {
            // The member's row first, as every posting of the member's money
            // takes it before its journal row: a posting either wrote its
            // journal row before (and is seen below) or waits for the delete
            // and then finds no member. Looked at again here: a bill may
            // have taken the member's money since the page asked.
            result = {};
            // Set before the row is looked for: a member somebody else has already deleted is
            // reported as Deleted.
            result.outcome = MemberDeleteOutcome::Deleted;
            const std::unique_ptr<CADORecordset> row(tablor::QueryForUpdate(
                member,
                QStringLiteral("select nMemberID, strMemberNumber, %1 from tbl_Member_Manage where nMemberID=?")
                    .arg(kHoldingsColumns),
                {id}));
            if (!row || row->IsEOF())
                return;
            // Uses the number from the locked row, as the one read before the transaction may have
            // been edited since.
            const QString refusal = DeleteRefusalOf(main, member, row->FieldString(1));
            if (!refusal.isEmpty())
                throw DeleteRefused{refusal};
            const MemberHoldings found = HoldingsOf(*row, 2);
            if (!SameHoldings(found, asked)) {
                result.outcome = MemberDeleteOutcome::Changed;
                result.found = found;
                return;
            }
            Execute(member, QStringLiteral("delete from tbl_Member_Manage where nMemberID=?"), {id});
        });
    } catch (const DeleteRefused& refused) {
        // The throw has already ended the transaction without a delete; a database error is
        // reported the same way, with its own text.
        return {MemberDeleteOutcome::Refused, refused.text, {}};
    } catch (const CAdoError& failure) {
        return {MemberDeleteOutcome::Refused, failure.Description(), {}};
    }
    return result;
}

// Finds the member by number, and leaves `state` alone when there is none. `storedPassword`
// receives the column as stored, so it is for checking a password, not for display.
bool ReadMemberCard(CADODatabase& member, const QString& number, MemberCardState& state)
{
    CADORecordset rs(&member);
    if (!rs.Open(QStringLiteral("select * from tbl_Member_Manage where strMemberNumber=?"), {number}) || rs.IsEOF())
        return false;
    state = MemberCardState();
    state.id = rs.FieldInt(QStringLiteral("nMemberID"));
    state.number = number;
    state.name = rs.FieldString(QStringLiteral("strMemberName"));
    state.storedPassword = rs.FieldString(QStringLiteral("strMemberPassword"));
    state.remain = rs.FieldFloat(QStringLiteral("fRemainMoney"));
    state.points = rs.FieldFloat(QStringLiteral("fIntegral"));
    state.uses = rs.FieldInt(QStringLiteral("nyxcs"));
    state.gradeId = rs.FieldInt(QStringLiteral("iMemberGradeID"));
    state.note = rs.FieldString(QStringLiteral("strccbz"));
    state.validFrom = rs.FieldODT(QStringLiteral("Dateyxks"));
    state.validTo = rs.FieldODT(QStringLiteral("Dateyxjs"));
    return true;
}

// False means no such member. True with an empty hash is a member without a password, so callers
// must keep the two apart.
bool ReadStoredPassword(CADODatabase& member, const QString& number, QString& storedHash)
{
    CADORecordset rs(&member);
    if (!rs.Open(QStringLiteral("select strMemberPassword from tbl_Member_Manage where strMemberNumber=?"), {number})
        || rs.IsEOF())
        return false;
    storedHash = rs.FieldString(0);
    return true;
}

bool IsMemberNumber(CADODatabase& member, const QString& number)
{
    CADORecordset rs(&member);
    return rs.Open(QStringLiteral("select count(*) from tbl_Member_Manage where strMemberNumber=?"), {number})
           && !rs.IsEOF() && rs.FieldInt(0) > 0;
}

// True when some member's number starts with `prefix` and goes on after it. With members 1001 and
// 10012, the prefix 1001 gives true because of 10012, and 10012 gives false.
bool LongerMemberNumberExists(CADODatabase& member, const QString& prefix)
{
    CADORecordset rs(&member);
    if (member.ProviderKind() == tablor::Provider::SQLite) {
        // SQLite's LIKE is blind to case and so walks every member: the
        // numbers that begin with the prefix lie, in the index's byte order,
        // between the prefix and the prefix followed by the highest character.
        const QString highest = prefix + QString::fromUcs4(U"\U0010FFFF");
        // For the prefix 1001 the range takes in 10010 and 10012 but neither 1001 itself, as the
        // lower bound is strict, nor 1002, which sorts after the upper bound.
        return rs.Open(QStringLiteral("select 1 from tbl_Member_Manage where strMemberNumber>? and strMemberNumber<? "
                                      "and strMemberNumber like ? escape '\\' limit 1"),
                       {prefix, highest, tablor::LikePrefix(prefix)})
               && !rs.IsEOF();
    }
    // LIKE also matches the prefix standing alone, so the second condition is what leaves that
    // number out.
    return rs.Open(QStringLiteral("select 1 from tbl_Member_Manage where strMemberNumber like ? escape '\\' "
                                  "and strMemberNumber<>? limit 1"),
                   {tablor::LikePrefix(prefix), prefix})
           && !rs.IsEOF();
}

} // namespace members
