// A soak of the front desk: N workstations (threads, each with its own two
// connections) post the front-desk workload at random for M minutes on one
// installation, then SQL checks show that nothing was lost or doubled.
// Not run by CTest; see the README ("Soak of the front desk").
//
//   FrontDeskSoak [--workstations N] [--minutes M] [--seed S] [--audit-seconds A]
//                 [--postgres <connection string or file holding one>]
//
// Without --postgres both databases are SQLite files in a temporary folder.
// With it, two new databases are made on that server (the connection
// string of tools/pg-test-cluster.sh, with "SSL Mode" and "Root
// Certificate" when the server asks for TLS) and dropped at the end.
// Exit status: 0 when every check holds, 1 when one fails, 2 on a set-up error.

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

#include <Schemore/SampleInstallation.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/ConnectionString.h>

#include <platform/Money.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kRoomKind = 1;   // guest rooms
constexpr int kTagKind = 2;    // hand-tag numbers
const QString kShiftStart = QStringLiteral("09:00:00");

// What the workstations did, per kind of event.
struct Tally {
    std::mutex mutex;
    std::map<QString, long> done;     // the event posted
    std::map<QString, long> refused;  // a business refusal (settled meanwhile, lines changed, no balance...)
    std::map<QString, long> failed;   // a database error or an outcome no refusal explains
    std::map<QString, QString> firstFailure;
    std::map<QString, std::vector<double>> milliseconds; // each event's time, whatever its outcome
    std::map<QString, int> serials;   // receipt serials handed out, with how often

    void AddSerial(const QString& serial)
    {
        std::lock_guard lock(mutex);
        ++serials[serial];
    }

    void Add(const QString& event, int kind, const QString& message, double took)
    {
        std::lock_guard lock(mutex);
        milliseconds[event].push_back(took);
        if (kind == 0)
            ++done[event];
        else if (kind == 1)
            ++refused[event];
        else {
            ++failed[event];
            if (!firstFailure.count(event))
                firstFailure[event] = message;
        }
    }
};

// The value below which `share` of the sorted `values` lie (nearest rank).
double Percentile(const std::vector<double>& sorted, double share)
{
    if (sorted.empty())
        return 0.0;
    const auto rank = static_cast<std::size_t>(std::ceil(share * double(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

// 0 done, 1 refused, 2 failed, as Tally::Add counts an outcome.
template <class Outcome>
int KindOf(Outcome outcome, Outcome done, Outcome failed)
{
    return outcome == done ? 0 : outcome == failed ? 2 : 1;
}

QDateTime Now()
{
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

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

double Number(CADODatabase& db, const QString& sql, const QVariantList& params = {})
{
    CADORecordset rs(&db);
    if (!rs.Open(sql, params) || rs.IsEOF())
        return 0.0;
    return rs.FieldFloat(0);
}

class Workstation {
public:
    Workstation(int id, unsigned seed, Tally& tally) : m_id(id), m_random(seed + id), m_tally(tally) {}

    bool Connect(const QString& mainConnection, const QString& memberConnection)
    {
        return m_main.Open(mainConnection) && m_member.Open(memberConnection);
    }

    void Run(std::chrono::steady_clock::time_point end, int auditSeconds)
    {
        auto nextAudit = std::chrono::steady_clock::now() + std::chrono::seconds(auditSeconds);
        while (std::chrono::steady_clock::now() < end) {
            m_started = std::chrono::steady_clock::now();
            if (m_id == 0 && m_started >= nextAudit) {
                Audit();
                nextAudit += std::chrono::seconds(auditSeconds);
                continue;
            }
            try {
                Step();
            } catch (const CAdoError& error) {
                Add(QStringLiteral("(uncaught)"), 2, error.Description());
            }
        }
    }

private:
    // Counts an event of the step under way, with the time since it began.
    void Add(const QString& event, int kind, const QString& message = QString())
    {
        m_tally.Add(event, kind, message,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_started).count());
    }

    int Roll(int below) { return std::uniform_int_distribution<int>(0, below - 1)(m_random); }

    QString Any(const QStringList& values) { return values.isEmpty() ? QString() : values[Roll(values.size())]; }

    QStringList Numbers(int kind, int state)
    {
        return Column(m_main, QStringLiteral("select strbhname from tbl_base_bhsz where nxtlbIndex=? and nbhzt=? "
                                             "order by strbhname"),
                      {kind, state});
    }

    PostingContext Context(int kind) const { return {kind, 1, QStringLiteral("admin"), Now()}; }

    void Step()
    {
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
        else
            Recharge();
    }

    void TagCheckIn()
    {
        const QString number = Any(Numbers(kTagKind, lobbix::Value(lobbix::NumberState::Vacant)));
        if (number.isEmpty())
            return;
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
        const QDateTime now = Now();
        CRoomRegItem item;
        item.m_strRoomNo = room;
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
            input.billNo = lobbix::TakeBillNumber(m_main, now, kShiftStart, kRoomKind);
        } catch (const CAdoError& error) {
            Add(QStringLiteral("room check-in"), 2, error.Description());
            return;
        }
        input.venueKind = kRoomKind;
        input.total = 238.0;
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
        const int kind = Roll(3) == 0 ? kRoomKind : kTagKind;
        const QString number = Any(Numbers(kind, lobbix::Value(lobbix::NumberState::Occupied)));
        if (number.isEmpty())
            return;
        COrderItem line;
        line.m_strName = QStringLiteral("啤酒");
        line.m_fPrice = 5.0 + Roll(96);
        line.m_fQuantity = 1.0 + Roll(3);
        consumption::OrderInput order;
        order.number = number;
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
        const QString from = Any(occupied);
        const QString to = Any(occupied);
        if (from == to)
            return;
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
        input.key = checkout::NewDepositKey();
        input.billNo = bill;
        input.cash = 50.0;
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
        checkout::LoadBill(m_main, bill, Now(), settings, loaded);
        // The settlement's moment is taken once the bill is held as loaded,
        // as the dialog takes it at 结账: a line the load counted is never
        // dated after it.
        const QDateTime now = Now();
        CheckoutSettlementInput input;
        input.billNo = bill;
        const int how = Roll(10);
        input.kind = how == 0 ? CheckoutOnAccount : CheckoutSettle;
        input.discountRate = loaded.discountRate;
        input.lineStamp = loaded.lineStamp;
        input.venueKind = kTagKind;
        input.account = 1;
        input.operatorName = QStringLiteral("admin");
        input.now = now;
        std::vector<const CBillItem*> lines;
        for (const CheckoutLine& line : loaded.lines) {
            lines.push_back(line.item.get());
            input.lines.push_back(
                {line.item.get(), CheckoutTotals::EffectiveFactor(*line.item, loaded.discountRate, 0)});
        }
        CheckoutTotalsInput totals;
        totals.discountRate = loaded.discountRate;
        totals.minimumCharge = loaded.minChargeSum;
        input.toSettle = CheckoutTotals::Compute(lines, totals).toSettle;
        input.paid = loaded.paid;
        const double due = money::RoundCents(std::max(0.0, input.toSettle - input.paid));
        if (input.kind == CheckoutSettle) {
            if (how <= 3) {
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
        const QString event = input.kind == CheckoutOnAccount ? QStringLiteral("number checkout on account")
                              : input.memberNo.isEmpty()       ? QStringLiteral("number checkout cash")
                                                               : QStringLiteral("number checkout stored value");
        const bool failed = result.outcome == SettlementOutcome::Failed || result.outcome == SettlementOutcome::InvalidAmount
                            || result.outcome == SettlementOutcome::Unbalanced;
        Add(event, result.outcome == SettlementOutcome::Settled ? 0 : failed ? 2 : 1,
                    result.message.isEmpty() ? QStringLiteral("outcome %1, due %2, paid %3")
                                                   .arg(int(result.outcome)).arg(input.toSettle).arg(input.paid)
                                             : result.message);
        if (result.outcome == SettlementOutcome::Settled)
            TakeSerial(kTagKind);
    }

    // The receipt serial the printed voucher of a settlement carries.
    void TakeSerial(int kind)
    {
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
        roomcheckout::LoadBill(m_main, bill, Now(), settings, loaded);
        // Taken once the bill is held as loaded, as for the number checkout.
        const QDateTime now = Now();
        std::vector<const CBillItem*> lines;
        RoomCheckoutInput input;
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
        input.venueKind = kRoomKind;
        input.account = 1;
        input.operatorName = QStringLiteral("admin");
        input.now = now;
        const RoomCheckoutResult result = roomcheckout::SettleBill(m_main, &m_member, input);
        const bool failed = result.outcome == RoomCheckoutOutcome::Failed
                            || result.outcome == RoomCheckoutOutcome::InvalidAmount;
        Add(QStringLiteral("room checkout"), result.outcome == RoomCheckoutOutcome::Settled ? 0 : failed ? 2 : 1,
                    result.message);
        if (result.outcome == RoomCheckoutOutcome::Settled)
            TakeSerial(kRoomKind);
    }

    void Merge()
    {
        const QStringList occupied = Numbers(kTagKind, lobbix::Value(lobbix::NumberState::Occupied));
        if (occupied.size() < 2)
            return;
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
        input.key = QStringLiteral("soak-recharge:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        input.memberNo = Roll(2) == 0 ? QStringLiteral("80001") : QStringLiteral("80002");
        input.amount = 100.0;
        input.cash = 100.0;
        input.desk = {1, QStringLiteral("admin"), kTagKind, QStringLiteral("soak"), Now()};
        const members::MemberResult result = members::Recharge(m_main, m_member, input);
        Add(QStringLiteral("recharge"),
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
        input.now = [] { return Now(); };
        const NightAuditResult result = nightaudit::PostRoomRent(m_main, input);
        // A room left to the next audit because another desk held its bill
        // or the database is a refusal; an error (a room's, or one before
        // any room) a failure.
        const bool leftHeld = !result.busyRooms.empty() || result.databaseBusy;
        int kind = leftHeld ? 1 : 0;
        if (!result.failedRooms.empty() || (!result.failure.isEmpty() && !leftHeld))
            kind = 2;
        Add(QStringLiteral("night audit"), kind, result.failure);
    }

    int m_id;
    std::chrono::steady_clock::time_point m_started; // the step under way began
    std::mt19937 m_random;
    Tally& m_tally;
    CADODatabase m_main;
    CADODatabase m_member;
};

struct Check {
    const char* name;
    QString sql;      // counts the rows that break the rule
    bool onMember;
};

// The rules the databases must keep whatever the workstations did.
std::vector<Check> Checks()
{
    using lobbix::Value;
    const QString open = QString::number(Value(lobbix::BillState::Open));
    const QString occupied = QString::number(Value(lobbix::NumberState::Occupied));
    return {
        {"bill numbers unique",
         QStringLiteral("select count(*) from (select strkdh from tbl_jz_kdjl group by strkdh having count(*)>1) d"),
         false},
        {"usage rows on existing bills",
         QStringLiteral("select count(*) from tbl_jz_kdbhsyb u where not exists "
                        "(select 1 from tbl_jz_kdjl k where k.strkdh=u.strkdh)"),
         false},
        {"journals ended (no member posting pending)",
         QStringLiteral("select count(*) from tbl_Member_Posting where nState=0"), true},
        {"decisions unique",
         QStringLiteral("select count(*) from (select strPostingToken from tbl_jz_Posting group by strPostingToken "
                        "having count(*)>1) d"),
         false},
        {"settled amount = its lines",
         QStringLiteral("select count(*) from tbl_jz_kdjl k where k.nzdzt<>") + open
             + QStringLiteral(" and abs(coalesce(k.fjzje,0) - coalesce((select sum(round(l.fjg*l.fsm*l.fxfzkl*100)/100) "
                              "from tbl_jz_bkxfb l where l.strkdh=k.strkdh and l.nzs=0),0)) >= 0.015"),
         false},
        {"settled bill paid = settled amount",
         QStringLiteral("select count(*) from tbl_jz_kdjl k where k.nzdzt=1 and "
                        "abs(coalesce(k.ffkje,0) + coalesce(k.fxszr,0) - coalesce(k.fyj,0) - coalesce(k.fjzje,0)) >= 0.015"),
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
        {"nothing below zero (balances, bill amounts)",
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

QString ReadServer(const QString& given)
{
    QFile file(given);
    if (file.exists() && file.open(QIODevice::ReadOnly))
        return QString::fromUtf8(file.readAll()).trimmed();
    return given;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    int workstations = 4;
    double minutes = 1.0;
    unsigned seed = 1;
    int auditSeconds = 30;
    QString server;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--workstations"))
            workstations = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--minutes"))
            minutes = std::max(0.05, args[i + 1].toDouble());
        else if (args[i] == QLatin1String("--audit-seconds"))
            auditSeconds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--seed"))
            seed = args[i + 1].toUInt();
        else if (args[i] == QLatin1String("--postgres"))
            server = ReadServer(args[i + 1]);
        else {
            std::fprintf(stderr, "usage: FrontDeskSoak [--workstations N] [--minutes M] [--seed S] [--audit-seconds A] "
                                 "[--postgres <connection string or file>]\n");
            return 2;
        }
    }

    QTemporaryDir folder;
    schemore::InstallationOptions options;
    options.sampleData = QStringLiteral(SUITE_SOURCE_DIR "/data/sample-venue.sql");
    options.prepare.compact = false;
    const QString tag = QStringLiteral("soak_%1").arg(QCoreApplication::applicationPid());
    if (!server.isEmpty()) {
        const auto parsed = tablor::ConnectionString::Parse(server);
        if (!parsed) {
            std::fprintf(stderr, "cannot read the connection string\n");
            return 2;
        }
        for (tablor::DatabaseSettings* settings : {&options.main, &options.member}) {
            settings->provider = QStringLiteral("PostgreSQL");
            settings->server = parsed->Value(QStringLiteral("Data Source"));
            settings->user = parsed->Value(QStringLiteral("User ID"));
            settings->password = parsed->Value(QStringLiteral("Password"));
            // TLS as the connection file asks for it (tools/pg-test-cluster.sh --tls).
            settings->sslMode = parsed->Value(QStringLiteral("SSL Mode"));
            settings->sslRootCert = parsed->Value(QStringLiteral("Root Certificate"));
        }
        options.main.database = QStringLiteral("main_") + tag;
        options.member.database = QStringLiteral("member_") + tag;
    } else {
        for (auto [settings, catalogue] : {std::pair{&options.main, "jdglsystem"}, std::pair{&options.member, "hygl_vovu"}}) {
            settings->provider = QStringLiteral("SQLite");
            settings->server = folder.path();
            settings->database = QString::fromLatin1(catalogue);
        }
    }
    QString error;
    if (!schemore::MakeInstallation(folder.path(), options, error)) {
        std::fprintf(stderr, "cannot make the installation: %s\n", qPrintable(error));
        return 2;
    }
    const QString mainConnection = options.main.ConnectionString();
    const QString memberConnection = options.member.ConnectionString();

    {
        // More numbers than the sample venue has: 40 hand-tags and 20 rooms.
        CADODatabase main;
        if (!main.Open(mainConnection)) {
            std::fprintf(stderr, "cannot open the main database\n");
            return 2;
        }
        const QString columns = QStringLiteral("nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, "
                                               "nxtlbIndex, nsds, strdysdks, fdysdbdsc, fdysdbdhjs, strbmmc, strXmmc, "
                                               "strMsbh");
        main.RunInTransaction([&] {
            for (int i = 1; i <= 40; ++i) {
                CADORecordset rs(&main);
                rs.Open(QStringLiteral("insert into tbl_base_bhsz (strbhname, %1) select ?, %1 from tbl_base_bhsz "
                                       "where strbhname='001' and nxtlbIndex=2")
                            .arg(columns),
                        {QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'))});
            }
            for (int i = 1; i <= 20; ++i) {
                CADORecordset rs(&main);
                rs.Open(QStringLiteral("insert into tbl_base_bhsz (strbhname, %1) select ?, %1 from tbl_base_bhsz "
                                       "where strbhname='201' and nxtlbIndex=1")
                            .arg(columns),
                        {QStringLiteral("8%1").arg(i, 2, 10, QLatin1Char('0'))});
            }
        });
    }
    std::map<QString, double> balances;
    {
        CADODatabase member;
        member.Open(memberConnection);
        CADORecordset rs(&member);
        rs.Open(QStringLiteral("select strMemberNumber, fRemainMoney from tbl_Member_Manage order by strMemberNumber"));
        for (; !rs.IsEOF(); rs.MoveNext())
            balances[rs.FieldString(0)] = rs.FieldFloat(1);
    }

    std::printf("%d workstations, %.2f minutes, %s\n", workstations, minutes,
                server.isEmpty() ? "SQLite" : "PostgreSQL");
    std::fflush(stdout);
    Tally tally;
    std::vector<std::unique_ptr<Workstation>> desks;
    for (int i = 0; i < workstations; ++i) {
        desks.push_back(std::make_unique<Workstation>(i, seed, tally));
        if (!desks.back()->Connect(mainConnection, memberConnection)) {
            std::fprintf(stderr, "workstation %d cannot connect\n", i);
            return 2;
        }
    }
    const auto end = std::chrono::steady_clock::now()
                     + std::chrono::milliseconds(static_cast<long long>(minutes * 60000.0));
    std::vector<std::thread> threads;
    for (auto& desk : desks)
        threads.emplace_back([&desk, end, auditSeconds] { desk->Run(end, auditSeconds); });
    for (std::thread& thread : threads)
        thread.join();
    desks.clear();

    long events = 0;
    long failures = 0;
    std::printf("\n%-32s %10s %10s %10s %10s %10s %10s\n", "event", "done", "refused", "failed", "p50 ms", "p99 ms",
                "max ms");
    std::map<QString, bool> names;
    for (const auto& [name, count] : tally.done)
        names[name] = true;
    for (const auto& [name, count] : tally.refused)
        names[name] = true;
    for (const auto& [name, count] : tally.failed)
        names[name] = true;
    for (const auto& [name, unused] : names) {
        const long done = tally.done[name], refused = tally.refused[name], failed = tally.failed[name];
        events += done + refused + failed;
        failures += failed;
        std::vector<double>& took = tally.milliseconds[name];
        std::sort(took.begin(), took.end());
        std::printf("%-32s %10ld %10ld %10ld %10.1f %10.1f %10.1f\n", qPrintable(name), done, refused, failed,
                    Percentile(took, 0.5), Percentile(took, 0.99), took.empty() ? 0.0 : took.back());
        if (failed)
            std::printf("    first failure: %s\n", qPrintable(tally.firstFailure[name]));
    }
    std::printf("events %ld, failures %ld\n\n", events, failures);

    CADODatabase main;
    CADODatabase member;
    if (!main.Open(mainConnection) || !member.Open(memberConnection)) {
        std::fprintf(stderr, "cannot open the databases for the checks\n");
        return 2;
    }
    bool held = true;
    for (const Check& check : Checks()) {
        const long broken = long(Number(check.onMember ? member : main, check.sql));
        held = held && broken == 0;
        std::printf("%-48s %s (%ld)\n", check.name, broken == 0 ? "holds" : "BROKEN", broken);
        if (broken > 0 && !check.onMember && check.sql.startsWith(QLatin1String("select count(*) from tbl_jz_kdjl k "))) {
            // A few of the bills that break it, to look into.
            CADORecordset rs(&main);
            rs.Open(QStringLiteral("select k.strkdh, k.nxtlbIndex, k.nzdzt, k.fjzje, k.ffkje, k.fxszr, k.fyj ")
                    + check.sql.mid(QStringLiteral("select count(*) ").size()) + QStringLiteral(" order by k.strkdh"));
            for (int shown = 0; !rs.IsEOF() && shown < 5; rs.MoveNext(), ++shown) {
                std::printf("    %s kind %ld state %ld due %.2f paid %.2f allowance %.2f deposit kept %.2f\n",
                            qPrintable(rs.FieldString(0)), long(rs.FieldInt(1)), long(rs.FieldInt(2)),
                            rs.FieldFloat(3), rs.FieldFloat(4), rs.FieldFloat(5), rs.FieldFloat(6));
                if (shown == 0) {
                    CADORecordset lines(&main);
                    lines.Open(QStringLiteral("select strbhname, strxfxmname, fjg, fsm, fxfzkl, nzs, dtjlsj, strbz "
                                              "from tbl_jz_bkxfb where strkdh=? order by nxfjlsy"),
                               {rs.FieldString(0)});
                    for (; !lines.IsEOF(); lines.MoveNext())
                        std::printf("      %s %s %.2f x %.2f x %.2f kind %ld %s %s\n", qPrintable(lines.FieldString(0)),
                                    qPrintable(lines.FieldString(1)), lines.FieldFloat(2), lines.FieldFloat(3),
                                    lines.FieldFloat(4), long(lines.FieldInt(5)), qPrintable(lines.FieldString(6)),
                                    qPrintable(lines.FieldString(7)));
                }
            }
        }
    }
    // Each member's balance moved only by its completed postings.
    long drifted = 0;
    for (const auto& [number, before] : balances) {
        const double moved = Number(member, QStringLiteral("select coalesce(sum(fRemainChange),0) from "
                                                           "tbl_Member_Posting where strMemberNumber=? and nState=1"),
                                    {number});
        const double now = Number(member, QStringLiteral("select fRemainMoney from tbl_Member_Manage where "
                                                         "strMemberNumber=?"),
                                  {number});
        if (money::CompareCents(before + moved, now) != 0)
            ++drifted;
    }
    held = held && drifted == 0;
    std::printf("%-48s %s (%ld)\n", "member balance = start + its movements", drifted == 0 ? "holds" : "BROKEN",
                drifted);
    long doubled = 0;
    for (const auto& [serial, times] : tally.serials)
        if (times > 1)
            ++doubled;
    held = held && doubled == 0;
    std::printf("%-48s %s (%ld of %zu)\n", "receipt serials unique", doubled == 0 ? "holds" : "BROKEN", doubled,
                tally.serials.size());
    const double settledBills = Number(main, QStringLiteral("select count(*) from tbl_jz_kdjl where nzdzt<>0"));
    const double lines = Number(main, QStringLiteral("select count(*) from tbl_jz_bkxfb"));
    std::printf("\nbills settled or on account %.0f, lines %.0f\n", settledBills, lines);

    main.Close();
    member.Close();
    if (!server.isEmpty()) {
        QString dropError;
        tablor::DropDatabase(mainConnection, dropError);
        tablor::DropDatabase(memberConnection, dropError);
    }
    return held ? 0 : 1;
}
