// The status and inbox fetches: frames, records, slots and the odd replies.

#include "GatewayFixture.h"

#include <cstdio>
#include <tuple>

using namespace pelmoratest;
using sim::Action;
using sim::Exchange;

namespace {

// Parameters show as their case name in test listings.
template <typename Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

constexpr std::size_t kSlot = PELMORA_RECORD_SLOT;
constexpr std::size_t kRecordBuffer = PELMORA_RECORD_SLOT * PELMORA_RECORD_SLOTS;

// The text of slot k.
std::string Slot(const std::vector<char>& records, std::size_t k)
{
    return std::string(records.data() + kSlot * k);
}

// "report 01 ..." texts of more than 10 bytes.
std::string Report(int n)
{
    char text[32];
    std::snprintf(text, sizeof text, "report %02d:DELIVRD", n);
    return text;
}

enum class Fetcher { Status, Inbox };

void PrintTo(Fetcher fetcher, std::ostream* os)
{
    *os << (fetcher == Fetcher::Status ? "Status" : "Inbox");
}

class Fetch : public GatewayTest, public ::testing::WithParamInterface<Fetcher> {
protected:
    int Run(std::vector<char>& records)
    {
        return GetParam() == Fetcher::Status ? TelvaneGetStatus(handle, records.data())
                                             : TelvaneGetSms(handle, records.data());
    }
    void Queue(const std::string& text)
    {
        if (GetParam() == Fetcher::Status)
            gateway.QueueStatusReport(text);
        else
            gateway.QueueIncomingSms(text);
    }
    Exchange Kind() const { return GetParam() == Fetcher::Status ? Exchange::Status : Exchange::Inbox; }
    std::string Frame() const
    {
        return GetParam() == Fetcher::Status ? "ZZ000018,5,1,*,*,*" : "ZZ000018,7,2,*,*,*";
    }
};

TEST_P(Fetch, StoresRecordsInSlotsOf255Bytes)
{
    Connect();
    Queue(Report(1));
    Queue("13900000001,\xC4\xE3\xBA\xC3,2026-12-12 10:00:00");
    Queue(Report(3));
    std::vector<char> records = GuardedBuffer(kRecordBuffer + 16);
    EXPECT_EQ(Run(records), 3);
    EXPECT_EQ(Frames(), std::vector<std::string>{Frame()});
    EXPECT_EQ(Slot(records, 0), Report(1));
    EXPECT_EQ(Slot(records, 1), "13900000001,\xC4\xE3\xBA\xC3,2026-12-12 10:00:00");
    EXPECT_EQ(Slot(records, 2), Report(3));
    EXPECT_EQ(records[Report(1).size() + 1], '#') << "slot 0 ends at its NUL";
    EXPECT_TRUE(UntouchedFrom(records, kSlot * 2 + Report(3).size() + 1));
}

TEST_P(Fetch, NothingWaitingGivesZeroAndWritesNothing)
{
    Connect();
    std::vector<char> records = GuardedBuffer(kRecordBuffer);
    EXPECT_EQ(Run(records), 0);
    EXPECT_TRUE(UntouchedFrom(records, 0));
}

TEST_P(Fetch, TwentyFiveWaitingGiveTwentyAndTheRestIsDrained)
{
    Connect();
    for (int n = 1; n <= 25; ++n)
        Queue(Report(n));
    std::vector<char> records = GuardedBuffer(kRecordBuffer + 64);
    EXPECT_EQ(Run(records), 20);
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(Slot(records, k), Report(k + 1));
    EXPECT_TRUE(UntouchedFrom(records, kRecordBuffer));
    // Records 21 to 25 and the end head are still in the socket; the next
    // fetch throws them away before it asks.
    Queue(Report(26));
    records = GuardedBuffer(kRecordBuffer);
    EXPECT_EQ(Run(records), 1);
    EXPECT_EQ(Slot(records, 0), Report(26));
}

TEST_P(Fetch, FirstTextOfTenBytesOrFewerGivesZeroButIsStored)
{
    Connect();
    Queue("0123456789");
    Queue(Report(2));
    std::vector<char> records = GuardedBuffer(kRecordBuffer);
    EXPECT_EQ(Run(records), 0);
    EXPECT_EQ(Slot(records, 0), "0123456789");
    EXPECT_EQ(Slot(records, 1), Report(2));
}

TEST_P(Fetch, FirstTextOfElevenBytesCounts)
{
    Connect();
    Queue("01234567890");
    Queue("short");
    std::vector<char> records = GuardedBuffer(kRecordBuffer);
    EXPECT_EQ(Run(records), 2);
    EXPECT_EQ(Slot(records, 1), "short");
}

TEST_P(Fetch, LongTextIsCutTo254BytesInItsSlot)
{
    Connect();
    std::string longest(500, 'x');  // the longest record: 511 bytes in all
    Queue(longest);
    Queue(Report(2));
    std::vector<char> records = GuardedBuffer(kRecordBuffer);
    EXPECT_EQ(Run(records), 2);
    EXPECT_EQ(Slot(records, 0), std::string(254, 'x'));
    EXPECT_EQ(Slot(records, 1), Report(2));
}

struct OddReplyCase {
    std::string name;
    std::string reply;
    int result;
    std::vector<std::string> slots;  // the slots written
};

class FetchReply : public GatewayTest,
                   public ::testing::WithParamInterface<std::tuple<Fetcher, OddReplyCase>> {};

TEST_P(FetchReply, GivesResultAndSlots)
{
    const auto& [fetcher, c] = GetParam();
    Connect();
    // The gateway closes after its reply, so that a fetch waiting for one
    // more head ends instead of blocking.
    gateway.Script(fetcher == Fetcher::Status ? Exchange::Status : Exchange::Inbox,
                   Action::Given(c.reply, Action::Then::Close));
    std::vector<char> records = GuardedBuffer(kRecordBuffer);
    EXPECT_EQ(fetcher == Fetcher::Status ? TelvaneGetStatus(handle, records.data())
                                         : TelvaneGetSms(handle, records.data()),
              c.result);
    for (std::size_t k = 0; k < c.slots.size(); ++k)
        EXPECT_EQ(Slot(records, k), c.slots[k]);
    std::size_t written = c.slots.empty() ? 0 : kSlot * (c.slots.size() - 1) + c.slots.back().size() + 1;
    EXPECT_TRUE(UntouchedFrom(records, written));
}

std::vector<OddReplyCase> OddReplies()
{
    const std::string good = Report(1);
    return {
        {"ErrorDigit0", "ER,0\r\n", -10, {}},
        {"ErrorDigit3", "ER,3\r\n", -13, {}},
        {"ErrorDigit5WithMore", "ER,5,more to come\r\n", -15, {}},
        {"ErrorDigit9", "ER,9\r\n", -19, {}},
        // Only a digit is an error code; anything else is an unreadable head.
        {"ErrorWithoutDigit", "ER,x\r\n", -4, {}},
        {"ErrorHeadCutShort", "ER", -4, {}},
        {"OkHead", "OK\r\n", 0, {}},
        {"UnknownHead", "XY000020,whatever\r\n", 0, {}},
        {"RecordsWithoutEndHead", RecordBytes(good) + RecordBytes(Report(2)), 2, {good, Report(2)}},
        {"EndHeadAfterRecords", RecordBytes(good) + "ED000009,", 1, {good}},
        // A record too short to carry its CR LF, or longer than the 511 bytes
        // the gateway may send, ends the fetch; the records before it count.
        {"ShortFirstRecord", "ZZ000010,X", 0, {}},
        {"ShortLaterRecord", RecordBytes(good) + "ZZ000009," + RecordBytes(Report(2)), 1, {good}},
        {"OversizedFirstRecord", RecordBytes(std::string(501, 'y')), 0, {}},
        {"OversizedLaterRecord", RecordBytes(good) + RecordBytes(std::string(600, 'y')), 1, {good}},
        {"LengthNotDecimal", "ZZ0x0020,abcdefghijkl\r\n", 0, {}},
        {"LengthOverflow", "ZZ999999," + good + "\r\n", 0, {}},
        // A tail shorter than announced keeps what came, less two bytes.
        {"TailShorterThanItsLength", "ZZ000100,0123456789AB\r\n", 1, {"0123456789AB"}},
        {"NulInsideText", RecordBytes(std::string("0123456789abc\0tail", 18)), 1, {"0123456789abc"}},
    };
}

INSTANTIATE_TEST_SUITE_P(Pelmora, Fetch, ::testing::Values(Fetcher::Status, Fetcher::Inbox),
                         [](const auto& info) { return info.param == Fetcher::Status ? "Status" : "Inbox"; });

INSTANTIATE_TEST_SUITE_P(Pelmora, FetchReply,
                         ::testing::Combine(::testing::Values(Fetcher::Status, Fetcher::Inbox),
                                            ::testing::ValuesIn(OddReplies())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Fetcher::Status ? "Status_" : "Inbox_")
                                    + std::get<1>(info.param).name;
                         });

// A gateway that stops sending without closing: every receive of the fetch
// is awaited for the reply wait at most, so the call returns.
struct StallCase {
    std::string name;
    std::string sent;  // what the gateway sends before it falls silent
    int result;
    std::vector<std::string> slots;
};

class FetchStall : public GatewayTest,
                   public ::testing::WithParamInterface<std::tuple<Fetcher, StallCase>> {};

TEST_P(FetchStall, ReturnsTheDocumentedResult)
{
    const auto& [fetcher, c] = GetParam();
    Connect();
    gateway.Script(fetcher == Fetcher::Status ? Exchange::Status : Exchange::Inbox,
                   c.sent.empty() ? Action::Silence() : Action::Given(c.sent));
    std::vector<char> records = GuardedBuffer(kRecordBuffer);
    EXPECT_EQ(fetcher == Fetcher::Status ? TelvaneGetStatus(handle, records.data())
                                         : TelvaneGetSms(handle, records.data()),
              c.result);
    for (std::size_t k = 0; k < c.slots.size(); ++k)
        EXPECT_EQ(Slot(records, k), c.slots[k]);
}

std::vector<StallCase> Stalls()
{
    const std::string first = RecordBytes(Report(1));
    const std::string second = RecordBytes(Report(2));
    return {
        // -3: no reply (or no record) within the wait.
        {"NeverAnswers", "", -3, {}},
        {"AfterTheFirstHead", first.substr(0, 9), -3, {}},
        // A tail cut short keeps what came less two bytes, as when the gateway closes.
        {"InsideTheFirstRecord", first.substr(0, 13), 0, {"re"}},
        {"AfterARecord", first, 1, {Report(1)}},
        {"AfterTheNextHead", first + second.substr(0, 9), 1, {Report(1)}},
        {"InsideALaterRecord", first + second.substr(0, 15), 2, {Report(1), "repo"}},
    };
}

INSTANTIATE_TEST_SUITE_P(Pelmora, FetchStall,
                         ::testing::Combine(::testing::Values(Fetcher::Status, Fetcher::Inbox),
                                            ::testing::ValuesIn(Stalls())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Fetcher::Status ? "Status_" : "Inbox_")
                                    + std::get<1>(info.param).name;
                         });

TEST_F(GatewayTest, RecordTailCutOffByTheGatewayEndsTheFetch)
{
    Connect();
    gateway.Script(Exchange::Status,
                   Action::Given(RecordBytes(Report(1)) + "ZZ000030,", sim::Action::Then::Close));
    std::vector<char> records = GuardedBuffer(kRecordBuffer);
    EXPECT_EQ(TelvaneGetStatus(handle, records.data()), 1);
    EXPECT_EQ(Slot(records, 0), Report(1));
    EXPECT_TRUE(UntouchedFrom(records, kSlot));
}

}  // namespace
