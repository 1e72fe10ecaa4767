/*
 * Plays random front-desk work against a main and a member database, then checks that their
 * records still agree. A Workstation hands its calls to its Desk, which draws one posting at a
 * time by weight, picks a subject from the rows it finds at that moment, posts it and counts the
 * outcome in a Tally that desks can share under its mutex. Connect has to succeed before Run or
 * RunSteps. CheckDatabases runs the counting rules first, then reads the posting journals, the
 * decisions and the members' standings into maps and compares them with each other, the bills and
 * the takings. It needs the standings MemberStandings gave before the work began, and desks that
 * have stopped, since its reads come one after another.
 */
#include "FrontDeskSoakWork.h"

#include <billedits/BillEdits.h>
#include <common/Codes.h>
#include <common/Numbering.h>
#include <consumption/ConsumptionPosting.h>
#include <members/MemberPostings.h>
#include <rooms/NightAudit.h>
#include <rooms/RoomCheckInPosting.h>
#include <rooms/RoomCheckoutBill.h>
#include <rooms/RoomCheckoutSettlement.h>
#include <rooms/RoomCheckoutTotals.h>
#include <rooms/RoomDepositPosting.h>
#include <tags/BillItem.h>
#include <tags/CheckInPosting.h>
#include <tags/CheckoutBill.h>
#include <tags/CheckoutDeposit.h>
#include <tags/CheckoutSettlement.h>
#include <tags/CheckoutTotals.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <platform/Money.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <Varnik/TwoDatabasePosting.h>

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <random>
#include <set>
#include <utility>

namespace soak {

namespace {

// The two kinds serve both as nxtlbIndex in the queries and as venueKind in the postings, so their
// values have to match the rows of tbl_base_bhsz.
constexpr int kRoomKind = 1;   // guest rooms
constexpr int kTagKind = 2;    // hand-tag numbers
// Number check-ins, room bill numbers and the audit's day times take the same shift start, so they
// count from one boundary.
const QString kShiftStart = QStringLiteral("09:00:00");
// The soak's recharges: they credit stored value with no takings row
// naming the member.
const QString kRechargeKeyPrefix = QStringLiteral("soak-recharge:");
// The keys of every recharge: the soak's own, and those 会员冲值 makes
// through its press series (kind "recharge").
const QStringList kRechargeKeyPrefixes{kRechargeKeyPrefix, QStringLiteral("recharge:")};
// The keys of the number deposits, whose points are kept with the bill
// (tbl_jz_DepositPoints): the soak's own (checkout::NewDepositKey), and
// those 来宾结账's 预收押金 makes through its press series (kind
// "numberdeposit").
const QStringList kDepositKeyPrefixes{QStringLiteral("deposit:"), QStringLiteral("numberdeposit:")};

// Compares case-sensitively, as startsWith does by default; an empty prefix list matches no key.
bool StartsWithAny(const QString& key, const QStringList& prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& prefix) { return key.startsWith(prefix); });
}

// 0 done, 1 refused, 2 failed, as Tally::Add counts an outcome.
template <class Outcome>
int KindOf(Outcome outcome, Outcome done, Outcome failed)
{
    // What is neither done nor failed counts as refused, so an outcome added to one of the enums
    // later falls under refused until it is handled.
    return outcome == done ? 0 : outcome == failed ? 2 : 1;
}

// Drops the milliseconds: 10:15:30.750 becomes 10:15:30. Two calls within one second give equal
// times, so their order can't be read from the stamps.
QDateTime Now()
{
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

// An Open that returns false looks like a query without rows: the list is empty either way, and
// the step that asked for it ends without an event.
QStringList Column(CADODatabase& db, const QString& sql, const QVariantList& params = {})
{
    QStringList values;
    CADORecordset rs(&db);
    if (!rs.Open(sql, params))
        return values;
    for (; !rs.IsEOF(); rs.MoveNext())
        values << rs.FieldString(0);
    return values;
}

// Gives 0.0 when Open returns false and when there is no row, so a caller can't tell either from a
// stored zero.
double Number(CADODatabase& db, const QString& sql, const QVariantList& params = {})
{
    CADORecordset rs(&db);
    if (!rs.Open(sql, params) || rs.IsEOF())
        return 0.0;
    return rs.FieldFloat(0);
}

} // namespace

// A count above 1 marks a serial that was recorded more than once. Number and room receipts share
// the map.
void Tally::AddSerial(const QString& serial)
{
    std::lock_guard lock(mutex);
    ++serials[serial];
}

// One lock covers the time and the counter, so for each event the entries in milliseconds equal
// done, refused and failed added up. A kind other than 0 or 1 counts as failed.
void Tally::Add(const QString& event, int kind, const QString& message, double took)
{
    std::lock_guard lock(mutex);
    milliseconds[event].push_back(took);
    if (kind == 0)
        ++done[event];
    else if (kind == 1)
        ++refused[event];
    else {
        ++failed[event];
        // Asks whether the event has an entry, not whether its text is empty: a first failure
        // without a message still holds the place and later ones don't replace it.
        if (!firstFailure.count(event))
            firstFailure[event] = message;
    }
}

// Has no lock of its own, so one thread at a time may drive a Desk. It keeps a reference to the
// Tally, which therefore has to outlive it.
class Workstation::Desk {
public:
    // The id shifts the seed: with seed 100, desks 0, 1 and 2 start their generators from 100, 101
    // and 102 and draw different sequences. The same seed repeats a desk's draws, though what they
    // pick still depends on the rows in the database at that time.
    Desk(int id, unsigned seed, Tally& tally) : m_id(id), m_random(seed + id), m_tally(tally) {}

    // The member database is opened only once the main one is. After false the desk must not be
    // run, as one or both connections are not open.
    bool Connect(const QString& mainConnection, const QString& memberConnection)
    {
        return m_main.Open(mainConnection) && m_member.Open(memberConnection);
    }

    // The end is tested between steps only, so a step begun just before it is carried through and
    // Run returns somewhat later. Audits fall to desk 0 alone; the other desks ignore
    // auditSeconds.
    void Run(std::chrono::steady_clock::time_point end, int auditSeconds)
    {
        // The first audit is due a full interval after the start: with 60 seconds between audits,
        // a run of 50 seconds has none. The interval has to be above 0, for at 0 an audit would
        // stay due and desk 0 would do nothing else.
        auto nextAudit = std::chrono::steady_clock::now() + std::chrono::seconds(auditSeconds);
        while (std::chrono::steady_clock::now() < end) {
            // Set before the audit is considered, so an audit's time is measured from here just
            // like a step's.
            m_started = std::chrono::steady_clock::now();
            if (m_id == 0 && m_started >= nextAudit) {
                Audit();
                // Counts on from the moment the audit was due, not from when it ended, which keeps
                // the rhythm. With an interval of 10, an audit due at 10 that ends at 25 is
                // followed at once by the one due at 20.
                nextAudit += std::chrono::seconds(auditSeconds);
                continue;
            }
            TakeStep();
        }
    }

    // Runs no audit, whatever the desk's id. A step that finds nothing to work on still uses up
    // one of the steps, so fewer events than steps may be counted.
    void RunSteps(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            m_started = std::chrono::steady_clock::now();
            TakeStep();
        }
    }

private:
    // Counts an event of the step under way, with the time since it began.
    void Add(const QString& event, int kind, const QString& message = QString())
    {
        // The time includes picking the subject and loading the bill, not just the posting. When a
        // step counts two events, the second one's time contains the first one's.
        m_tally.Add(event, kind, message,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_started).count());
    }

    // Gives 0 to below - 1. below has to be at least 1, because the distribution may not have an
    // upper bound under its lower one.
    int Roll(int below) { return std::uniform_int_distribution<int>(0, below - 1)(m_random); }

    // The test for an empty list also keeps Roll from being called with 0.
    QString Any(const QStringList& values) { return values.isEmpty() ? QString() : values[Roll(values.size())]; }

    // The list is a snapshot: another desk may take or free a number before the posting that
    // follows, and the posting has to cope with that. The fixed order lets the same roll pick the
    // same number as long as the rows are the same.
    QStringList Numbers(int kind, int state)
    {
        return Column(m_main, QStringLiteral("select strbhname from tbl_base_bhsz where nxtlbIndex=? and nbhzt=? "
                                             "order by strbhname"),
                      {kind, state});
    }

    // Filled by position, so the values have to follow the order of PostingContext's fields. The
    // time is that of the call, which is why each posting builds a new context.
    PostingContext Context(int kind) const { return {kind, 1, QStringLiteral("admin"), Now()}; }

    // One event at random; an error no posting caught counts as a failure.
    void TakeStep()
    {
        // Only CAdoError stops here, so a database error costs one step and not the rest of the
        // desk's work. An exception of another type would leave Run or RunSteps.
        try {
            Step();
        } catch (const CAdoError& error) {
            Add(QStringLiteral("(uncaught)"), 2, error.Description());
        }
    }

    void Step()
    {
        // The bounds below add up, so a weight is the distance to the bound before: Consume runs
        // from 20 to 47 and has 28 of 100 rolls, while 48 already means Transfer. Changing one
        // weight moves all the bounds after it. CardPayment takes what is left, 96 to 99.
        const int roll = Roll(100);
        if (roll < 12)
            TagCheckIn();
        else if (roll < 20)
            RoomCheckIn();
        else if (roll < 48)
            Consume();
        else if (roll < 54)
            Transfer();
        else if (roll < 60)
            TagDeposit();
        else if (roll < 65)
            RoomDeposit();
        else if (roll < 79)
            TagCheckout();
        else if (roll < 87)
            RoomCheckout();
        else if (roll < 91)
            Merge();
        else if (roll < 96)
            Recharge();
        else
            CardPayment();
    }

    void TagCheckIn()
    {
        const QString number = Any(Numbers(kTagKind, lobbix::Value(lobbix::NumberState::Vacant)));
        // With nothing to work on the step ends uncounted, here and in the other steps, so a full
        // house shows as missing events and not as refusals.
        if (number.isEmpty())
            return;
        // Another desk may have taken the number since it was listed. A lookup that doesn't come
        // back as Saved is counted under the check-in's own event, without a message, and nothing
        // is posted.
        const NumberLookup found = checkin::FindVacantNumber(m_main, number, kTagKind);
        if (found.outcome != CheckInOutcome::Saved) {
            Add(QStringLiteral("number check-in"), found.outcome == CheckInOutcome::Failed ? 2 : 1);
            return;
        }
        CheckInInput input;
        input.numbers = {found.item};
        input.venueKind = kTagKind;
        input.shiftStart = kShiftStart;
        input.account = 1;
        input.operatorName = QStringLiteral("admin");
        input.now = Now();
        const CheckInResult result = checkin::PostCheckIn(m_main, input);
        Add(QStringLiteral("number check-in"),
            KindOf(result.outcome, CheckInOutcome::Saved, CheckInOutcome::Failed),
            result.message);
    }

    void RoomCheckIn()
    {
        const QString room = Any(Numbers(kRoomKind, lobbix::Value(lobbix::NumberState::Vacant)));
        if (room.isEmpty())
            return;
        // One moment serves the bill number, the start of the stay, its end a day later and the
        // posting, so none of them can fall on different sides of a second or of the shift start.
        const QDateTime now = Now();
        CRoomRegItem item;
        item.m_strRoomNo = room;
        // The index comes back as a double and is cut to int; it is 0 if the row can't be read.
        item.m_nRoomIndex = int(Number(m_main, QStringLiteral("select nbhIndex from tbl_base_bhsz where strbhname=? "
                                                              "and nxtlbIndex=?"),
                                       {room, kRoomKind}));
        item.m_fPrice = 238.0;
        item.m_nRateMode = 2;
        item.m_dtStart = now;
        item.m_dtEnd = now.addDays(1);
        item.m_strGuestName = QStringLiteral("王五");
        RoomCheckInInput input;
        input.rooms = {item};
        try {
            // The bill number is taken before the posting, in a try of its own, so that an error
            // here counts as a failed room check-in and not as uncaught. A check-in that is
            // refused afterwards doesn't hand its number back here.
            input.billNo = lobbix::TakeBillNumber(m_main, now, kShiftStart, kRoomKind);
        } catch (const CAdoError& error) {
            Add(QStringLiteral("room check-in"), 2, error.Description());
            return;
        }
        input.venueKind = kRoomKind;
        input.total = 238.0;
        // The cash covers only part of the total: 238.00 - 100.00 leaves 138.00 unpaid at
        // check-in.
        input.cash = 100.0;
        input.account = 1;
        input.operatorName = QStringLiteral("admin");
        input.now = now;
        const RoomCheckInResult result = roomcheckin::PostRoomCheckIn(m_main, &m_member, input);
        Add(QStringLiteral("room check-in"),
            KindOf(result.outcome, RoomCheckInOutcome::Saved, RoomCheckInOutcome::Failed),
            result.message);
    }

    void Consume()
    {
        // One roll in three goes to rooms, the other two to hand-tag numbers; Transfer divides its
        // work the same way.
        const int kind = Roll(3) == 0 ? kRoomKind : kTagKind;
        const QString number = Any(Numbers(kind, lobbix::Value(lobbix::NumberState::Occupied)));
        if (number.isEmpty())
            return;
        COrderItem line;
        // Transfer looks for lines by this very name, so the two texts have to change together.
        line.m_strName = QStringLiteral("啤酒");
        // Prices run from 5.00 to 100.00 and quantities from 1 to 3, in whole steps, so before any
        // discount a line comes to between 5.00 and 300.00.
        line.m_fPrice = 5.0 + Roll(96);
        line.m_fQuantity = 1.0 + Roll(3);
        consumption::OrderInput order;
        order.number = number;
        // The order holds a pointer to the local line, which has to stay in scope until PostOrder
        // returns.
        order.lines = {&line};
        order.mayEditPrinted = true;
        order.context = Context(kind);
        const ConsumptionResult result = consumption::PostOrder(m_main, order);
        Count(QStringLiteral("consumption"), result);
    }

    void Transfer()
    {
        const int kind = Roll(3) == 0 ? kRoomKind : kTagKind;
        const QStringList occupied = Numbers(kind, lobbix::Value(lobbix::NumberState::Occupied));
        if (occupied.size() < 2)
            return;
        // The two draws are independent and can land on the same number. With 4 numbers occupied
        // that happens once in 4 times, and the step then ends without an event.
        const QString from = Any(occupied);
        const QString to = Any(occupied);
        if (from == to)
            return;
        // The join goes through the number's present bill, so lines that earlier bills hold under
        // the same number are left out.
        const QStringList lines =
            Column(m_main, QStringLiteral("select l.nxfjlsy from tbl_jz_bkxfb l, tbl_base_bhsz b where "
                                          "b.strbhname=? and b.nxtlbIndex=? and l.strkdh=b.strkdh and "
                                          "l.strbhname=b.strbhname and l.strxfxmname=? order by l.nxfjlsy"),
                   {from, kind, QStringLiteral("啤酒")});
        if (lines.isEmpty())
            return;
        consumption::LineInput input;
        input.number = from;
        input.lineId = Any(lines).toInt();
        input.mayEditPrinted = true;
        input.context = Context(kind);
        Count(QStringLiteral("transfer"), consumption::TransferLine(m_main, input, to));
    }

    void Count(const QString& event, const ConsumptionResult& result)
    {
        Add(event,
            KindOf(result.outcome, ConsumptionOutcome::Posted, ConsumptionOutcome::Failed),
            result.message);
    }

    // Thanks to distinct, a bill with three occupied numbers is drawn no more often than a bill
    // with one. Gives an empty text when no number of the kind is occupied.
    QString OccupiedBill(int kind)
    {
        return Any(Column(m_main, QStringLiteral("select distinct strkdh from tbl_base_bhsz where nxtlbIndex=? and "
                                                 "nbhzt=? order by strkdh"),
                          {kind, lobbix::Value(lobbix::NumberState::Occupied)}));
    }

    void TagDeposit()
    {
        const QString bill = OccupiedBill(kTagKind);
        if (bill.isEmpty())
            return;
        DepositInput input;
        // DepositPointsKept recognises a deposit's journal by the prefix of this key. A member's
        // deposit under an unlisted prefix would have its points on the bill and no journal to set
        // against them.
        input.key = checkout::NewDepositKey();
        input.billNo = bill;
        input.cash = 50.0;
        // A member's deposit earns points, kept with the bill.
        if (Roll(2) == 0)
            input.memberNo = Roll(2) == 0 ? QStringLiteral("80001") : QStringLiteral("80002");
        input.venueKind = kTagKind;
        input.account = 1;
        input.operatorName = QStringLiteral("admin");
        input.now = Now();
        const DepositResult result = checkout::TakeDeposit(m_main, &m_member, input);
        Add(QStringLiteral("number deposit"),
            KindOf(result.outcome, DepositOutcome::Taken, DepositOutcome::Failed),
            result.message);
    }

    void RoomDeposit()
    {
        const QString bill = OccupiedBill(kRoomKind);
        if (bill.isEmpty())
            return;
        RoomDepositInput input;
        input.billNo = bill;
        input.postingKey = roomdeposit::NewPostingKey(bill);
        input.cash = 100.0;
        // Read apart from the posting, so another desk may change the bill's amount in between.
        // Gives 0.0 if the row can't be read.
        input.total = Number(m_main, QStringLiteral("select fjzje from tbl_jz_kdjl where strkdh=?"), {bill});
        input.venueKind = kRoomKind;
        input.account = 1;
        input.operatorName = QStringLiteral("admin");
        input.now = Now();
        const RoomDepositResult result = roomdeposit::PostDeposit(m_main, &m_member, input);
        Add(QStringLiteral("room deposit"),
            KindOf(result.outcome, RoomDepositOutcome::Saved, RoomDepositOutcome::Failed),
            result.message);
    }

    // Number checkout as the checkout dialog posts it: the bill as loaded,
    // paid to the due in cash or from a member's stored value, or put on account.
    void TagCheckout()
    {
        const QString bill = OccupiedBill(kTagKind);
        if (bill.isEmpty())
            return;
        CheckoutLoadSettings settings;
        settings.venueKind = kTagKind;
        CheckoutBill loaded;
        // A load that throws counts as an event of its own and ends the step, so a half-filled
        // bill is never settled.
        try {
            checkout::LoadBill(m_main, bill, Now(), settings, loaded);
        } catch (const CAdoError& error) {
            Add(QStringLiteral("number checkout load"), 2, error.Description());
            return;
        }
        // The settlement's moment is taken once the bill is held as loaded,
        // as the dialog takes it at 结账: a line the load counted is never
        // dated after it.
        const QDateTime now = Now();
        CheckoutSettlementInput input;
        input.billNo = bill;
        // One roll settles both how the bill ends and how it is paid: 0 is on account, 1 free, 2
        // void and 3 to 9 a normal settlement. Of these, 3 to 5 pay from stored value and 6 to 9
        // in cash, so 3 checkouts in 10 draw on a member and 4 in 10 take cash.
        const int how = Roll(10);
        input.kind = how == 0 ? CheckoutOnAccount : how == 1 ? CheckoutFree : how == 2 ? CheckoutVoid : CheckoutSettle;
        input.discountRate = loaded.discountRate;
        // The stamp goes back as loaded and has to come from the same load as the lines and the
        // totals worked out below.
        input.lineStamp = loaded.lineStamp;
        input.venueKind = kTagKind;
        input.account = 1;
        input.operatorName = QStringLiteral("admin");
        input.now = now;
        // This vector and input.lines hold bare pointers to items that loaded owns, so loaded has
        // to keep its lines until SettleBill returns.
        std::vector<const CBillItem*> lines;
        for (const CheckoutLine& line : loaded.lines) {
            lines.push_back(line.item.get());
            input.lines.push_back(
                {line.item.get(), CheckoutTotals::EffectiveFactor(*line.item, loaded.discountRate, 0)});
        }
        // The totals use the loaded discount rate, the same one that gave each line its factor
        // above. With two different rates the amount to settle would no longer be the sum of its
        // lines.
        CheckoutTotalsInput totals;
        totals.discountRate = loaded.discountRate;
        totals.minimumCharge = loaded.minChargeSum;
        input.toSettle = CheckoutTotals::Compute(lines, totals).toSettle;
        input.paid = loaded.paid;
        // Never below zero: with 180.00 to settle and 50.00 paid, 130.00 is due. With 30.00 to
        // settle and 50.00 paid nothing is due, and a normal settlement gives 20.00 back as
        // change. On-account, free and void checkouts leave this amount unused.
        const double due = money::RoundCents(std::max(0.0, input.toSettle - input.paid));
        if (input.kind == CheckoutSettle) {
            if (how <= 5) {
                input.memberNo = Roll(2) == 0 ? QStringLiteral("80001") : QStringLiteral("80002");
                input.storedValue = due;
            } else {
                input.cash = due;
            }
            // A deposit beyond the due: the change goes back.
            if (money::IsNegative(input.toSettle - input.paid))
                input.change = money::RoundCents(input.paid - input.toSettle);
        }
        const SettlementResult result = checkout::SettleBill(m_main, &m_member, input);
        // memberNo is filled in only when stored value pays, so an empty one marks a cash
        // settlement here.
        const QString event = input.kind == CheckoutOnAccount ? QStringLiteral("number checkout on account")
                              : input.kind == CheckoutFree     ? QStringLiteral("number checkout free")
                              : input.kind == CheckoutVoid     ? QStringLiteral("number checkout void")
                              : input.memberNo.isEmpty()       ? QStringLiteral("number checkout cash")
                                                               : QStringLiteral("number checkout stored value");
        // InvalidAmount and Unbalanced count as failures beside Failed, since the amounts were
        // worked out here from the bill as loaded. Apart from Settled, other outcomes are
        // refusals.
        const bool failed = result.outcome == SettlementOutcome::Failed || result.outcome == SettlementOutcome::InvalidAmount
                            || result.outcome == SettlementOutcome::Unbalanced;
        // An outcome without a message gets one built from the amounts, so that a first failure
        // says something. Its due is the whole amount to settle, with earlier payments not yet
        // taken off.
        Add(event, result.outcome == SettlementOutcome::Settled ? 0 : failed ? 2 : 1,
            result.message.isEmpty() ? QStringLiteral("outcome %1, due %2, paid %3")
                                                   .arg(int(result.outcome)).arg(input.toSettle).arg(input.paid)
                                             : result.message);
        // Free, void and on-account checkouts take a serial too, as long as the outcome is
        // Settled.
        if (result.outcome == SettlementOutcome::Settled)
            TakeSerial(kTagKind);
    }

    // The receipt serial the printed voucher of a settlement carries.
    void TakeSerial(int kind)
    {
        // By now the checkout is counted as done and stays settled. An error here only adds a
        // second, failed event to the step.
        try {
            m_tally.AddSerial(lobbix::TakeReceiptSerial(m_main, Now(), kind));
        } catch (const CAdoError& error) {
            Add(QStringLiteral("receipt serial"), 2, error.Description());
        }
    }

    void RoomCheckout()
    {
        const QString bill = OccupiedBill(kRoomKind);
        if (bill.isEmpty())
            return;
        RoomCheckoutLoadSettings settings;
        settings.venueKind = kRoomKind;
        RoomCheckoutBill loaded;
        try {
            roomcheckout::LoadBill(m_main, bill, Now(), settings, loaded);
        } catch (const CAdoError& error) {
            Add(QStringLiteral("room checkout load"), 2, error.Description());
            return;
        }
        // Taken once the bill is held as loaded, as for the number checkout.
        const QDateTime now = Now();
        std::vector<const CBillItem*> lines;
        RoomCheckoutInput input;
        // All the lines enter the total, but only the time charges are also listed as room
        // charges, each with the index of its room. Both lists point into loaded, which has to
        // outlive SettleBill.
        for (const RoomCheckoutLine& line : loaded.lines) {
            lines.push_back(line.item.get());
            if (line.item->m_nKind == BillItemTimeCharge)
                input.roomCharges.push_back({line.item.get(), line.roomIndex});
        }
        input.billNo = bill;
        input.total = RoomCheckoutTotals::Compute(lines, 0).total;
        input.paidBefore = loaded.paidTotal;
        input.paidPreAuth = loaded.paidPreAuth;
        input.lineStamp = loaded.lineStamp;
        // Cash settles the balance, below 0 when money goes back.
        input.cash = money::RoundCents(input.total - input.paidBefore);
        // 未退押金 ticked: what is owed back stays in the drawer for the guest.
        input.depositKept = Roll(4) == 0;
        input.venueKind = kRoomKind;
        input.account = 1;
        input.operatorName = QStringLiteral("admin");
        input.now = now;
        const RoomCheckoutResult result = roomcheckout::SettleBill(m_main, &m_member, input);
        const bool failed = result.outcome == RoomCheckoutOutcome::Failed
                            || result.outcome == RoomCheckoutOutcome::InvalidAmount;
        Add(input.depositKept ? QStringLiteral("room checkout deposit kept") : QStringLiteral("room checkout"),
            result.outcome == RoomCheckoutOutcome::Settled ? 0 : failed ? 2 : 1, result.message);
        if (result.outcome == RoomCheckoutOutcome::Settled)
            TakeSerial(kRoomKind);
    }

    void Merge()
    {
        const QStringList occupied = Numbers(kTagKind, lobbix::Value(lobbix::NumberState::Occupied));
        if (occupied.size() < 2)
            return;
        // What is drawn are numbers, not bills, so two different numbers may already sit on one
        // bill; Merge has to answer for that case.
        const QString first = Any(occupied);
        const QString second = Any(occupied);
        if (first == second)
            return;
        const BillEditResult result = billedits::Merge(m_main, {first, second, kTagKind, 1, Now()});
        Add(QStringLiteral("merge"),
            KindOf(result.outcome, BillEditOutcome::Done, BillEditOutcome::Failed),
            result.message);
    }

    void Recharge()
    {
        members::RechargeInput input;
        // StoredValueOfMembers leaves recharges out by this prefix. Without it in
        // kRechargeKeyPrefixes, each completed recharge would show up there as a difference of
        // 100.00.
        input.key = kRechargeKeyPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The desks' postings name no members but these two, so desks running side by side often
        // meet on the same member's row.
        input.memberNo = Roll(2) == 0 ? QStringLiteral("80001") : QStringLiteral("80002");
        input.amount = 100.0;
        input.cash = 100.0;
        input.desk = {1, QStringLiteral("admin"), kTagKind, QStringLiteral("soak"), Now()};
        const members::MemberResult result = members::Recharge(m_main, m_member, input);
        Add(QStringLiteral("recharge"),
            KindOf(result.outcome, members::MemberOutcome::Done, members::MemberOutcome::Failed),
            result.message);
    }

    // 会员卡消费: stored value paid for something that is no bill.
    void CardPayment()
    {
        members::CardPaymentInput input;
        // This key isn't among the recharge prefixes, so StoredValueOfMembers expects a takings
        // row naming the member for the payment. StoredValueOfBills leaves those takings out.
        input.key = members::NewPostingKey(QStringLiteral("cardpayment"));
        input.memberNo = Roll(2) == 0 ? QStringLiteral("80001") : QStringLiteral("80002");
        input.amount = 20.0;
        input.desk = {1, QStringLiteral("admin"), kTagKind, QStringLiteral("soak"), Now()};
        const members::MemberResult result = members::PayFromCard(m_main, m_member, input);
        Add(QStringLiteral("member card payment"),
            KindOf(result.outcome, members::MemberOutcome::Done, members::MemberOutcome::Failed),
            result.message);
    }

    void Audit()
    {
        NightAuditInput input;
        input.venueKind = kRoomKind;
        input.dayTimes = roomstay::ReadDayTimes(kShiftStart, QStringLiteral("12:00:00"));
        input.account = 1;
        input.operatorName = QStringLiteral("admin");
        // A function rather than a moment, so the audit gets the current time at each call however
        // long it runs.
        input.now = [] { return Now(); };
        const NightAuditResult result = nightaudit::PostRoomRent(m_main, input);
        // A room left to the next audit because another desk held its bill
        // or the database is a refusal; an error (a room's, or one before
        // any room) a failure.
        const bool leftHeld = !result.busyRooms.empty() || result.databaseBusy;
        // A failed room outweighs all else and gives 2. Text in failure gives 2 only when nothing
        // was left held: a busy database with a message and no failed room stays a refusal.
        int kind = leftHeld ? 1 : 0;
        if (!result.failedRooms.empty() || (!result.failure.isEmpty() && !leftHeld))
            kind = 2;
        Add(QStringLiteral("night audit"), kind, result.failure);
    }

    // Sets this desk's seed apart and decides who audits, which is desk 0.
    int m_id;
    std::chrono::steady_clock::time_point m_started; // the step under way began
    std::mt19937 m_random;
    Tally& m_tally;
    // Both connections belong to this desk alone, so desks meet only in the databases and in the
    // Tally.
    CADODatabase m_main;
    CADODatabase m_member;
};

Workstation::Workstation(int id, unsigned seed, Tally& tally) : m_desk(std::make_unique<Desk>(id, seed, tally)) {}

// Defaulted here, where Desk is a complete type: the unique_ptr needs its full definition to
// delete it.
Workstation::~Workstation() = default;

bool Workstation::Connect(const QString& mainConnection, const QString& memberConnection)
{
    return m_desk->Connect(mainConnection, memberConnection);
}

void Workstation::Run(std::chrono::steady_clock::time_point end, int auditSeconds)
{
    m_desk->Run(end, auditSeconds);
}

void Workstation::RunSteps(int steps)
{
    m_desk->RunSteps(steps);
}

namespace {

// A rule checked in one statement that counts the rows breaking it.
struct Check {
    // Turned into a QString with fromLatin1, so the text has to stay within Latin-1.
    const char* name;
    // Has to be complete without parameters and give the count in the first field of its row.
    QString sql;
    // True runs the statement on the member database. Such a check shows its count but no
    // examples.
    bool onMember;
};

std::vector<Check> Checks()
{
    using lobbix::Value;
    // The states go into the statements as plain numbers taken from the enums, so no parameters
    // are needed. Conditions with nzdzt<> and this value take in each bill that is no longer open,
    // however it ended.
    const QString open = QString::number(Value(lobbix::BillState::Open));
    // Only settled bills have to be paid in full. Paid plus allowance must equal the amount: 95.00
    // paid with 5.00 allowed fits a bill of 100.00. With nwtyj at 1 a kept deposit has to be
    // there, otherwise fyj has to be zero, both judged to half a cent.
    const QString settled = QString::number(Value(lobbix::BillState::Settled));
    // Used in both directions: an occupied number needs an open bill, and an open bill needs an
    // occupied number. A check-in or checkout that changed only one of the two rows would break
    // one of these rules.
    const QString occupied = QString::number(Value(lobbix::NumberState::Occupied));
    const QString free = QString::number(Value(lobbix::BillState::Free));
    // Picks the lines a bill is measured by: a free bill is summed over its free lines, each other
    // ended bill over its normal ones.
    const QString freeLine = QString::number(Value(lobbix::LineKind::Free));
    const QString normalLine = QString::number(Value(lobbix::LineKind::Normal));
    // Lines are rounded to the cent one by one before they are summed: 30.00 x 2 x 0.9 adds 54.00.
    // The limit of 0.015 lets a bill differ from its lines by one cent but not by two. The date
    // rule uses a strict comparison, because stamps in whole seconds can put a line and its
    // settlement in the same second. It passes over a bill without a settlement time, since a
    // comparison with null is never true.
    return {
        {"usage rows on existing bills",
         QStringLiteral("select count(*) from tbl_jz_kdbhsyb u where not exists "
                        "(select 1 from tbl_jz_kdjl k where k.strkdh=u.strkdh)"),
         false},
        {"journals ended (no member posting pending)",
         QStringLiteral("select count(*) from tbl_Member_Posting where nState=") + QString::number(TwoDatabasePosting::Pending),
         true},
        // A free bill (免单) keeps its amount while its lines go free with it.
        {"settled amount = its lines",
         QStringLiteral("select count(*) from tbl_jz_kdjl k where k.nzdzt<>") + open
             + QStringLiteral(" and abs(coalesce(k.fjzje,0) - coalesce((select sum(round(l.fjg*l.fsm*l.fxfzkl*100)/100) "
                              "from tbl_jz_bkxfb l where l.strkdh=k.strkdh and l.nzs=case when k.nzdzt=")
             + free + QStringLiteral(" then ") + freeLine + QStringLiteral(" else ") + normalLine
             + QStringLiteral(" end),0)) >= 0.015"),
         false},
        // The checkout books what it hands back in the bill's paid amount
        // whether the guest takes it or leaves it as a deposit kept (未退押金);
        // the kept deposit (fyj) is there while it is owed, nothing after.
        {"settled bill paid = amount, a kept deposit apart",
         QStringLiteral("select count(*) from tbl_jz_kdjl k where k.nzdzt=") + settled
             + QStringLiteral(" and (abs(coalesce(k.ffkje,0) + coalesce(k.fxszr,0) - coalesce(k.fjzje,0)) >= 0.015 "
                              "or (coalesce(k.nwtyj,0)=1 and coalesce(k.fyj,0) < 0.005) "
                              "or (coalesce(k.nwtyj,0)<>1 and abs(coalesce(k.fyj,0)) >= 0.005))"),
         false},
        {"occupied number on an open bill",
         QStringLiteral("select count(*) from tbl_base_bhsz b where b.nbhzt=") + occupied
             + QStringLiteral(" and not exists (select 1 from tbl_jz_kdjl k where k.strkdh=b.strkdh and k.nzdzt=")
             + open + QStringLiteral(")"),
         false},
        {"open bill has an occupied number",
         QStringLiteral("select count(*) from tbl_jz_kdjl k where k.nzdzt=") + open
             + QStringLiteral(" and not exists (select 1 from tbl_base_bhsz b where b.strkdh=k.strkdh and b.nbhzt=")
             + occupied + QStringLiteral(")"),
         false},
        {"nothing below zero (bill amounts)",
         QStringLiteral("select count(*) from tbl_jz_kdjl where coalesce(fjzje,0)<0 or coalesce(ffkje,0)<0"), false},
        {"nothing below zero (member balances)",
         QStringLiteral("select count(*) from tbl_Member_Manage where fRemainMoney<0 or fIntegral<0"), true},
        {"no line dated after its bill's settlement",
         QStringLiteral("select count(*) from tbl_jz_bkxfb l, tbl_jz_kdjl k where l.strkdh=k.strkdh and k.nzdzt<>")
             + open + QStringLiteral(" and l.dtjlsj>k.dtjzsj"),
         false},
        {"lines on existing bills",
         QStringLiteral("select count(*) from tbl_jz_bkxfb l where not exists "
                        "(select 1 from tbl_jz_kdjl k where k.strkdh=l.strkdh)"),
         false},
    };
}

// A few of the bills that break a rule checked on the bills' headers (k).
QStringList BillExamples(CADODatabase& main, const QString& countSql)
{
    QStringList examples;
    // The counting head is swapped for a list of fields and the rest of the statement kept, so the
    // examples come from the very rule that was counted. The text has to match to the letter,
    // alias k included: a check on another table, or on tbl_jz_kdjl without the alias, gets no
    // examples.
    const QString counted = QStringLiteral("select count(*) ");
    if (!countSql.startsWith(counted + QStringLiteral("from tbl_jz_kdjl k ")))
        return examples;
    CADORecordset rs(&main);
    rs.Open(QStringLiteral("select k.strkdh, k.nxtlbIndex, k.nzdzt, k.fjzje, k.ffkje, k.fxszr, k.fyj, k.nwtyj ")
            + countSql.mid(counted.size()) + QStringLiteral(" order by k.strkdh"));
    for (int shown = 0; !rs.IsEOF() && shown < 5; rs.MoveNext(), ++shown) {
        examples << QString::asprintf("%s kind %ld state %ld due %.2f paid %.2f allowance %.2f deposit kept %.2f (%ld)",
                                      qPrintable(rs.FieldString(0)), long(rs.FieldInt(1)), long(rs.FieldInt(2)),
                                      rs.FieldFloat(3), rs.FieldFloat(4), rs.FieldFloat(5), rs.FieldFloat(6),
                                      long(rs.FieldInt(7)));
        // Only the first bill shown has its lines listed beneath it. The list can therefore hold
        // more than five entries.
        if (shown > 0)
            continue;
        CADORecordset lines(&main);
        lines.Open(QStringLiteral("select strbhname, strxfxmname, fjg, fsm, fxfzkl, nzs, dtjlsj, strbz "
                                  "from tbl_jz_bkxfb where strkdh=? order by nxfjlsy"),
                   {rs.FieldString(0)});
        for (; !lines.IsEOF(); lines.MoveNext())
            examples << QString::asprintf("  %s %s %.2f x %.2f x %.2f kind %ld %s %s", qPrintable(lines.FieldString(0)),
                                          qPrintable(lines.FieldString(1)), lines.FieldFloat(2), lines.FieldFloat(3),
                                          lines.FieldFloat(4), long(lines.FieldInt(5)),
                                          qPrintable(lines.FieldString(6)), qPrintable(lines.FieldString(7)));
    }
    return examples;
}

// A member posting's journal row, and a decision of the main database.
struct Journal {
    // Repeats across attempts are possible here; the map that holds the journals goes by the token
    // instead.
    QString key;
    // Compared with the Pending, Completed and Undone values of TwoDatabasePosting. Only completed
    // journals are expected to have moved a member's figures.
    int state = 0;
    QString member;
    // Signed: a recharge of 100.00 is 10000, a payment of 30.00 from stored value is -3000.
    qint64 remainChange = 0; // cents
    qint64 pointsChange = 0; // cents
    // The points it took back from other members (their deposits' points handed back), in cents.
    std::vector<std::pair<QString, qint64>> pointsBack;
};

// The journal's points taken back ([[number, points], ...]); none for an empty text.
std::vector<std::pair<QString, qint64>> PointsBackOf(const QString& text)
{
    // A text of [["80001", 1.5]] gives 80001 with 150. Text that doesn't parse as a JSON array
    // gives an empty list, and entries without exactly two parts are skipped. The number has to be
    // a JSON string, as toString gives an empty text for other types.
    std::vector<std::pair<QString, qint64>> taken;
    for (const QJsonValue& entry : QJsonDocument::fromJson(text.toUtf8()).array()) {
        const QJsonArray pair = entry.toArray();
        if (pair.size() == 2)
            taken.emplace_back(pair[0].toString(), money::ToCents(pair[1].toDouble()));
    }
    return taken;
}
struct Decision {
    QString key;
    // Read as true for an nCommitted of 1 only; other values stand for an attempt given up.
    bool committed = false;
};

// Adds `example` to what a check shows, a screenful at most.
void Note(CheckResult& result, const QString& example)
{
    // Counts on after the examples are full, so broken stays the exact number.
    ++result.broken;
    if (result.examples.size() < 5)
        result.examples << example;
}

// Each completed journal of a two-database posting has the committed
// decision of its attempt (token and key) in the main database, and no
// undone one has; a change of the member database alone (its token made of
// its key) has none.
CheckResult JournalsDecided(const std::map<QString, Journal>& journals, const std::map<QString, Decision>& decisions)
{
    CheckResult result{QStringLiteral("member journals decided in the main database")};
    for (const auto& [token, journal] : journals) {
        const auto decision = decisions.find(token);
        // The token finds the decision, but the key has to agree as well, or a decision made for
        // another posting would pass as this one's.
        const bool committed =
            decision != decisions.end() && decision->second.committed && decision->second.key == journal.key;
        // A change of the member database alone is decided by its own commit.
        const bool memberOnly = token == PostingKeyToken(journal.key);
        // Pending journals are passed over here, as the rule on ended journals counts them. A
        // change of the member database alone is excused from having a decision, but an undone
        // journal with a committed one is noted in either case.
        if (journal.state == TwoDatabasePosting::Completed && !committed && !memberOnly)
            Note(result, QStringLiteral("%1 completed, no committed decision").arg(journal.key));
        else if (journal.state == TwoDatabasePosting::Undone && committed)
            Note(result, QStringLiteral("%1 undone, decided as posted").arg(journal.key));
    }
    return result;
}

// Each committed decision is of one completed journal (its token, its key)
// or is the key of a posting without a member side (its token made of its
// key), no key is decided as posted twice, and a decision to give an
// attempt up belongs to no completed journal.
CheckResult DecisionsOfOneJournal(const std::map<QString, Journal>& journals,
                                  const std::map<QString, Decision>& decisions)
{
    CheckResult result{QStringLiteral("each decision of one journal, once a key")};
    // Counted by key because the decisions are already unique by token: the same key committed
    // under two tokens means that two attempts at one posting both went through.
    std::map<QString, int> postedKeys;
    for (const auto& [token, decision] : decisions) {
        const auto journal = journals.find(token);
        const bool completed = journal != journals.end() && journal->second.state == TwoDatabasePosting::Completed;
        const bool mainOnly = token == PostingKeyToken(decision.key);
        if (decision.committed) {
            // A committed decision whose token is made of its own key needs no journal. Each other
            // one needs a completed journal with the same token and the same key.
            if (!mainOnly && (!completed || journal->second.key != decision.key))
                Note(result, QStringLiteral("%1 decided as posted, no completed journal").arg(decision.key));
            // Equals 2 only at the second hit, so a key committed three times is noted once.
            if (++postedKeys[decision.key] == 2)
                Note(result, QStringLiteral("%1 decided as posted twice").arg(decision.key));
        } else if (completed) {
            Note(result, QStringLiteral("%1 given up, its journal completed").arg(decision.key));
        }
    }
    return result;
}

// Each member's stored value moved by its completed journals (recharges
// aside) as the takings rows naming the member took it (fhyk) and gave it back.
CheckResult StoredValueOfMembers(CADODatabase& main, const std::map<QString, Journal>& journals)
{
    CheckResult result{QStringLiteral("member journals' stored value = takings naming the member")};
    // Journals and takings carry opposite signs, so each member should end at 0: a payment of
    // 30.00 adds -3000 from its journal and 3000 from its takings row. If the row is absent,
    // -30.00 is left and reported.
    std::map<QString, qint64> moved;
    for (const auto& [token, journal] : journals)
        if (journal.state == TwoDatabasePosting::Completed && !StartsWithAny(journal.key, kRechargeKeyPrefixes))
            moved[journal.member] += journal.remainChange;
    CADORecordset rs(&main);
    // Rows without a member drop out, whether fkh is empty or null, since null<>'' isn't true in
    // SQL.
    rs.Open(QStringLiteral("select fkh, sum(coalesce(fhyk,0)) from tbl_jz_skjl where fkh<>'' group by fkh"));
    // A member found only in the takings gets its entry here, so takings without a journal show up
    // too.
    for (; !rs.IsEOF(); rs.MoveNext())
        moved[rs.FieldString(0)] += money::ToCents(rs.FieldFloat(1));
    for (const auto& [number, left] : moved)
        if (left != 0)
            Note(result, QStringLiteral("member %1: journals and takings differ by %2")
                             .arg(number, money::Format(money::FromCents(left))));
    return result;
}

// What the bills hold of stored value is what the takings of bills took
// (会员卡消费 takes stored value for no bill).
CheckResult StoredValueOfBills(CADODatabase& main)
{
    CheckResult result{QStringLiteral("bills' stored value = takings' stored value")};
    // Both sums become whole cents before they are compared, so the test can be an exact one.
    const qint64 bills = money::ToCents(Number(main, QStringLiteral("select sum(coalesce(fhyk,0)) from tbl_jz_kdjl")));
    const qint64 takings = money::ToCents(
        Number(main, QStringLiteral("select sum(coalesce(fhyk,0)) from tbl_jz_skjl where strczlx<>?"),
               {QString::fromUtf16(lobbix::PaymentKind::MemberConsumption)}));
    if (bills != takings)
        Note(result, QStringLiteral("bills %1, takings %2")
                         .arg(money::Format(money::FromCents(bills)), money::Format(money::FromCents(takings))));
    return result;
}

// Each member's stored value (`points` false) or points is where it
// started, moved by its completed journals; points also less what completed
// journals of others took back from it.
CheckResult MovedByJournals(const std::map<QString, MemberStanding>& now, const std::map<QString, Journal>& journals,
                            const std::map<QString, MemberStanding>& atStart, bool points)
{
    CheckResult result{points ? QStringLiteral("member points = start + journals - points taken back")
                              : QStringLiteral("member balance = start + its completed journals")};
    // Stored value and points follow the same rule, so one function serves both and this picks the
    // field, in cents.
    const auto value = [points](const MemberStanding& standing) {
        return money::ToCents(points ? standing.points : standing.balance);
    };
    std::map<QString, qint64> expected;
    for (const auto& [number, before] : atStart)
        expected[number] = value(before);
    for (const auto& [token, journal] : journals) {
        if (journal.state != TwoDatabasePosting::Completed)
            continue;
        // A member starting at 100.00 with a completed recharge of 100.00 and a payment of 20.00
        // should now hold 180.00. A member unknown at the start begins at 0 once a journal names
        // it.
        expected[journal.member] += points ? journal.pointsChange : journal.remainChange;
        // Points taken back belong to other members than the journal's own, so each is charged to
        // the member named: 5 points taken back from 80002 lower what is expected of 80002 by 500.
        if (points)
            for (const auto& [number, taken] : journal.pointsBack)
                expected[number] -= taken;
    }
    for (const auto& [number, standing] : now) {
        // A member with neither a start value nor a completed journal is noted even if it holds
        // nothing, because no record explains where it came from.
        const auto there = expected.find(number);
        if (there == expected.end() || there->second != value(standing))
            Note(result, QStringLiteral("member %1 holds %2 %3")
                             .arg(number, money::Format(money::FromCents(value(standing))),
                                  points ? QStringLiteral("points") : QStringLiteral("of stored value")));
    }
    return result;
}

// The points the bills keep of each member's deposits (tbl_jz_DepositPoints)
// are what its completed number deposits gave it.
CheckResult DepositPointsKept(CADODatabase& main, const std::map<QString, Journal>& journals)
{
    CheckResult result{QStringLiteral("deposit points on the bills = deposit journals")};
    std::map<QString, qint64> left;
    // Points from other postings are left out by key, as only number deposits keep theirs in
    // tbl_jz_DepositPoints.
    for (const auto& [token, journal] : journals)
        if (journal.state == TwoDatabasePosting::Completed && StartsWithAny(journal.key, kDepositKeyPrefixes))
            left[journal.member] += journal.pointsChange;
    CADORecordset rs(&main);
    rs.Open(QStringLiteral("select strMemberNumber, sum(coalesce(fIntegral,0)) from tbl_jz_DepositPoints "
                           "group by strMemberNumber"));
    // Subtracts what the bills keep, so a deposit that earned 50 points leaves 5000 - 5000 = 0.
    // Points on a bill without a deposit journal end below zero and are reported as well.
    for (; !rs.IsEOF(); rs.MoveNext())
        left[rs.FieldString(0)] -= money::ToCents(rs.FieldFloat(1));
    for (const auto& [number, difference] : left)
        if (difference != 0)
            Note(result, QStringLiteral("member %1: deposit journals and the bills' deposit points differ by %2")
                             .arg(number, money::Format(money::FromCents(difference))));
    return result;
}

} // namespace

// Call it before the work for the start values; CheckDatabases calls it again for the end. Gives
// an empty map for an empty table and also when the query yields no recordset.
std::map<QString, MemberStanding> MemberStandings(CADODatabase& member)
{
    std::map<QString, MemberStanding> standings;
    const std::unique_ptr<CADORecordset> rs(
        member.Query(QStringLiteral("select strMemberNumber, fRemainMoney, fIntegral from tbl_Member_Manage")));
    for (; rs && !rs->IsEOF(); rs->MoveNext())
        standings[rs->FieldString(0)] = {rs->FieldFloat(1), rs->FieldFloat(2)};
    return standings;
}

std::vector<CheckResult> CheckDatabases(CADODatabase& main, CADODatabase& member,
                                        const std::map<QString, MemberStanding>& atStart)
{
    std::vector<CheckResult> results;
    for (const Check& check : Checks()) {
        CADODatabase& db = check.onMember ? member : main;
        const std::unique_ptr<CADORecordset> rs(db.Query(check.sql));
        CheckResult result{QString::fromLatin1(check.name), rs && !rs->IsEOF() ? long(rs->FieldInt(0)) : 0};
        // Runs the rule a second time to fetch the bills, and only for rules on the main database
        // that found something.
        if (result.broken > 0 && !check.onMember)
            result.examples = BillExamples(main, check.sql);
        results.push_back(result);
    }
    std::map<QString, Journal> journals;
    {
        // The enclosing block ends the recordset's life before the decisions are read.
        const std::unique_ptr<CADORecordset> rs(
            member.Query(QStringLiteral("select strPostingToken, strPostingKey, nState, strMemberNumber, "
                                        "coalesce(fRemainChange,0), coalesce(fIntegralChange,0), strPointsBack "
                                        "from tbl_Member_Posting")));
        // The fields fill Journal by position, so the select list has to keep the order of its
        // members after the token, which becomes the map's key.
        for (; rs && !rs->IsEOF(); rs->MoveNext())
            journals[rs->FieldString(0)] = {rs->FieldString(1), rs->FieldInt(2), rs->FieldString(3),
                                            money::ToCents(rs->FieldFloat(4)), money::ToCents(rs->FieldFloat(5)),
                                            PointsBackOf(rs->FieldString(6))};
    }
    std::map<QString, Decision> decisions;
    {
        const std::unique_ptr<CADORecordset> rs(
            main.Query(QStringLiteral("select strPostingToken, strPostingKey, nCommitted from tbl_jz_Posting")));
        for (; rs && !rs->IsEOF(); rs->MoveNext())
            decisions[rs->FieldString(0)] = {rs->FieldString(1), rs->FieldInt(2) == 1};
    }
    // Read after the journals: a posting completed between the two reads would move a balance
    // without a journal in the map and show as a difference.
    const std::map<QString, MemberStanding> now = MemberStandings(member);
    // The same rule runs twice, with false for stored value and true for points.
    results.push_back(MovedByJournals(now, journals, atStart, false));
    results.push_back(MovedByJournals(now, journals, atStart, true));
    results.push_back(DepositPointsKept(main, journals));
    results.push_back(JournalsDecided(journals, decisions));
    results.push_back(DecisionsOfOneJournal(journals, decisions));
    results.push_back(StoredValueOfMembers(main, journals));
    results.push_back(StoredValueOfBills(main));
    return results;
}
} // namespace soak
