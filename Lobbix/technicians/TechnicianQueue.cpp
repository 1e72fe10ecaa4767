/*
 * Moves technicians between off duty, idle and serving, and keeps their service rows and bill
 * lines in step. tbl_base_jsgl holds the state and the queue place, tbl_js_jssz the services,
 * tbl_jz_bkxfb the bill lines. Check-in, check-out and stop run in InTransaction; start and change
 * go through consumption::PostMainOnly with a press key. A step looks the technician up by number
 * and then updates him with the expected state in the where clause, so a state changed in between
 * is refused. Queue reads the same tables for the board.
 */
#include "TechnicianQueue.h"

#include <consumption/ConsumptionPosting.h>

#include <common/Codes.h>
#include <common/NameLookups.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

namespace technicians {

namespace {

// Thrown to leave a transaction's work early. InTransaction turns it into a result; work run by
// PostMainOnly must use lobbix::Refuse instead.
struct Refusal {
    TechnicianOutcome outcome;
};

// The two overloads keep the technician's state (njszt) and the service row's state (nszzt) as
// separate types until they become statement parameters.
int Value(TechnicianState state)
{
    return static_cast<int>(state);
}

int Value(ServiceRowState state)
{
    return static_cast<int>(state);
}

using tablor::Execute;

// The first technician with the number in `state` (-1: any state above 0); 0 when none.
int FindTechnician(CADODatabase& db, const QString& techNo, int state)
{
    // If several rows share a number, the lowest njsIndex in the wanted state wins. Since 0 means
    // none, callers test for it before using the id.
    CADORecordset rs(&db);
    if (state < 0)
        rs.Open(QStringLiteral("select * from tbl_base_jsgl where strjsbh=? and njszt>0 order by njsIndex"), {techNo});
    else
        rs.Open(QStringLiteral("select * from tbl_base_jsgl where strjsbh=? and njszt=? order by njsIndex"),
                {techNo, state});
    return rs.IsEOF() ? 0 : rs.FieldInt(QStringLiteral("njsIndex"));
}

// The technician goes from `from` to idle at the end of the queue.
void BecomeIdle(CADODatabase& db, int id, TechnicianState from)
{
    // The where clause repeats the state the caller expects, so a count other than 1 means he has
    // left that state since the lookup. The refusal then depends on where he came from: check-in
    // or the end of a service.
    if (Execute(db, QStringLiteral("update tbl_base_jsgl set njszt=?,njsds=0 where njsIndex=? and njszt=?"),
                {Value(TechnicianState::Idle), id, Value(from)})
        != 1)
        throw Refusal{from == TechnicianState::OffDuty ? TechnicianOutcome::NotFoundOrOnDuty
                                                        : TechnicianOutcome::NotServing};
    // He was just set to 0, so adding one to every row puts him last, as Queue lists higher njsds
    // first. With A at 2 and B at 1, C joining at 0 gives A 3, B 2, C 1. Reversing the two updates
    // would leave C at 0 until the next one joins.
    Execute(db, QStringLiteral("update tbl_base_jsgl set njsds=njsds+1"), {});
}

// Runs the work in one transaction and turns both ways of failing into a result: a Refusal keeps
// its outcome with no message, a database error becomes Failed with its description. The callers
// therefore need no handlers for either.
template <class Work>
TechnicianResult InTransaction(CADODatabase& db, Work work)
{
    TechnicianResult result{TechnicianOutcome::Done, QString()};
    try {
        db.RunInTransaction([&] { work(result); });
    } catch (const Refusal& refusal) {
        return {refusal.outcome, QString()};
    } catch (const CAdoError& error) {
        return {TechnicianOutcome::Failed, error.Description()};
    }
    return result;
}

} // namespace

// The operator's text for an outcome. Done and ItemMissing give an empty text, so a caller should
// test for that before showing a box; AlreadyPosted and Failed carry their own message.
QString OutcomeText(const TechnicianResult& result)
{
    switch (result.outcome) {
    case TechnicianOutcome::Done:
    case TechnicianOutcome::ItemMissing: return {};
    case TechnicianOutcome::EmptyNumber: return QStringLiteral("请输入技师编号");
    case TechnicianOutcome::NotFoundOrOnDuty: return QStringLiteral("该技师不存在或已经报到");
    case TechnicianOutcome::NotOnDuty: return QStringLiteral("该技师没有报到");
    case TechnicianOutcome::NotServing: return QStringLiteral("该技师并没有上钟");
    case TechnicianOutcome::NewNotIdle: return QStringLiteral("该技师并不是空闲状态");
    case TechnicianOutcome::NotService: return QStringLiteral("该消费类型不是服务类");
    case TechnicianOutcome::NotIdle: return QStringLiteral("该技师不是处于闲状态");
    case TechnicianOutcome::NumberNotOccupied: return QStringLiteral("该编号已经结帐");
    case TechnicianOutcome::AlreadyPosted:
    case TechnicianOutcome::Failed: return result.message;
    }
    // Reached by a value outside the cases, which is possible because outcomes are also cast from
    // a posting's refusal number.
    return result.message;
}

// The lookup asks for an off-duty row, so an unknown number and a technician already on duty get
// the same refusal.
TechnicianResult CheckIn(CADODatabase& db, const QString& techNo)
{
    if (techNo.isEmpty())
        return {TechnicianOutcome::EmptyNumber, QString()};
    return InTransaction(db, [&](TechnicianResult&) {
        const int id = FindTechnician(db, techNo, Value(TechnicianState::OffDuty));
        if (id == 0)
            throw Refusal{TechnicianOutcome::NotFoundOrOnDuty};
        BecomeIdle(db, id, TechnicianState::OffDuty);
    });
}

// Takes any technician on duty, idle or serving. Unlike a stop it adds nothing to the others'
// njsds: taking one out does not change the order of the rest.
TechnicianResult CheckOut(CADODatabase& db, const QString& techNo)
{
    if (techNo.isEmpty())
        return {TechnicianOutcome::EmptyNumber, QString()};
    return InTransaction(db, [&](TechnicianResult&) {
        const int id = FindTechnician(db, techNo, -1);
        if (id == 0
            || Execute(db, QStringLiteral("update tbl_base_jsgl set njszt=?,njsds=0 where njsIndex=? and njszt>0"),
                       {Value(TechnicianState::OffDuty), id})
                   != 1)
            throw Refusal{TechnicianOutcome::NotOnDuty};
        // Ends all his service rows, whatever their state, so that neither Queue nor
        // ChangeTechnician finds one left from before. The bill line is not touched.
        Execute(db, QStringLiteral("update tbl_js_jssz set nszzt=? where njsIndex=?"), {Value(ServiceRowState::Ended), id});
    });
}

// Checks first and writes after: the item, the technician and the bill are looked up, then the
// technician is taken, the bill line written, and the service row last because it needs the line's
// id. Refusals inside the work come back as posted.refusal.
TechnicianResult StartService(CADODatabase& db, const ServiceStart& start)
{
    TechnicianResult result{TechnicianOutcome::Done, QString()};
    const lobbix::MoneyPostingResult posted = consumption::PostMainOnly(db, start.key, start.stands, [&] {
        const QString login = lobbix::OperatorNameOf(db, start.account, start.login);
        CADORecordset item(&db);
        item.Open(QStringLiteral("SELECT * FROM tbl_base_xfxm where nxfxmIndex=?"), {start.itemId});
        if (item.IsEOF())
            lobbix::Refuse(TechnicianOutcome::ItemMissing);
        // Name, price and department are copied into the rows written below, so those rows do not
        // depend on later edits of the item.
        const QString name = item.FieldString(QStringLiteral("strxfxmname"));
        const double price = item.FieldFloat(QStringLiteral("fjg"));
        const int noDiscount = item.FieldInt(QStringLiteral("nybdz"));
        const int minutes = item.FieldInt(QStringLiteral("nsjcd"));
        if (item.FieldInt(QStringLiteral("nxyjs")) == 0)
            lobbix::Refuse(TechnicianOutcome::NotService);
        // With ownDepartment set the item's department is used and the one in start is ignored.
        const QString department = start.ownDepartment ? item.FieldString(QStringLiteral("strbmmc")) : start.department;

        const int techId = FindTechnician(db, start.techNo, Value(TechnicianState::Idle));
        if (techId == 0)
            lobbix::Refuse(TechnicianOutcome::NotIdle);
        // The number's bill, held by the bill lock until the line is written.
        OpenNumber open;
        // Yields the id and the bill number that both new rows carry, which tie the line and the
        // service to the same bill.
        if (consumption::HoldOpenNumber(db, start.number, start.venueKind, open) != ConsumptionOutcome::Posted)
            lobbix::Refuse(TechnicianOutcome::NumberNotOccupied);
        consumption::RequireHeld(open);
        const int numberId = open.numberId;
        const QString billNo = open.billNo;

        // Only a technician still idle is taken.
        if (Execute(db, QStringLiteral("update tbl_base_jsgl set njszt=? where njsIndex=? and njszt=?"),
                    {Value(TechnicianState::Serving), techId, Value(TechnicianState::Idle)})
            != 1)
            lobbix::Refuse(TechnicianOutcome::NotIdle);

        CADORecordset line(&db);
        // A comparison with NULL is true for no row, so this opens an empty recordset that serves
        // only for AddNew.
        line.Open(QStringLiteral("select * from tbl_jz_bkxfb where nxfjlsy=NULL"));
        line.AddNew();
        line.SetField(QStringLiteral("nlxbh"), 0);
        line.SetField(QStringLiteral("strbhname"), start.number);
        line.SetField(QStringLiteral("strkdh"), billNo);
        line.SetField(QStringLiteral("nbhIndex"), numberId);
        line.SetField(QStringLiteral("nxfxmIndex"), start.itemId);
        line.SetField(QStringLiteral("strxfxmname"), name);
        line.SetField(QStringLiteral("njsIndex"), techId);
        line.SetField(QStringLiteral("strjsbh"), start.techNo);
        line.SetField(QStringLiteral("fjg"), price);
        line.SetField(QStringLiteral("fsm"), 1.0);
        line.SetField(QStringLiteral("dtjlsj"), start.now);
        // The kind is only recorded, here 0 for 购买 or 1 for 赠送 as the dialog gives it; fjg holds
        // the item's price for both.
        line.SetField(QStringLiteral("nzs"), start.kind);
        line.SetField(QStringLiteral("nzhindex"), start.account);
        line.SetField(QStringLiteral("strdlzh"), login);
        line.SetField(QStringLiteral("strbz"), QString());
        line.SetField(QStringLiteral("nxtlbIndex"), start.venueKind);
        line.SetField(QStringLiteral("strbmmc"), department);
        line.SetField(QStringLiteral("nybdz"), noDiscount);
        line.SetField(QStringLiteral("strxsbh"), QString());
        line.SetField(QStringLiteral("fxstcje"), 0.0);
        line.SetField(QStringLiteral("nDz"), start.callKind);
        line.Update();
        // The new row's id is read back after Update and must be known before the service row is
        // written.
        result.lineId = line.FieldInt(QStringLiteral("nxfjlsy"));

        CADORecordset service(&db);
        service.Open(QStringLiteral("select * from tbl_js_jssz where nszsy=NULL"));
        service.AddNew();
        service.SetField(QStringLiteral("njsIndex"), techId);
        service.SetField(QStringLiteral("strjsbh"), start.techNo);
        service.SetField(QStringLiteral("nxfxmIndex"), start.itemId);
        service.SetField(QStringLiteral("strxfxmname"), name);
        service.SetField(QStringLiteral("fJg"), price);
        // Ties the service to its bill line; ChangeTechnician follows it to rename the technician
        // on both.
        service.SetField(QStringLiteral("nxfjlsy"), result.lineId);
        service.SetField(QStringLiteral("strkdh"), billNo);
        service.SetField(QStringLiteral("nbhIndex"), numberId);
        service.SetField(QStringLiteral("strbhname"), start.number);
        service.SetField(QStringLiteral("DateSzsj"), start.now);
        // The end is fixed at the start: 90 minutes make 5400 seconds, so a service begun at 20:00
        // ends at 21:30. Queue later measures the time left against this value. Widening to qint64
        // first keeps the product from overflowing an int.
        service.SetField(QStringLiteral("DateJssj"), start.now.addSecs(qint64(minutes) * 60));
        service.SetField(QStringLiteral("nszzt"), Value(ServiceRowState::Running));
        service.SetField(QStringLiteral("nsjcd"), minutes);
        service.Update();
        result.serviceId = service.FieldInt(QStringLiteral("nszsy"));
    });
    // Set for every end, since the press series gets this value back from the dialog's callback.
    result.press = lobbix::EndOf(posted);
    result.message = posted.message;
    switch (posted.end) {
    case lobbix::MoneyEnd::Posted: return result;
    case lobbix::MoneyEnd::AlreadyPosted: result.outcome = TechnicianOutcome::AlreadyPosted; break;
    // The refusal travels through the posting as a plain number and is cast back to the outcome
    // given to lobbix::Refuse.
    case lobbix::MoneyEnd::Refused: result.outcome = static_cast<TechnicianOutcome>(posted.refusal); break;
    default: result.outcome = TechnicianOutcome::Failed; break;
    }
    // The work may have set the ids before a later step failed, so only a start posted by this
    // call returns them.
    result.lineId = result.serviceId = 0;
    return result;
}

// Describes a press by what the operator chose. Time, account and key are left out, so picking the
// same item again a minute later gives equal content. The department is blank when the item's own
// is used, because the choice then has no effect.
PressContent StartContent(const ServiceStart& start)
{
    return PressContent()
        .Text("press", QStringLiteral("service"))
        .Text("number", start.number)
        .Text("technician", start.techNo)
        .Count("call", start.callKind)
        .Count("kind", start.kind)
        .Text("department", start.ownDepartment ? QString() : start.department)
        .Count("item", start.itemId);
}

PostingThatStands StartThatStands(const ServiceStart& start)
{
    PostingThatStands stands{QStringLiteral("上钟"), QStringLiteral("办理"), 0.0, QString()};
    // For technician 8 and number A12 this reads 技师8在A12的上钟. Passing both values to one arg call
    // keeps a %2 inside the first from being replaced.
    stands.what = QStringLiteral("技师%1在%2的上钟").arg(start.techNo, start.number);
    return stands;
}

// Looks for a serving technician, so an idle, off-duty or unknown number is refused alike.
TechnicianResult StopService(CADODatabase& db, const QString& techNo)
{
    if (techNo.isEmpty())
        return {TechnicianOutcome::EmptyNumber, QString()};
    return InTransaction(db, [&](TechnicianResult&) {
        const int id = FindTechnician(db, techNo, Value(TechnicianState::Serving));
        if (id == 0)
            throw Refusal{TechnicianOutcome::NotServing};
        BecomeIdle(db, id, TechnicianState::Serving);
        // Comes after BecomeIdle, so a technician who has stopped serving meanwhile is refused
        // before his rows are touched. All his rows are ended, not just one.
        Execute(db, QStringLiteral("update tbl_js_jssz set nszzt=? where njsIndex=?"), {Value(ServiceRowState::Ended), id});
    });
}

// Hands a running service from one technician to another: the old one joins the end of the queue,
// the new one becomes serving, and the service row and bill line get the new id and number. The
// times in the service row stay, so the new technician finishes at the planned end.
TechnicianResult ChangeTechnician(CADODatabase& db, const QString& currentNo, const QString& newNo,
                                  const QString& key, const PostingThatStands& stands)
{
    if (currentNo.isEmpty() || newNo.isEmpty())
        return {TechnicianOutcome::EmptyNumber, QString()};
    const lobbix::MoneyPostingResult posted = consumption::PostMainOnly(db, key, stands, [&] {
        const int oldId = FindTechnician(db, currentNo, Value(TechnicianState::Serving));
        if (oldId == 0)
            lobbix::Refuse(TechnicianOutcome::NotServing);
        // Looked up before the old technician is made idle; otherwise giving the same number twice
        // would find him again as the new one.
        const int newId = FindTechnician(db, newNo, Value(TechnicianState::Idle));
        if (newId == 0)
            lobbix::Refuse(TechnicianOutcome::NewNotIdle);
        // BecomeIdle throws this file's Refusal, which is passed on as lobbix::Refuse so that the
        // outcome arrives in posted.refusal.
        try {
            BecomeIdle(db, oldId, TechnicianState::Serving);
        } catch (const Refusal& refusal) {
            lobbix::Refuse(refusal.outcome);
        }
        if (Execute(db, QStringLiteral("update tbl_base_jsgl set njszt=? where njsIndex=? and njszt=?"),
                    {Value(TechnicianState::Serving), newId, Value(TechnicianState::Idle)})
            != 1)
            lobbix::Refuse(TechnicianOutcome::NewNotIdle);
        CADORecordset running(&db);
        running.Open(QStringLiteral("select * from tbl_js_jssz where njsIndex=? and nszzt=? order by nszsy"),
                     {oldId, Value(ServiceRowState::Running)});
        // A serving technician may have no running row. The two have then changed state and there
        // is nothing to rename, so the work ends normally, not as a refusal.
        if (running.IsEOF())
            return;
        // Both ids come from the row with the lowest nszsy; other running rows of his keep the old
        // technician.
        const int serviceId = running.FieldInt(QStringLiteral("nszsy"));
        const int lineId = running.FieldInt(QStringLiteral("nxfjlsy"));
        Execute(db, QStringLiteral("update tbl_js_jssz set njsIndex=?,strjsbh=? where nszsy=?"), {newId, newNo, serviceId});
        Execute(db, QStringLiteral("update tbl_jz_bkxfb set njsIndex=?,strjsbh=? where nxfjlsy=?"), {newId, newNo, lineId});
    });
    // The message is taken over for every end, as AlreadyPosted and Failed have no other text.
    TechnicianResult result{TechnicianOutcome::Done, posted.message};
    result.press = lobbix::EndOf(posted);
    switch (posted.end) {
    case lobbix::MoneyEnd::Posted: break;
    case lobbix::MoneyEnd::AlreadyPosted: result.outcome = TechnicianOutcome::AlreadyPosted; break;
    case lobbix::MoneyEnd::Refused: result.outcome = static_cast<TechnicianOutcome>(posted.refusal); break;
    default: result.outcome = TechnicianOutcome::Failed; break;
    }
    return result;
}

PressContent ChangeContent(const QString& currentNo, const QString& newNo)
{
    return PressContent().Text("press", QStringLiteral("techchange")).Text("from", currentNo).Text("to", newNo);
}

PostingThatStands ChangeThatStands(const QString& currentNo, const QString& newNo)
{
    PostingThatStands stands{QStringLiteral("更换技师"), QStringLiteral("办理"), 0.0, QString()};
    // From 8 to 12 this reads 技师8换为12.
    stands.what = QStringLiteral("技师%1换为%2").arg(currentNo, newNo);
    return stands;
}

// Parts are not padded: 3725 seconds give 1:2:5. At the very end the text is still 0:0:0 with the
// prefix; 超时 begins once now has passed it.
QString RemainingText(const QDateTime& now, const QDateTime& end)
{
    if (now > end)
        return QStringLiteral("超时");
    const qint64 seconds = now.secsTo(end);
    const QString span = QStringLiteral("%1:%2:%3").arg((seconds / 3600) % 24).arg((seconds / 60) % 60).arg(seconds % 60);
    // The prefix appears with less than five minutes left: 299 seconds give 即将结束0:4:59, while
    // exactly 300 give a plain 0:5:0.
    return now > end.addSecs(-5 * 60) ? QStringLiteral("即将结束") + span : span;
}

// Builds the board in two passes: first all technicians on duty in order, then the place and time
// left of those not idle. The inner block closes the first recordset before the second pass opens
// one for each such technician.
std::vector<QueueRow> Queue(CADODatabase& db, const QDateTime& now)
{
    std::vector<QueueRow> rows;
    {
        CADORecordset rs(&db);
        // Sorting by state comes first; within a state the highest njsds leads, the one idle
        // longest, and njsIndex settles ties.
        if (!rs.Open(QStringLiteral("select * from tbl_base_jsgl where njszt>0 order by njszt,njsds desc,njsIndex")))
            return rows;
        for (; !rs.IsEOF(); rs.MoveNext())
            rows.push_back({rs.FieldInt(QStringLiteral("njsIndex")), rs.FieldString(QStringLiteral("strjsbh")),
                            rs.FieldInt(QStringLiteral("njszt")), QString(), QString()});
    }
    for (QueueRow& row : rows) {
        if (row.state == Value(TechnicianState::Idle))
            continue;
        CADORecordset service(&db);
        // Takes the first row not yet ended, by lowest nszsy. A technician without one stays in
        // the list with place and time blank.
        service.Open(QStringLiteral("select * from tbl_js_jssz where njsIndex=? and nszzt<>? order by nszsy"),
                     {row.id, Value(ServiceRowState::Ended)});
        if (service.IsEOF())
            continue;
        row.place = service.FieldString(QStringLiteral("strbhname"));
        row.remaining = RemainingText(now, service.FieldODT(QStringLiteral("DateJssj")));
    }
    return rows;
}

} // namespace technicians
