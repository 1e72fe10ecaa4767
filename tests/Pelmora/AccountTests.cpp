// Balance, amount used, top-up and password change.

#include "GatewayFixture.h"

#include <climits>

using namespace pelmoratest;
using sim::Action;
using sim::Exchange;

namespace {

// Parameters show as their case name in test listings.
template <typename Case>
    requires requires(const Case& c) { c.name; }
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of the case
// structs. The constraint keeps it away from types without a name member.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

TEST_F(GatewayTest, BalanceAndUsedEachAskTheGatewayOnce)
{
    gateway.SetBalance(1500, 320);
    Connect();
    EXPECT_EQ(TelvaneQueryBalance(handle), 1500);
    EXPECT_EQ(TelvaneQueryUsed(handle), 320);
    // The digits after the two letters give the length of the whole frame, here 8. Two equal
    // frames show that the second call asks again and does not reuse the first reply.
    EXPECT_EQ(Frames(), (std::vector<std::string>{"UR000008", "UR000008"}));
}

// One raw reply and what each of the two calls must make of it: balance comes from field 1, used
// from field 2.
struct QueryCase {
    std::string name;
    std::string reply;
    int balance;
    int used;
};

class QueryReply : public GatewayTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(QueryReply, ParsesFieldsOneAndTwo)
{
    const QueryCase& c = GetParam();
    Connect();
    // Scripted twice because each of the two calls below uses up one exchange.
    gateway.Script(Exchange::Query, Action::Given(c.reply));
    gateway.Script(Exchange::Query, Action::Given(c.reply));
    EXPECT_EQ(TelvaneQueryBalance(handle), c.balance);
    EXPECT_EQ(TelvaneQueryUsed(handle), c.used);
}

// Refused replies give -153 for the balance and -163 for the amount used, and a genuine value can
// equal either. Text that is no number gives 0, and values beyond int stop at its limits. In
// NoEarlyComma the first 15 bytes end at "12345", the following "6" is passed over as if it were
// the comma, and field 2 starts at "789".
INSTANTIATE_TEST_SUITE_P(
    Pelmora, QueryReply,
    ::testing::Values(QueryCase{"Plain", "1500,320,OK", 1500, 320},
                      // The reply must end in "OK": a CR LF after it fails.
                      QueryCase{"CrLfAfterOk", "1500,320,OK\r\n", -153, -163},
                      QueryCase{"Refused", "ER,1\r\n", -153, -163},
                      QueryCase{"JustOk", "OK", 0, 0},
                      QueryCase{"BlanksAndSigns", " -25,+7,OK", -25, 7},
                      QueryCase{"NotNumbers", "abc,def,OK", 0, 0},
                      QueryCase{"NegativeLikeAFailureCode", "-153,-163,OK", -153, -163},
                      // No comma among the first 15 bytes: field 2 is read after byte 15.
                      QueryCase{"NoEarlyComma", "1234567890123456789,5,OK", INT_MAX, 789},
                      QueryCase{"HugeValuesHeld", "99999999999,-99999999999,OK", INT_MAX, INT_MIN},
                      QueryCase{"LongestReply", std::string(58, '9') + ",1,OK", INT_MAX, INT_MAX}),
    [](const auto& info) { return info.param.name; });

TEST_F(GatewayTest, TopUpFrameAndValue)
{
    gateway.SetTopUpValue(88);
    Connect();
    EXPECT_EQ(TelvaneReinforce(handle, "card123", "pin456"), 88);
    EXPECT_EQ(Frames(), std::vector<std::string>{"UC000023,card123,pin456"});
    // Empty texts are still framed and sent, as the 10-byte frame below shows; the refusal is the
    // gateway's answer. Frames() keeps the earlier frame too, hence back().
    EXPECT_EQ(TelvaneReinforce(handle, "", ""), -173) << "the gateway refuses empty texts";
    EXPECT_EQ(Frames().back(), "UC000010,,");
}

struct TopUpCase {
    std::string name;
    std::string reply;
    int result;
};

class TopUpReply : public GatewayTest, public ::testing::WithParamInterface<TopUpCase> {};

// Byte nine counts from zero: in "UC000020,88,OK" the header takes bytes 0 to 7, the comma byte 8,
// and the value starts at byte 9.
TEST_P(TopUpReply, GivesTheValueFromByteNine)
{
    const TopUpCase& c = GetParam();
    Connect();
    gateway.Script(Exchange::TopUp, Action::Given(c.reply));
    EXPECT_EQ(TelvaneReinforce(handle, "a", "b"), c.result);
}

// "UC0000,OK" is exactly nine bytes, so nothing is left to read and the result is 0, while the
// shorter "OK" counts as a failure. Of twelve digits the first eleven are read, 12345678901, which
// still exceeds int and gives INT_MAX; "-1234567890" is eleven bytes and fits. The length in the
// header isn't held against the reply: "UC000020,88,OK" has 14 bytes.
INSTANTIATE_TEST_SUITE_P(
    Pelmora, TopUpReply,
    ::testing::Values(TopUpCase{"Value", "UC000020,88,OK", 88},
                      TopUpCase{"ValueWithoutComma", "UC000017,42OK", 42},
                      TopUpCase{"NineBytesGiveZero", "UC0000,OK", 0},
                      TopUpCase{"JustOkIsNotEnough", "OK", -173},
                      TopUpCase{"CrLfAfterOk", "UC000020,88,OK\r\n", -173},
                      TopUpCase{"Refused", "ER,4\r\n", -173},
                      // At most 11 bytes of the value are read.
                      TopUpCase{"ValueOfTwelveDigits", "UC000030,123456789012,OK", INT_MAX},
                      TopUpCase{"ElevenBytesOfValue", "UC000030,-1234567890,OK", -1234567890}),
    [](const auto& info) { return info.param.name; });

struct PasswordCase {
    std::string name;
    std::string account;
    std::string oldPassword;
    std::string newPassword;
    std::string frame;
};

class PasswordFrame : public GatewayTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordFrame, FillsShortPasswordsWithZeros)
{
    const PasswordCase& c = GetParam();
    Connect();
    // Here a reply with CR LF after "OK" counts as success, unlike for the queries and the top-up.
    gateway.Script(Exchange::ChangePassword, Action::Given("OK\r\n"));
    EXPECT_EQ(TelvaneChangePassword(handle, c.account.c_str(), c.oldPassword.c_str(), c.newPassword.c_str()), 1);
    EXPECT_EQ(Frames(), std::vector<std::string>{c.frame});
}

// Passwords under six bytes are filled on the right with the character 0, so "ab" becomes "ab0000"
// and an empty one "000000". Longer ones and the account go out as given. The frame length counts
// the filled text: 8 + 5 + 7 + 9 = 29 in the first case.
INSTANTIATE_TEST_SUITE_P(
    Pelmora, PasswordFrame,
    ::testing::Values(PasswordCase{"OldShortNewLong", "acct", "ab", "newpass1", "UM000029,acct,ab0000,newpass1"},
                      PasswordCase{"BothShort", "acct", "abc", "x", "UM000027,acct,abc000,x00000"},
                      PasswordCase{"SixBytesUnchanged", "acct", "123456", "654321", "UM000027,acct,123456,654321"},
                      PasswordCase{"EmptyPasswordsAndShortAccount", "a", "", "", "UM000024,a,000000,000000"}),
    [](const auto& info) { return info.param.name; });

// Nothing is scripted here, so the simulated gateway checks the old password itself. The refused
// second change must leave the first new password in place.
TEST_F(GatewayTest, PasswordChangeTakesEffectAtTheGateway)
{
    Connect();
    EXPECT_EQ(TelvaneChangePassword(handle, kAccount, kPassword, "newpass1"), 1);
    EXPECT_EQ(gateway.Password(), "newpass1");
    EXPECT_EQ(TelvaneChangePassword(handle, kAccount, kPassword, "other12"), -183) << "old password is stale";
    EXPECT_EQ(gateway.Password(), "newpass1");
}

TEST_F(GatewayTest, ShortPasswordIsStoredFilled)
{
    Connect();
    EXPECT_EQ(TelvaneChangePassword(handle, kAccount, kPassword, "abc"), 1);
    // The filled form is what the gateway keeps, so "abc" and "abc000" end up as the same
    // password.
    EXPECT_EQ(gateway.Password(), "abc000");
}

}  // namespace
