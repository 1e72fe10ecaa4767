// The three send functions: their frames, the text cut and the replies.

#include "GatewayFixture.h"

#include <cstring>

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

enum class Sender { Single, Mult, Sms };

struct SendFrameCase {
    std::string name;
    Sender sender;
    std::string numbers;
    std::string text;
    int count;  // for TelvaneSendMultSms
    std::string frame;
    std::string numbersAfter;  // the caller's list after the call
};

class SendFrame : public GatewayTest, public ::testing::WithParamInterface<SendFrameCase> {};

TEST_P(SendFrame, IsSentByteForByte)
{
    const SendFrameCase& c = GetParam();
    Connect();
    // A writable copy, ended by a NUL below, since TelvaneSendSms may shorten the list in place
    // while the parameter is const.
    std::vector<char> numbers(c.numbers.begin(), c.numbers.end());
    numbers.push_back('\0');
    char reply[PELMORA_REPLY_BUFFER] = {};
    int result = 0;
    switch (c.sender) {
    case Sender::Single:
        result = TelvaneSendSingleSms(handle, numbers.data(), c.text.c_str(), reply);
        break;
    case Sender::Mult:
        result = TelvaneSendMultSms(handle, numbers.data(), c.text.c_str(), c.count, reply);
        break;
    case Sender::Sms:
        result = TelvaneSendSms(handle, numbers.data(), c.text.c_str(), reply);
        break;
    }
    EXPECT_EQ(result, 1);
    // The gateway is fresh for each test and numbers accepted messages from 1, so the first one
    // gets this id.
    EXPECT_STREQ(reply, "1");
    EXPECT_EQ(Frames(), std::vector<std::string>{c.frame});
    EXPECT_EQ(std::string(numbers.data()), c.numbersAfter);
}

std::string Letters(int n)
{
    // The changing pattern shows which bytes were kept, where a run of one letter would show only
    // how many.
    std::string text;
    for (int i = 0; i < n; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

// The send frame for an already cut text.
std::string SendFrameOf(int command, int count, const std::string& text, const std::string& numbers)
{
    // The text length is in bytes, not characters: 69 GBK characters are announced as 138. The
    // text must be cut already, as nothing is shortened here.
    return FrameOf("ZZ", "," + std::to_string(command) + ",*,*,*," + std::to_string(count) + ","
                             + std::to_string(text.size()) + "," + text + "," + numbers);
}

// A double-byte character whose second byte is below 0x80 weighs 3.
const std::string kLowTrail = "\x81\x40";

// The cuts fit a weight counted per byte: 2 for a byte below 0x80, 1 for any other, taken while
// the sum is below 138. 69 letters reach 138, and so do 69 GBK characters. After kLowTrail (3), 67
// letters bring 137 and one more letter still fits, but a GBK character there hits the limit on
// its first byte and is left out. For TelvaneSendSms the count is the commas left plus one:
// "111,," becomes "111,", count 2, and a count above 1 selects command 13.
INSTANTIATE_TEST_SUITE_P(
    Pelmora, SendFrame,
    ::testing::Values(
        SendFrameCase{"SingleNumber", Sender::Single, "111", "hi", 0, "ZZ000028,11,*,*,*,1,2,hi,111", "111"},
        SendFrameCase{"MultTwoNumbers", Sender::Mult, "111,222", "hi", 2, "ZZ000032,13,*,*,*,2,2,hi,111,222",
                      "111,222"},
        SendFrameCase{"MultKeepsCallersCount", Sender::Mult, "111", "hi", 3, "ZZ000028,13,*,*,*,3,2,hi,111",
                      "111"},
        SendFrameCase{"MultOneNumberStaysCommand13", Sender::Mult, "111", "hi", 1,
                      "ZZ000028,13,*,*,*,1,2,hi,111", "111"},
        SendFrameCase{"SmsOneNumber", Sender::Sms, "111", "hi", 0, "ZZ000028,11,*,*,*,1,2,hi,111", "111"},
        SendFrameCase{"SmsList", Sender::Sms, "111,222,333", "hi", 0, "ZZ000036,13,*,*,*,3,2,hi,111,222,333",
                      "111,222,333"},
        SendFrameCase{"SmsTrailingCommaRemovedInPlace", Sender::Sms, "111,222,", "hi", 0,
                      "ZZ000032,13,*,*,*,2,2,hi,111,222", "111,222"},
        SendFrameCase{"SmsOnlyOneTrailingCommaRemoved", Sender::Sms, "111,,", "hi", 0,
                      "ZZ000029,13,*,*,*,2,2,hi,111,", "111,"},
        SendFrameCase{"SmsEmptyList", Sender::Sms, "", "hi", 0, "ZZ000025,11,*,*,*,1,2,hi,", ""},
        SendFrameCase{"SmsLoneComma", Sender::Sms, ",", "hi", 0, "ZZ000025,11,*,*,*,1,2,hi,", ""},
        SendFrameCase{"CommaInTextUnescaped", Sender::Single, "111", "a,b", 0, "ZZ000029,11,*,*,*,1,3,a,b,111",
                      "111"},
        SendFrameCase{"EmptyText", Sender::Single, "111", "", 0, "ZZ000026,11,*,*,*,1,0,,111", "111"},
        SendFrameCase{"AsciiCutTo69", Sender::Single, "111", Letters(200), 0,
                      SendFrameOf(11, 1, Letters(69), "111"), "111"},
        SendFrameCase{"Ascii69Whole", Sender::Single, "111", Letters(69), 0,
                      SendFrameOf(11, 1, Letters(69), "111"), "111"},
        SendFrameCase{"GbkCutTo69Characters", Sender::Single, "111", GbkCharacters(80), 0,
                      SendFrameOf(11, 1, GbkCharacters(69), "111"), "111"},
        SendFrameCase{"MixedCutAtWeight138", Sender::Single, "111", Letters(60) + GbkCharacters(20), 0,
                      SendFrameOf(11, 1, Letters(60) + GbkCharacters(9), "111"), "111"},
        SendFrameCase{"LowTrailCharacterWeighsThree", Sender::Single, "111", kLowTrail + Letters(100), 0,
                      SendFrameOf(11, 1, kLowTrail + Letters(68), "111"), "111"},
        // The limit falling on the first byte of a character leaves the
        // character out whole rather than sending half of it.
        SendFrameCase{"CutNeverSplitsACharacter", Sender::Single, "111", kLowTrail + Letters(67) + GbkCharacters(5),
                      0, SendFrameOf(11, 1, kLowTrail + Letters(67), "111"), "111"},
        SendFrameCase{"LongNumberList", Sender::Sms, std::string(5000, '1'), "hi", 0,
                      SendFrameOf(11, 1, "hi", std::string(5000, '1')), std::string(5000, '1')}),
    [](const auto& info) { return info.param.name; });

// A reply that starts with OK gives 1 and the id after the comma; other replies give 0 and the
// reply itself. Both lose their last two bytes whether or not these are CR LF, so "ER,5" without
// them leaves "ER".
struct SendReplyCase {
    std::string name;
    std::string reply;
    int result;
    std::string text;  // what the reply buffer holds afterwards
};

class SendReply : public GatewayTest, public ::testing::WithParamInterface<SendReplyCase> {};

TEST_P(SendReply, SetsResultAndReplyBuffer)
{
    const SendReplyCase& c = GetParam();
    Connect();
    gateway.Script(Exchange::Send, Action::Given(c.reply));
    std::vector<char> reply = GuardedBuffer(PELMORA_REPLY_BUFFER + 16);
    EXPECT_EQ(TelvaneSendSingleSms(handle, "111", "hi", reply.data()), c.result);
    // Keeps the indexing below in range and requires that the text and its NUL fit the buffer size
    // that callers provide.
    ASSERT_LT(c.text.size(), std::size_t{PELMORA_REPLY_BUFFER});
    EXPECT_EQ(std::string(reply.data(), c.text.size()), c.text);
    EXPECT_EQ(reply[c.text.size()], '\0');
    // Bytes after the NUL keep their old content, so the call does not clear the rest of the
    // buffer.
    EXPECT_TRUE(UntouchedFrom(reply, c.text.size() + 1));
}

// The longest reply that fits is 2 + 251 + 2 = 255 bytes. The oversized one has 405, of which 255
// are read; less 3 for "OK," and 2 at the end, 250 sevens remain. The literal with the NUL is
// split because "\034" would be a single octal escape, and its length of 10 is passed because the
// string would otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Pelmora, SendReply,
    ::testing::Values(SendReplyCase{"AcceptedGivesMessageId", "OK,123\r\n", 1, "123"},
                      SendReplyCase{"RejectedGivesReplyLessCrLf", "ER,5\r\n", 0, "ER,5"},
                      SendReplyCase{"RejectedWithoutCrLfLosesTwoBytes", "ER,5", 0, "ER"},
                      SendReplyCase{"AcceptedWithoutId", "OK\r\n", 1, ""},
                      SendReplyCase{"OneByteReply", "X", 0, ""},
                      SendReplyCase{"IdEndsAtNul", std::string("OK,12\0" "34\r\n", 10), 1, "12"},
                      SendReplyCase{"LongestReplyFits", "ER" + std::string(251, 'x') + "\r\n", 0,
                                    "ER" + std::string(251, 'x')},
                      // Only 255 bytes are read: the id is what follows "OK," less two bytes.
                      SendReplyCase{"OversizedReplyIsCut", "OK," + std::string(400, '7') + "\r\n", 1,
                                    std::string(250, '7')}),
    [](const auto& info) { return info.param.name; });

// Of the 405 bytes sent, 255 are read and 150 stay in the socket. Left there, they would be taken
// for the second reply and, not starting with OK, make that send look rejected. The second message
// gets id 1 because the scripted first reply used up none.
TEST_F(GatewayTest, RestOfAnOversizedReplyIsDrainedBeforeTheNextSend)
{
    Connect();
    gateway.Script(Exchange::Send, Action::Given("OK," + std::string(400, '7') + "\r\n"));
    char reply[PELMORA_REPLY_BUFFER] = {};
    ASSERT_EQ(TelvaneSendSingleSms(handle, "111", "first", reply), 1);
    EXPECT_EQ(TelvaneSendSingleSms(handle, "111", "second", reply), 1);
    EXPECT_STREQ(reply, "1");
}

TEST_F(GatewayTest, LateReplyIsDrainedBeforeTheNextSend)
{
    Connect();
    // Answered after the client gave up waiting (400 ms in the tests).
    gateway.Script(Exchange::Send, Action::Delayed(700));
    std::vector<char> reply = GuardedBuffer(PELMORA_REPLY_BUFFER);
    ASSERT_EQ(TelvaneSendSingleSms(handle, "111", "first", reply.data()), -2);
    EXPECT_TRUE(UntouchedFrom(reply, 0));
    // Makes sure the late reply has arrived before the next send. Otherwise there might be nothing
    // to drain yet, and it could still turn up as the answer to the second message.
    ASSERT_TRUE(WaitForPending(handle));
    EXPECT_EQ(TelvaneSendSingleSms(handle, "111", "second", reply.data()), 1);
    // The late reply carried id 1, so 2 shows that this answer belongs to the second message.
    EXPECT_STREQ(reply.data(), "2");
}

TEST_F(GatewayTest, GatewayRecordsWhatItAccepted)
{
    Connect();
    char numbers[] = "13900000001,13900000002,";
    char reply[PELMORA_REPLY_BUFFER] = {};
    ASSERT_EQ(TelvaneSendSms(handle, numbers, "a,b \xC4\xE3", reply), 1);
    auto sent = gateway.SentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, 13);
    EXPECT_EQ(sent[0].count, 2);
    // The text holds a comma of its own. Its length in the frame, 4 ASCII bytes plus 2 for the GBK
    // character, tells where it ends and the numbers begin.
    EXPECT_EQ(sent[0].text, "a,b \xC4\xE3");
    EXPECT_EQ(sent[0].numbers, "13900000001,13900000002");
    EXPECT_EQ(sent[0].id, reply);
}

}  // namespace

namespace {

// The length field holds six digits: a frame of 999999 bytes is the longest.
TEST_F(GatewayTest, FrameBeyondTheLengthFieldIsNotSent)
{
    Connect();
    // A single send of "hi" takes 25 bytes besides the number: the frame for 111 is 28 long, less
    // 3. The total here is therefore exactly 999999.
    std::string longest(999999 - 25, '1');
    char reply[PELMORA_REPLY_BUFFER] = {};
    ASSERT_EQ(TelvaneSendSingleSms(handle, longest.c_str(), "hi", reply), 1);
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_EQ(Frames()[0].size(), 999999u);
    EXPECT_EQ(Frames()[0].substr(0, 8), "ZZ999999");

    // One byte more makes 1000000, which needs seven digits. The call then returns 0 like a
    // rejected send, but leaves the reply buffer as it was.
    std::string tooLong = longest + "1";
    std::vector<char> buffer = GuardedBuffer(PELMORA_REPLY_BUFFER);
    EXPECT_EQ(TelvaneSendSingleSms(handle, tooLong.c_str(), "hi", buffer.data()), 0);
    EXPECT_TRUE(UntouchedFrom(buffer, 0));
    // This function takes a writable list, hence data() on a non-const string. With no trailing
    // comma there is nothing to remove, so the length stays one too many.
    EXPECT_EQ(TelvaneSendSms(handle, tooLong.data(), "hi", buffer.data()), 0);
    EXPECT_EQ(Frames().size(), 1u) << "nothing more was sent";
    EXPECT_EQ(TelvaneSendSingleSms(handle, "111", "hi", reply), 1) << "the session still works";
}

}  // namespace
