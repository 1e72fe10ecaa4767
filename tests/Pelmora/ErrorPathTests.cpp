// Every operation on a broken session: the result for each failure and the
// caller's buffers left alone.

#include "GatewayFixture.h"

using namespace pelmoratest;
using sim::Exchange;

namespace {

// The order matters: Row::results is indexed by these values, so a new operation also needs an
// entry in each row, a larger array and a higher loop bound than 9.
enum class Operation { SendSingle, SendMult, SendSms, GetStatus, GetSms, Balance, Used, TopUp, Password };

std::string OperationName(Operation operation)
{
    switch (operation) {
    case Operation::SendSingle:
        return "SendSingleSms";
    case Operation::SendMult:
        return "SendMultSms";
    case Operation::SendSms:
        return "SendSms";
    case Operation::GetStatus:
        return "GetStatus";
    case Operation::GetSms:
        return "GetSms";
    case Operation::Balance:
        return "QueryBalance";
    case Operation::Used:
        return "QueryUsed";
    case Operation::TopUp:
        return "Reinforce";
    case Operation::Password:
        return "ChangePassword";
    }
    return "Unknown";
}

// Picks the gateway exchange to script for an operation. The three sends share one, as do the two
// queries, so a fault arranged for it hits whichever of them runs.
Exchange ExchangeOf(Operation operation)
{
    switch (operation) {
    case Operation::SendSingle:
    case Operation::SendMult:
    case Operation::SendSms:
        return Exchange::Send;
    case Operation::GetStatus:
        return Exchange::Status;
    case Operation::GetSms:
        return Exchange::Inbox;
    case Operation::Balance:
    case Operation::Used:
        return Exchange::Query;
    case Operation::TopUp:
        return Exchange::TopUp;
    case Operation::Password:
        return Exchange::ChangePassword;
    }
    return Exchange::Other;
}

// Runs the operation; buffer is the reply or record buffer where it has one.
int RunOperation(Operation operation, int handle, std::vector<char>& buffer)
{
    // A writable array, because TelvaneSendSms removes a trailing comma in the caller's own list.
    char numbers[] = "111,222,";
    switch (operation) {
    case Operation::SendSingle:
        return TelvaneSendSingleSms(handle, "111", "hi", buffer.data());
    case Operation::SendMult:
        return TelvaneSendMultSms(handle, "111,222", "hi", 2, buffer.data());
    case Operation::SendSms:
        return TelvaneSendSms(handle, numbers, "hi", buffer.data());
    case Operation::GetStatus:
        return TelvaneGetStatus(handle, buffer.data());
    case Operation::GetSms:
        return TelvaneGetSms(handle, buffer.data());
    case Operation::Balance:
        return TelvaneQueryBalance(handle);
    case Operation::Used:
        return TelvaneQueryUsed(handle);
    case Operation::TopUp:
        return TelvaneReinforce(handle, "card", "pin");
    case Operation::Password:
        return TelvaneChangePassword(handle, kAccount, kPassword, "newpass1");
    }
    // Matches no expected result in the table, so an operation missing from the switch fails its
    // cases.
    return 999;
}

struct ErrorPathCase {
    Fault fault;
    Operation operation;
    int expected;
};

void PrintTo(const ErrorPathCase& c, std::ostream* os)
{
    *os << FaultName(c.fault) << " " << OperationName(c.operation) << " " << c.expected;
}

class ErrorPath : public GatewayTest, public ::testing::WithParamInterface<ErrorPathCase> {};

TEST_P(ErrorPath, ReturnsTheFailureAndWritesNothing)
{
    const ErrorPathCase& c = GetParam();
    ConnectWithFault(c.fault, ExchangeOf(c.operation));
    // An ASSERT inside ConnectWithFault() leaves that helper but not this test, so the test has to
    // stop itself before it uses a session that was not set up as intended.
    if (HasFatalFailure())
        return;
    // Room for a full fetch plus 16 guard bytes that reveal a write past its end. Operations that
    // take no buffer pass the check below trivially.
    std::vector<char> buffer = GuardedBuffer(PELMORA_RECORD_SLOT * PELMORA_RECORD_SLOTS + 16);
    EXPECT_EQ(RunOperation(c.operation, handle, buffer), c.expected);
    EXPECT_TRUE(UntouchedFrom(buffer, 0));
}

// The results per operation, in the order of Operation.
struct Row {
    Fault fault;
    // Entry i belongs to the operation with value i: entry 5 of the NoReply row, -151, is what
    // TelvaneQueryBalance returns.
    int results[9];
};

// Flattens six rows of nine results into 54 cases. When the connection ends, the sends return 0,
// the same as for a rejected message, while the two fetches tell a failed receive (-4) from a
// failed send (-2).
std::vector<ErrorPathCase> ErrorPathCases()
{
    // send x3, status, inbox, balance, used, top-up, password change
    const Row rows[] = {
        {Fault::ClosedHandle, {-1, -1, -1, -1, -1, -150, -160, -170, -180}},
        {Fault::FullSendBuffer, {-1, -1, -1, -1, -1, -150, -160, -170, -180}},
        {Fault::NoReply, {-2, -2, -2, -3, -3, -151, -161, -171, -181}},
        // The connection ends instead of a reply: the receive fails.
        {Fault::GatewayCloses, {0, 0, 0, -4, -4, -152, -162, -172, -182}},
        {Fault::GatewayResets, {0, 0, 0, -4, -4, -152, -162, -172, -182}},
        // The connection was gone before: the send itself fails.
        {Fault::ResetBeforehand, {0, 0, 0, -2, -2, -152, -162, -172, -182}},
    };
    std::vector<ErrorPathCase> cases;
    for (const Row& row : rows) {
        for (int i = 0; i < 9; ++i)
            cases.push_back({row.fault, static_cast<Operation>(i), row.results[i]});
    }
    return cases;
}

// Test names must be unique within the suite. They are, because each fault has a single row and
// each operation a single entry in it.
INSTANTIATE_TEST_SUITE_P(Pelmora, ErrorPath, ::testing::ValuesIn(ErrorPathCases()), [](const auto& info) {
    return FaultName(info.param.fault) + "_" + OperationName(info.param.operation);
});

}  // namespace
