/*
 * Turns a list of numbers into one header row, one usage row per number and an occupied mark on
 * each number. PostCheckIn drives the work: it screens the list, takes a bill number when none was
 * given, and hands the writes to PostMemberMoney as a step. Inside that step a number found gone
 * shows up either as a CheckInResult from the vacancy test or as a NumberTaken exception from the
 * update, and both end in lobbix::Refuse. FindVacantNumber fills the list beforehand with the same
 * query the later tests use. A caller keeps the returned bill number and passes it in again on the
 * next attempt.
 */
#include "CheckInPosting.h"

#include <common/NameLookups.h>
#include <common/Numbering.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

namespace checkin {

namespace {

// Shared by the lookup and the later test, so a number accepted into the list is judged by the
// same conditions when it is posted.
const QString kVacancyQuery =
    QStringLiteral("select * from tbl_base_bhsz where strbhname=? and nbhzt=0 and nxtlbIndex=?");

// Another workstation occupied a listed number after it was tested.
struct NumberTaken {
    QString number;
};

// Writes the bill's single header row with its amounts at zero. Runs inside the posting's
// transaction, before the usage rows that carry the same strkdh.
void WriteHeader(CADODatabase& db, const CheckInInput& input, const QString& billNo, const QString& operatorName)
{
    const QString empty = QStringLiteral("");
    CADORecordset rs(&db);
    // A comparison with NULL is never true in SQL, so this opens an empty set that only supplies
    // the columns for AddNew.
    rs.Open(QStringLiteral("select * from tbl_jz_kdjl where strkdh=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("strkdh"), billNo);
    rs.SetField(QStringLiteral("dtkdsj"), input.now);
    rs.SetField(QStringLiteral("nzdzt"), 0);
    rs.SetField(QStringLiteral("nlxbh"), 0);
    // LoadBill reads this factor back as the bill's discountRate, and ffkje as the amount paid.
    rs.SetField(QStringLiteral("fzk"), 1.0);
    rs.SetField(QStringLiteral("strzkyy"), empty);
    for (const char* amount : {"fjcfy", "fjzje", "fxszr", "ffkje", "fxj", "fdjq", "fhyk"})
        rs.SetField(QLatin1String(amount), 0.0);
    rs.SetField(QStringLiteral("fkh"), empty);
    rs.SetField(QStringLiteral("fyhk"), 0.0);
    rs.SetField(QStringLiteral("strdjh"), empty);
    rs.SetField(QStringLiteral("dtjzsj"), input.now);
    rs.SetField(QStringLiteral("nzhindex"), input.account);
    rs.SetField(QStringLiteral("strdlzh"), operatorName);
    rs.SetField(QStringLiteral("strywy"), empty);
    rs.SetField(QStringLiteral("strydr"), empty);
    rs.SetField(QStringLiteral("strbz"), empty);
    rs.SetField(QStringLiteral("nxtlbIndex"), input.venueKind);
    rs.SetField(QStringLiteral("fyj"), 0.0);
    rs.SetField(QStringLiteral("ndycs"), 0);
    rs.Update();
}

void OccupyNumber(CADODatabase& db, const CNumberRegItem& item, const QString& billNo)
{
    // Taken only while still vacant: two workstations cannot both occupy
    // one number, whatever the engine's isolation.
    CADORecordset rs(&db);
    // Receives the count of rows the update changed: 1 when the number was still vacant, 0 when
    // its row no longer matches.
    long taken = 0;
    rs.Execute(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh=? where nbhIndex=? and nbhzt=0"),
               {billNo, item.m_nBhIndex}, &taken);
    if (taken != 1)
        throw NumberTaken{item.m_strNumber};
}

// Adds the row that ties one number to the bill. The checkout computes the number's time charge
// and minimum from this row, so the tariff is copied into it here and not looked up again later.
void WriteUsageRecord(CADODatabase& db, const CheckInInput& input, const CNumberRegItem& item,
                      const QString& billNo)
{
    const QString empty = QStringLiteral("");
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where nkdbhsysy=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("nlxbh"), 1);
    rs.SetField(QStringLiteral("strkdh"), billNo);
    rs.SetField(QStringLiteral("nbhIndex"), item.m_nBhIndex);
    rs.SetField(QStringLiteral("strbhname"), item.m_strNumber);
    rs.SetField(QStringLiteral("dtkssj"), input.now);
    // Start and end both take the check-in time, so the row begins with a stay of no length.
    rs.SetField(QStringLiteral("dtjssj"), input.now);
    rs.SetField(QStringLiteral("nbossbz"), item.m_nBoss);
    rs.SetField(QStringLiteral("nztbz"), 0);
    rs.SetField(QStringLiteral("nxtlbIndex"), input.venueKind);
    rs.SetField(QStringLiteral("strname"), empty);
    rs.SetField(QStringLiteral("strzjhm"), empty);
    rs.SetField(QStringLiteral("nfs"), item.m_nTimingMode);
    rs.SetField(QStringLiteral("nddrs"), item.m_nPersons);
    tariff::WriteToUsage(rs, item.m_tariff);
    rs.Update();
}

} // namespace

// Tells a failed read from a number that is not vacant: the first returns the default outcome
// Failed, the second NumberUnavailable. Timing mode, persons and BOSS mark keep their defaults in
// the returned item, as the query does not supply them.
NumberLookup FindVacantNumber(CADODatabase& main, const QString& number, int venueKind)
{
    NumberLookup lookup;
    CADORecordset rs(&main);
    if (!rs.Open(kVacancyQuery, {number, venueKind}))
        return lookup;
    if (rs.IsEOF()) {
        lookup.outcome = CheckInOutcome::NumberUnavailable;
        return lookup;
    }
    lookup.outcome = CheckInOutcome::Saved;
    lookup.item.m_nBhIndex = rs.FieldInt(QStringLiteral("nbhIndex"));
    lookup.item.m_strNumber = number;
    lookup.item.m_tariff = tariff::ReadFromNumber(rs);
    return lookup;
}

// Tests the numbers in list order and stops at the first that fails. The result starts as Failed
// and becomes Saved only after the whole loop; an empty list therefore gives Saved, which is why
// PostCheckIn turns empty lists away before calling this.
CheckInResult CheckStillVacant(CADODatabase& main, const std::vector<CNumberRegItem>& numbers, int venueKind)
{
    CheckInResult result;
    for (const CNumberRegItem& item : numbers) {
        CADORecordset rs(&main);
        if (!rs.Open(kVacancyQuery, {item.m_strNumber, venueKind}))
            return result;
        if (rs.IsEOF()) {
            result.outcome = CheckInOutcome::NumberUnavailable;
            result.number = item.m_strNumber;
            return result;
        }
    }
    result.outcome = CheckInOutcome::Saved;
    return result;
}

// Time and tariff are left out, so the same list pressed again later gives the same content. A
// changed order, mode, persons count or BOSS mark gives a different one.
PressContent CheckInContent(const std::vector<CNumberRegItem>& numbers)
{
    PressContent content;
    content.Text("press", QStringLiteral("checkin"));
    for (const CNumberRegItem& item : numbers)
        content.Count("id", item.m_nBhIndex)
            .Text("number", item.m_strNumber)
            .Count("mode", item.m_nTimingMode)
            .Count("persons", item.m_nPersons)
            .Count("boss", item.m_nBoss);
    return content;
}

PostingThatStands CheckInThatStands(const std::vector<CNumberRegItem>& numbers)
{
    QStringList names;
    for (const CNumberRegItem& item : numbers)
        names << item.m_strNumber;
    PostingThatStands stands{QStringLiteral("开单"), QStringLiteral("开单"), 0.0, QString()};
    // Numbers 101 and 102 give "牌号101、102".
    stands.what = QStringLiteral("牌号%1").arg(names.join(QStringLiteral("、")));
    return stands;
}

QString PersonsRangeText()
{
    return QStringLiteral("请输入一个在 %1 和 %2 之间的整数。").arg(1).arg(kLargestPersons);
}

// Screens the input first, then secures a bill number, then posts. The order matters because a
// bill number once taken is not given back: an empty list or a wrong persons count returns before
// the day's counter is touched.
CheckInResult PostCheckIn(CADODatabase& main, const CheckInInput& input)
{
    CheckInResult result;
    if (input.numbers.empty()) {
        result.outcome = CheckInOutcome::NothingListed;
        return result;
    }
    // The persons count multiplies the per-person charges of the bill.
    for (const CNumberRegItem& item : input.numbers) {
        if (item.m_nPersons < 1 || item.m_nPersons > kLargestPersons) {
            result.outcome = CheckInOutcome::InvalidPersons;
            result.number = item.m_strNumber;
            return result;
        }
    }
    QString billNo = input.billNo;
    // A bill number handed in skips this block and its early vacancy test; the test inside the
    // transaction still runs.
    if (billNo.isEmpty()) {
        // No number is taken for numbers already gone.
        result = CheckStillVacant(main, input.numbers, input.venueKind);
        if (result.outcome != CheckInOutcome::Saved)
            return result;
        // The bill number in a short transaction of its own, so the day's
        // counter is not held while the bill is written and other desks'
        // check-ins do not queue behind this one.
        try {
            billNo = lobbix::TakeBillNumber(main, input.now, input.shiftStart, input.venueKind);
        } catch (const CAdoError& error) {
            // The vacancy test left Saved in result, so it is reset to the default Failed before
            // the error text goes in.
            result = {};
            result.message = error.Description();
            return result;
        }
    }
    // The vacancy test runs inside the transaction, so on SQLite no other
    // workstation can take a listed number between the test and the
    // writes; on PostgreSQL the conditional update decides.
    lobbix::MoneyPostingSteps steps;
    steps.key = input.key;
    steps.stands = CheckInThatStands(input.numbers);
    // The step captures result, billNo and input by reference. They outlive it because
    // PostMemberMoney is called below in this same function.
    steps.writeMain = [&](CADODatabase& db) {
        const CheckInResult vacant = CheckStillVacant(db, input.numbers, input.venueKind);
        if (vacant.outcome != CheckInOutcome::Saved) {
            // Stored before Refuse, which is given the outcome alone; the name of the number
            // reaches the code after the posting through result.number.
            result = vacant;
            lobbix::Refuse(vacant.outcome);
        }
        WriteHeader(db, input, billNo, lobbix::OperatorNameOf(db, input.account, input.operatorName));
        for (const CNumberRegItem& item : input.numbers) {
            try {
                OccupyNumber(db, item, billNo);
            } catch (const NumberTaken& taken) {
                // Reached when the number was vacant at the test above but its update changed no
                // row. The refusal covers the header and the numbers already handled in this loop.
                result.number = taken.number;
                lobbix::Refuse(CheckInOutcome::NumberUnavailable);
            }
            WriteUsageRecord(db, input, item, billNo);
        }
    };
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(main, nullptr, steps);
    // Saved ahead of the reset below, which clears the number along with the Saved that the early
    // vacancy test may have left. From there the outcome is Failed until the switch sets another.
    const QString number = result.number;
    result = {};
    result.press = lobbix::EndOf(posted);
    result.message = posted.message;
    switch (posted.end) {
    // Opened by an earlier press of the key: `message` tells what stands.
    case lobbix::MoneyEnd::AlreadyPosted:
    case lobbix::MoneyEnd::Posted: result.outcome = CheckInOutcome::Saved; break;
    case lobbix::MoneyEnd::Refused:
        // The refusal is the CheckInOutcome given to Refuse in the step, cast back to its type.
        result.outcome = static_cast<CheckInOutcome>(posted.refusal);
        result.number = number;
        break;
    // Other ends keep Failed, with the text of the posting as message.
    default: break;
    }
    // Nothing of the bill was written unless Saved; the number stays with
    // the caller either way.
    result.billNo = billNo;
    return result;
}

} // namespace checkin
