/*
 * Turns the commands on an open bill (new lines, rush, return, transfer, change of kind) into rows
 * of the bill, kitchen, stock and log tables. Commands that carry a press key run through
 * PostMainOnly and ResultOf, while a rush runs in a plain transaction. Inside, a posting finds and
 * locks its bill before it writes, and stops by throwing through Refuse, whose code returns to the
 * caller as a ConsumptionOutcome. OpenNumber carries the mark of the lock from HoldOpenNumbers to
 * the writes. The Content and ThatStands functions describe the same input without touching the
 * database.
 */
#include "ConsumptionPosting.h"

#include <consumption/KitchenPrintJobs.h>
#include <consumption/StockMoves.h>

#include <common/BillLock.h>
#include <common/Codes.h>
#include <common/NameLookups.h>

#include <common/AmountChecks.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/AmountParser.h>
#include <platform/Money.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

namespace consumption {

namespace {

using lobbix::NumberState;

// A posting's own refusal: nothing of it stays.
[[noreturn]] void Refuse(ConsumptionOutcome outcome)
{
    // The qualifier matters: an unqualified call would find this same function again and recurse
    // without end.
    lobbix::Refuse(outcome);
}

// Keeps the database's own description as the message, which OutcomeText shows unchanged for
// Failed.
ConsumptionResult Failure(const CAdoError& error)
{
    return {ConsumptionOutcome::Failed, error.Description()};
}

// The open bills of `numbers`, held (HoldOpenNumbers) or refused.
void HoldOrRefuse(CADODatabase& db, const std::vector<QString>& numbers, int venueKind, std::vector<OpenNumber>& open)
{
    const ConsumptionOutcome held = HoldOpenNumbers(db, numbers, venueKind, open);
    // HoldOpenNumbers reports by return value; inside a posting the outcome has to become an
    // exception, because returning normally would let the transaction commit.
    if (held != ConsumptionOutcome::Posted)
        Refuse(held);
}

// The number and its bill, held and refused as the dialog words it.
void RequireOpenNumber(CADODatabase& db, const QString& number, int venueKind, bool mayEditPrinted, bool testPrinted,
                       OpenNumber& open)
{
    std::vector<OpenNumber> held;
    HoldOrRefuse(db, {number}, venueKind, held);
    open = held.front();
    // Tested after the hold, so printCount is the value read under the bill's lock and a print
    // made while waiting for it still counts.
    if (testPrinted && open.printCount > 0 && !mayEditPrinted)
        Refuse(ConsumptionOutcome::Printed);
}

// Expects a context that has been through WithLogin; one with an empty login would carry that
// empty name into the stock moves.
StockMoveContext MoveContext(const PostingContext& context)
{
    return {context.account, context.login, context.now, context.venueKind};
}

void WriteLog(CADODatabase& db, const PostingContext& context, const QString& text)
{
    CADORecordset rs(&db);
    // A comparison with NULL is never true in standard SQL, so this opens an empty recordset that
    // only supplies the columns for AddNew. The other inserts here use the same device.
    rs.Open(QStringLiteral("select * from tbl_system_logm where nrzsy=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("nzhindex"), context.account);
    rs.SetField(QStringLiteral("Datecz"), context.now);
    rs.SetField(QStringLiteral("strsj"), text);
    rs.Update();
}

// Runs `work` in one transaction; a refusal or a data error writes nothing.
template <class Work>
ConsumptionResult InTransaction(CADODatabase& db, Work work)
{
    try {
        db.RunInTransaction(work);
    } catch (const lobbix::PostingRefusal& refusal) {
        // The code was a ConsumptionOutcome when Refuse threw it, so the cast restores the same
        // value. The press member keeps its default, since a posting run this way has no key.
        return {static_cast<ConsumptionOutcome>(refusal.code), refusal.message};
    } catch (const CAdoError& error) {
        return Failure(error);
    }
    return {ConsumptionOutcome::Posted, QString()};
}

// Runs `work` as one posting of the main database alone under `key`.
ConsumptionResult Posting(CADODatabase& db, const QString& key, const PostingThatStands& stands,
                          const std::function<void()>& work)
{
    return ResultOf(PostMainOnly(db, key, stands, work));
}

// Adds one bill row and returns its identity. The number, bill and number id come from the held
// OpenNumber and the caller, the rest from the order line, and the time is the context's, so lines
// of one order share one timestamp.
int InsertLine(CADODatabase& db, const COrderItem& line, const QString& number, const OpenNumber& open,
               const PostingContext& context)
{
    RequireHeld(open);
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select * from tbl_jz_bkxfb where nxfjlsy=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("nlxbh"), 0);
    rs.SetField(QStringLiteral("strbhname"), number);
    rs.SetField(QStringLiteral("strkdh"), open.billNo);
    rs.SetField(QStringLiteral("nbhIndex"), open.numberId);
    rs.SetField(QStringLiteral("nxfxmIndex"), line.m_nItemId);
    rs.SetField(QStringLiteral("strxfxmname"), line.m_strName);
    rs.SetField(QStringLiteral("njsIndex"), line.m_nTechId);
    rs.SetField(QStringLiteral("strjsbh"), line.m_strTechNo);
    rs.SetField(QStringLiteral("fjg"), line.m_fPrice);
    rs.SetField(QStringLiteral("fsm"), line.m_fQuantity);
    rs.SetField(QStringLiteral("dtjlsj"), context.now);
    rs.SetField(QStringLiteral("nzs"), line.m_nKind);
    rs.SetField(QStringLiteral("nzhindex"), context.account);
    rs.SetField(QStringLiteral("strdlzh"), context.login);
    rs.SetField(QStringLiteral("strbz"), QString());
    rs.SetField(QStringLiteral("nxtlbIndex"), context.venueKind);
    rs.SetField(QStringLiteral("strbmmc"), line.m_strDept);
    rs.SetField(QStringLiteral("nybdz"), line.m_nNoDiscount);
    rs.SetField(QStringLiteral("strxsbh"), line.m_strSalesNo);
    rs.SetField(QStringLiteral("fxstcje"), line.m_fCommission);
    rs.SetField(QStringLiteral("fxfzkl"), line.m_fDiscount);
    rs.SetField(QStringLiteral("nxfIndex"), line.m_nTypeId);
    rs.SetField(QStringLiteral("nbjrzdxf"), line.m_nNoMinimum);
    rs.SetField(QStringLiteral("nDz"), line.m_nCallKind);
    rs.Update();
    // Read after Update, because the insert is what gives the row its identity. The dispatch and
    // taste rows are tied to the line by this value.
    return rs.FieldInt(QStringLiteral("nxfjlsy"));
}

// The posted line `lineId` of `billNo`, read inside the transaction.
struct PostedLine {
    int itemId = 0;
    QString name;
    int techId = 0;
    QString techNo;
    double price = 0.0;
    double quantity = 0.0;
};

PostedLine ReadPostedLine(CADODatabase& db, int lineId, const QString& billNo)
{
    CADORecordset rs(&db);
    // Asks for the bill as well as the line: a line that was transferred to another bill still
    // exists under its id, but must count as gone from this one.
    rs.Open(QStringLiteral("select * from tbl_jz_bkxfb where nxfjlsy=? and strkdh=?"), {lineId, billNo});
    if (rs.IsEOF())
        Refuse(ConsumptionOutcome::LineGone);
    // Filled by position, so this order must match the members of PostedLine. Swapping price and
    // quantity, both double, would compile without complaint.
    return {rs.FieldInt(QStringLiteral("nxfxmIndex")), rs.FieldString(QStringLiteral("strxfxmname")),
            rs.FieldInt(QStringLiteral("njsIndex")),   rs.FieldString(QStringLiteral("strjsbh")),
            rs.FieldFloat(QStringLiteral("fjg")),      rs.FieldFloat(QStringLiteral("fsm"))};
}

using tablor::Execute;

} // namespace

// The second database is passed as null and only the main step is set, which makes this a posting
// of the main database alone.
lobbix::MoneyPostingResult PostMainOnly(CADODatabase& db, const QString& key, const PostingThatStands& stands,
                                        const std::function<void()>& write)
{
    lobbix::MoneyPostingSteps steps;
    steps.key = key;
    steps.stands = stands;
    // The step's own database argument is ignored because `write` already holds its connection.
    // `write` is captured by reference, so `steps` must not outlive this call.
    steps.writeMain = [&](CADODatabase&) { write(); };
    return lobbix::PostMemberMoney(db, nullptr, steps);
}

ConsumptionResult ResultOf(const lobbix::MoneyPostingResult& posted)
{
    // Starts as Failed, so an end that the switch does not name, such as a lost answer, stays
    // Failed with its message; `press` then tells the caller how the press ended.
    ConsumptionResult result{ConsumptionOutcome::Failed, posted.message};
    result.press = lobbix::EndOf(posted);
    switch (posted.end) {
    case lobbix::MoneyEnd::Posted: result.outcome = ConsumptionOutcome::Posted; break;
    case lobbix::MoneyEnd::AlreadyPosted: result.outcome = ConsumptionOutcome::AlreadyPosted; break;
    case lobbix::MoneyEnd::Refused: result.outcome = static_cast<ConsumptionOutcome>(posted.refusal); break;
    default: break;
    }
    return result;
}

// Works on a copy, so the caller's input keeps its own login. Postings call it first inside their
// transaction and must use the returned context from then on.
PostingContext WithLogin(CADODatabase& db, const PostingContext& context)
{
    PostingContext read = context;
    read.login = lobbix::OperatorNameOf(db, context.account, context.login);
    return read;
}

// Reads the number's row first and the bill it names second. On NoBill, `out` already holds the
// number id and bill number, so callers must go by the outcome and not by whether `out` is filled.
// It takes no lock and leaves `held` alone.
ConsumptionOutcome FindOpenNumber(CADODatabase& db, const QString& number, int venueKind, OpenNumber& out)
{
    try {
        // Should several occupied rows match, the one with the lowest nbhIndex is taken, so
        // repeated calls choose the same row.
        const std::unique_ptr<CADORecordset> rs(db.Query(
            QStringLiteral("select * from tbl_base_bhsz where strbhname=? and nbhzt=? and nxtlbIndex=? order by nbhIndex"),
            {number, lobbix::Value(NumberState::Occupied), venueKind}));
        if (!rs || rs->IsEOF())
            return ConsumptionOutcome::NotOccupied;
        out.numberId = rs->FieldInt(QStringLiteral("nbhIndex"));
        out.billNo = rs->FieldString(QStringLiteral("strkdh"));
        const std::unique_ptr<CADORecordset> bill(
            db.Query(QStringLiteral("select * from tbl_jz_kdjl where strkdh=?"), {out.billNo}));
        if (!bill || bill->IsEOF())
            return ConsumptionOutcome::NoBill;
        out.printCount = bill->FieldInt(QStringLiteral("ndycs"));
    } catch (const CAdoError& error) {
        // Rethrown as its own type so that a failed read is never mistaken for a number that is
        // free or a bill that is settled.
        throw lobbix::BillReadFailure(error);
    }
    return ConsumptionOutcome::Posted;
}

// Works in three steps: find each number to learn its bill, lock those bills together, then find
// each number again. The results stand in the order of `numbers`, which TransferLine relies on.
// They are usable only when Posted is returned, since an early return leaves them partly filled.
ConsumptionOutcome HoldOpenNumbers(CADODatabase& db, const std::vector<QString>& numbers, int venueKind,
                                   std::vector<OpenNumber>& open)
{
    open.assign(numbers.size(), OpenNumber{});
    QStringList bills;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const ConsumptionOutcome found = FindOpenNumber(db, numbers[i], venueKind, open[i]);
        if (found != ConsumptionOutcome::Posted)
            return found;
        bills << open[i].billNo;
    }
    // The first search cannot be skipped, because the bill numbers to lock are known only from it.
    // A bill may be settled between that search and this lock, hence the refusal.
    if (!lobbix::LockOpenBills(db, bills))
        return ConsumptionOutcome::NoBill;
    // Found again under the lock: a number that left its bill meanwhile is refused.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        OpenNumber held;
        const ConsumptionOutcome found = FindOpenNumber(db, numbers[i], venueKind, held);
        if (found != ConsumptionOutcome::Posted)
            return found;
        // Example: number 8 is found on bill A, and moves to bill B while this call waits for A's
        // lock. The second search finds B, whose lock is not held, so the number is refused and
        // nothing is written to B.
        if (held.billNo != open[i].billNo)
            return ConsumptionOutcome::NoBill;
        // The second reading replaces the first, so that printCount and the number id are those
        // seen under the lock.
        open[i] = held;
        open[i].held = true;
    }
    return ConsumptionOutcome::Posted;
}

void RequireHeld(const OpenNumber& open)
{
    if (!open.held)
        throw std::logic_error("a line is written to a bill whose lock is not held");
}

ConsumptionOutcome HoldOpenNumber(CADODatabase& db, const QString& number, int venueKind, OpenNumber& out)
{
    std::vector<OpenNumber> held;
    const ConsumptionOutcome outcome = HoldOpenNumbers(db, {number}, venueKind, held);
    // On any other outcome `out` keeps what it held before, so the caller must check the result
    // first.
    if (outcome == ConsumptionOutcome::Posted)
        out = held.front();
    return outcome;
}

int PersonsOf(CADODatabase& db, const QString& billNo, const QString& number)
{
    CADORecordset rs(&db);
    // With several usage rows for the number, the one with the lowest nkdbhsysy decides.
    rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where strkdh=? and strbhname=? order by nkdbhsysy"),
            {billNo, number});
    return rs.IsEOF() ? 0 : rs.FieldInt(QStringLiteral("nddrs"));
}

std::vector<std::unique_ptr<COrderItem>> LoadLines(CADODatabase& db, const QString& number, const QString& billNo)
{
    std::vector<std::unique_ptr<COrderItem>> lines;
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select * from tbl_jz_bkxfb where strbhname=? and strkdh=? order by nxfjlsy"),
                 {number, billNo}))
        return lines;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // Fewer columns are read than InsertLine writes: the no-discount and no-minimum marks,
        // sales number, commission and call kind keep what a new COrderItem holds. Code that needs
        // them from a loaded line must add them here.
        auto line = std::make_unique<COrderItem>();
        line->m_nLineId = rs.FieldInt(QStringLiteral("nxfjlsy"));
        line->m_nItemId = rs.FieldInt(QStringLiteral("nxfxmIndex"));
        line->m_strName = rs.FieldString(QStringLiteral("strxfxmname"));
        line->m_nTechId = rs.FieldInt(QStringLiteral("njsIndex"));
        line->m_strTechNo = rs.FieldString(QStringLiteral("strjsbh"));
        line->m_fPrice = rs.FieldFloat(QStringLiteral("fjg"));
        line->m_fQuantity = rs.FieldFloat(QStringLiteral("fsm"));
        line->m_nKind = rs.FieldInt(QStringLiteral("nzs"));
        line->m_fDiscount = rs.FieldFloat(QStringLiteral("fxfzkl"));
        line->m_nTypeId = rs.FieldInt(QStringLiteral("nxfIndex"));
        line->m_strDept = rs.FieldString(QStringLiteral("strbmmc"));
        lines.push_back(std::move(line));
    }
    // A second pass, run once the line rows are fetched; the tastes are looked up by each line's
    // identity.
    for (auto& line : lines)
        line->m_arTastes = kitchen::ReadTastes(db, line->m_nLineId);
    return lines;
}

QString NewLineRefusal(double quantity, double price)
{
    // Catches finite values with the wrong sign, which get this one text: quantity 0 at price 5 is
    // refused here, quantity 1 at price 0 goes on. NaN and infinity are left to the field checks
    // below, as they would make this wording misleading.
    if (std::isfinite(quantity) && std::isfinite(price) && (quantity <= 0.0 || price < 0.0))
        return QStringLiteral("数量必须大于0，单价不能小于0");
    QString refusal = money::AmountRefusal(quantity, money::kQuantityField);
    if (refusal.isEmpty())
        refusal = money::AmountRefusal(price, money::kPaymentField);
    // A line no settlement could take would hold its bill open for good.
    if (refusal.isEmpty() && !lobbix::WithinAmount(price * quantity))
        refusal = money::OutOfRangeText(money::kPaymentField);
    return refusal;
}

bool ValidNewLine(double quantity, double price)
{
    return NewLineRefusal(quantity, price).isEmpty();
}

ConsumptionResult PostOrder(CADODatabase& db, const OrderInput& input)
{
    bool anyNew = false;
    for (const COrderItem* line : input.lines)
        if (!line->IsPosted()) {
            anyNew = true;
            // Checked for each new line before the transaction starts, so one bad line refuses the
            // whole order with no key recorded and no lock taken.
            const QString refusal = NewLineRefusal(line->m_fQuantity, line->m_fPrice);
            if (!refusal.isEmpty())
                return {ConsumptionOutcome::InvalidAmount, refusal};
        }
    // Every line is on the bill already: nothing to post, and no key kept for nothing.
    if (!anyNew)
        return {ConsumptionOutcome::Posted, QString()};
    return Posting(db, input.key, input.stands, [&] {
        const PostingContext context = WithLogin(db, input.context);
        OpenNumber open;
        // Must come before the loop: InsertLine throws for a number that is not held.
        RequireOpenNumber(db, input.number, context.venueKind, input.mayEditPrinted, true, open);
        // One key for the whole order; the dispatch rows and the job written after the loop share
        // it, which joins them into one print job.
        const QString key = kitchen::NewJobKey();
        bool printed = false;
        for (const COrderItem* line : input.lines) {
            if (line->IsPosted())
                continue;
            // The line goes in first because the dispatch and taste rows below need its id.
            const int lineId = InsertLine(db, *line, input.number, open, context);
            if (line->m_nPrinter > 0) {
                printed = true;
                kitchen::WriteDispatchRow(db, {context.venueKind, input.number, lineId, line->m_strName,
                                               line->m_fQuantity, context.now, input.addedOrder ? 1 : 0,
                                               line->m_nPrinter, open.billNo, key});
                kitchen::WriteTastes(db, lineId, line->m_arTastes);
            }
            // Posted with a positive quantity; ReturnLine calls the same function with the negated
            // quantity to undo it.
            stock::PostRecipeMoves(db, line->m_nItemId, line->m_fQuantity, MoveContext(context));
            double remaining = 0.0;
            int typeId = 0;
            // Fills `remaining` and `typeId` when it returns true, and the move records that
            // remaining stock. On false there is no move to write.
            if (stock::TakeStock(db, line->m_nItemId, line->m_fQuantity, remaining, typeId))
                stock::WriteMove(db, {line->m_nItemId, line->m_strName, typeId, context.venueKind, stock::kStockOut,
                                      StockMoveKind::StockOut, line->m_fQuantity, remaining},
                                 MoveContext(context));
        }
        // Written after the loop, once it is known whether a line has a printer, so an order
        // without printed lines leaves no empty job.
        if (printed)
            kitchen::WriteJob(db, {key, open.billNo, input.number, input.remark,
                                   input.addedOrder ? PrintJobKind::AddedOrder : PrintJobKind::NewOrder, context.login});
    });
}

// Holds no time and no operator, so pressing the same order again later gives the same content. A
// field added to InsertLine from the order line belongs here too, or two orders differing in it
// alone would look the same.
PressContent OrderContent(const OrderInput& input, const QString& billNo)
{
    PressContent content;
    content.Text("press", QStringLiteral("order"))
        .Text("number", input.number)
        .Text("bill", billNo)
        .Count("added", input.addedOrder ? 1 : 0)
        .Text("remark", input.remark);
    for (const COrderItem* line : input.lines) {
        // PostOrder skips the same lines, so the content covers just what would be written.
        if (line->IsPosted())
            continue;
        content.Count("item", line->m_nItemId)
            .Text("name", line->m_strName)
            .Amount("price", line->m_fPrice)
            .Amount("quantity", line->m_fQuantity)
            .Count("kind", line->m_nKind)
            .Count("technician", line->m_nTechId)
            .Text("technicianNo", line->m_strTechNo)
            .Count("call", line->m_nCallKind)
            .Text("department", line->m_strDept)
            .Count("noDiscount", line->m_nNoDiscount)
            .Text("sales", line->m_strSalesNo)
            .Amount("commission", line->m_fCommission)
            .Amount("discount", line->m_fDiscount)
            .Count("type", line->m_nTypeId)
            .Count("noMinimum", line->m_nNoMinimum)
            .Count("printer", line->m_nPrinter)
            .List("tastes", line->m_arTastes);
    }
    return content;
}

PostingThatStands OrderThatStands(const OrderInput& input, const QString& billNo)
{
    double amount = 0.0;
    // Rounds each line before adding, which can differ from rounding the sum: three lines of 1.11
    // x 0.33 come to 0.37 each and 1.11 together, while the raw sum 1.0989 would round to 1.10.
    for (const COrderItem* line : input.lines)
        if (!line->IsPosted() && line->m_nKind == 0)
            amount += money::RoundCents(line->m_fPrice * line->m_fQuantity);
    return {QStringLiteral("消费"), QStringLiteral("记账"), amount, billNo};
}

ConsumptionResult RushLine(CADODatabase& db, const LineInput& input)
{
    return InTransaction(db, [&] {
        const PostingContext context = WithLogin(db, input.context);
        OpenNumber open;
        // The printed test is off, since a rush changes nothing on the bill itself.
        RequireOpenNumber(db, input.number, context.venueKind, true, false, open);
        const QString key = kitchen::NewJobKey();
        // Gives the line's existing dispatch rows the new key, so they leave their earlier job and
        // belong to the rush job written next.
        kitchen::RekeyDispatchRows(db, input.lineId, key);
        kitchen::WriteJob(db, {key, open.billNo, input.number, input.remark, PrintJobKind::Rush, context.login});
    });
}

ConsumptionResult ReturnLine(CADODatabase& db, const LineInput& input)
{
    return Posting(db, input.key, input.stands, [&] {
        const PostingContext context = WithLogin(db, input.context);
        OpenNumber open;
        RequireOpenNumber(db, input.number, context.venueKind, input.mayEditPrinted, true, open);
        // Tests the name the screen listed, which needs no read of the line. The stored name is
        // tested again below, because the listed one may be out of date.
        if (input.name == kRoomChargeName)
            Refuse(ConsumptionOutcome::RoomCharge);
        if (input.lineId <= 0)
            Refuse(ConsumptionOutcome::NotPosted);
        // From here on the item, price and quantity come from the bill's row and not from the
        // input, so what is returned and restocked is what was really posted.
        const PostedLine line = ReadPostedLine(db, input.lineId, open.billNo);
        if (line.name == kRoomChargeName)
            Refuse(ConsumptionOutcome::RoomCharge);

        RequireHeld(open);
        CADORecordset returned(&db);
        // The copy is made before the delete. If the delete then finds no row, the refusal ends
        // the transaction and takes this copy back with it.
        returned.Open(QStringLiteral("select * from tbl_jz_xfthlb where nxfjlsy=NULL"));
        returned.AddNew();
        returned.SetField(QStringLiteral("nlxbh"), 0);
        returned.SetField(QStringLiteral("strbhname"), input.number);
        returned.SetField(QStringLiteral("strkdh"), open.billNo);
        returned.SetField(QStringLiteral("nbhIndex"), open.numberId);
        returned.SetField(QStringLiteral("nxfxmIndex"), line.itemId);
        returned.SetField(QStringLiteral("strxfxmname"), line.name);
        returned.SetField(QStringLiteral("njsIndex"), line.techId);
        returned.SetField(QStringLiteral("strjsbh"), line.techNo);
        returned.SetField(QStringLiteral("fjg"), line.price);
        returned.SetField(QStringLiteral("fsm"), line.quantity);
        returned.SetField(QStringLiteral("dtjlsj"), context.now);
        returned.SetField(QStringLiteral("nzhindex"), context.account);
        returned.SetField(QStringLiteral("strdlzh"), context.login);
        returned.SetField(QStringLiteral("nxtlbIndex"), context.venueKind);
        returned.Update();

        // Of two workstations returning the line, the second finds it gone.
        if (Execute(db, QStringLiteral("delete from tbl_jz_bkxfb where nxfjlsy=?"), {input.lineId}) != 1)
            Refuse(ConsumptionOutcome::LineGone);

        // A line that went to a printer tells the kitchen of its return.
        const QString key = kitchen::NewJobKey();
        // The count of rekeyed rows tells whether the line was ever dispatched; with none, no
        // return job is written.
        if (kitchen::RekeyDispatchRows(db, input.lineId, key) > 0)
            kitchen::WriteJob(db, {key, open.billNo, input.number, input.remark, PrintJobKind::Return, context.login});

        if (line.itemId > 0) {
            // The negative quantity reverses the order's moves: a line of 3 that posted 3 now
            // posts -3.
            stock::PostRecipeMoves(db, line.itemId, -line.quantity, MoveContext(context));
            double remaining = 0.0;
            int typeId = 0;
            // Taking a negative quantity puts stock back. The move stays of kind StockOut with a
            // negative quantity, so an order of 3 and its return add up to 0 within that kind,
            // while kReturned tells the two apart.
            if (stock::TakeStock(db, line.itemId, -line.quantity, remaining, typeId))
                stock::WriteMove(db, {line.itemId, line.name, typeId, context.venueKind, stock::kReturned,
                                      StockMoveKind::StockOut, -line.quantity, remaining},
                                 MoveContext(context));
            WriteLog(db, context, QStringLiteral("删除消费%1").arg(line.name));
        }
    });
}

ConsumptionResult TransferLine(CADODatabase& db, const LineInput& input, const QString& targetNumber)
{
    const PostingContext& context = input.context;
    return Posting(db, input.key, input.stands, [&] {
        std::vector<OpenNumber> held;
        // Both numbers are held in one call so their bills are locked in one order. Held one after
        // the other, a transfer from 8 to 9 and another from 9 to 8 could each wait for the
        // other's lock.
        HoldOrRefuse(db, {input.number, targetNumber}, context.venueKind, held);
        const OpenNumber& source = held[0];
        const OpenNumber& target = held[1];
        if (source.printCount > 0 && !input.mayEditPrinted)
            Refuse(ConsumptionOutcome::Printed);
        if (input.lineId <= 0)
            Refuse(ConsumptionOutcome::NotPosted);
        RequireHeld(source);
        RequireHeld(target);
        // The line keeps its identity and only changes its number and bill. The source bill in the
        // condition makes a line that was returned or moved meanwhile match no row, and the
        // transfer is refused.
        if (Execute(db,
                    QStringLiteral("update tbl_jz_bkxfb set strbhname=?,strkdh=?,nbhIndex=?,strbz=? "
                                   "where nxfjlsy=? and strkdh=?"),
                    {targetNumber, target.billNo, target.numberId, QStringLiteral("转单"), input.lineId, source.billNo})
            != 1)
            Refuse(ConsumptionOutcome::LineGone);
        // The row counts of this and the next update are not checked: a line without a printer has
        // no dispatch rows, so changing none is a normal result.
        Execute(db, QStringLiteral("update tbl_dy_dydl set strbhname=?,strkdh=? where nxfjlsy=?"),
                {targetNumber, target.billNo, input.lineId});
        Execute(db, QStringLiteral("update tbl_js_jssz set strbhname=?,strkdh=?,nbhIndex=? where nxfjlsy=?"),
                {targetNumber, target.billNo, target.numberId, input.lineId});
    });
}

ConsumptionResult ChangeLineKind(CADODatabase& db, const LineKindInput& input)
{
    return Posting(db, input.key, input.stands, [&] {
        QString billNo;
        {
            // The input names no bill, so it is looked up through the line. The block closes this
            // recordset before the lock below is requested.
            CADORecordset line(&db);
            line.Open(QStringLiteral("select strkdh from tbl_jz_bkxfb where nxfjlsy=?"), {input.lineId});
            if (line.IsEOF())
                Refuse(ConsumptionOutcome::LineGone);
            billNo = line.FieldString(0);
        }
        if (!lobbix::LockOpenBill(db, billNo))
            Refuse(ConsumptionOutcome::NoBill);
        // The bill is repeated in the condition because it was read before the lock: if the line
        // moved from bill A to B in between, A is locked, no row matches, and the result is
        // LineGone and not a change on an unlocked bill.
        if (Execute(db, QStringLiteral("update tbl_jz_bkxfb set nzs=? where nxfjlsy=? and strkdh=?"),
                    {input.kind, input.lineId, billNo})
            != 1)
            Refuse(ConsumptionOutcome::LineGone);
    });
}

// The line id identifies what is returned. The remark is included because it goes out with the
// return job.
PressContent ReturnContent(const LineInput& input)
{
    return PressContent()
        .Text("press", QStringLiteral("return"))
        .Text("number", input.number)
        .Count("line", input.lineId)
        .Text("remark", input.remark);
}

PostingThatStands ReturnThatStands(const LineInput& input, const QString& billNo)
{
    PostingThatStands stands{QStringLiteral("退单"), QStringLiteral("办理"), 0.0, billNo};
    // A return states no amount, so the text names the line that was returned.
    stands.what = QStringLiteral("%1的退单").arg(input.name);
    return stands;
}

// Includes the target, so sending the same line to another number counts as a different posting.
PressContent TransferContent(const LineInput& input, const QString& targetNumber)
{
    return PressContent()
        .Text("press", QStringLiteral("transfer"))
        .Text("number", input.number)
        .Count("line", input.lineId)
        .Text("target", targetNumber);
}

PostingThatStands TransferThatStands(const LineInput& input, const QString& targetNumber)
{
    // The bill is left empty: only the two numbers are known here, and the target's bill is found
    // inside the posting.
    PostingThatStands stands{QStringLiteral("转单"), QStringLiteral("办理"), 0.0, QString()};
    stands.what = QStringLiteral("%1转到%2的转单").arg(input.name, targetNumber);
    return stands;
}

PressContent LineKindContent(const LineKindInput& input)
{
    // The new kind is part of the content, so changing a line to a gift and changing it back are
    // two different postings.
    return PressContent().Text("press", QStringLiteral("kind")).Count("line", input.lineId).Count("kind", input.kind);
}

PostingThatStands LineKindThatStands(const LineKindInput& input)
{
    PostingThatStands stands{QStringLiteral("修改类型"), QStringLiteral("保存"), 0.0, QString()};
    // Kind 0 is worded as bought and any other value as a gift, matching OrderThatStands, which
    // counts only kind 0 as money.
    stands.what = QStringLiteral("%1改为%2").arg(input.name, input.kind == 0 ? QStringLiteral("购买") : QStringLiteral("赠送"));
    return stands;
}

QString OutcomeText(const ConsumptionResult& result, const QString& printedText)
{
    switch (result.outcome) {
    case ConsumptionOutcome::Posted: return {};
    case ConsumptionOutcome::NotOccupied: return QStringLiteral("该编号已经结帐");
    case ConsumptionOutcome::NoBill: return QStringLiteral("该账单已经结帐");
    // The caller supplies this wording, so each screen can say what the printed bill prevents.
    case ConsumptionOutcome::Printed: return printedText;
    case ConsumptionOutcome::RoomCharge: return QStringLiteral("该项目为自动生成，不能退单。");
    case ConsumptionOutcome::NotPosted: return QStringLiteral("该项目还没有入账，不能转单");
    case ConsumptionOutcome::LineGone: return QStringLiteral("该项目已经不在账单上，请重新开单");
    case ConsumptionOutcome::InvalidAmount:
        return result.message.isEmpty() ? QStringLiteral("数量必须大于0，单价不能小于0") : result.message;
    case ConsumptionOutcome::AlreadyPosted:
    case ConsumptionOutcome::Failed: return result.message;
    }
    // Reached for a value outside the enumerators, which the casts from refusal codes could
    // produce; the message is then the best text there is.
    return result.message;
}

} // namespace consumption
