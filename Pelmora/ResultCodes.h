#pragma once
// Result codes shared by the C functions and their Java twins.

#include "GatewayProtocol.h"

namespace pelmora {

// The connect result: the socket handle, or -1 to -9 by the failed step.
inline int ConnectResultCode(const ConnectResult& result)
{
    switch (result.outcome) {
    case Outcome::Ok:
        return result.socket;
    case Outcome::StartupFailed:
        return -1;
    case Outcome::ResolveFailed:
    case Outcome::ConnectFailed:
        return -2;
    case Outcome::NoGreeting:
        return -3;
    case Outcome::GreetingReadFailed:
        return -4;
    case Outcome::GreetingRejected:
        return -5;
    case Outcome::NotWritable:
        return -6;
    case Outcome::LoginSendFailed:
        return -7;
    case Outcome::LoginReplyReadFailed:
        return -8;
    default:
        return -9;
    }
}

// The failure codes of the account exchanges: base, base - 1, base - 2 and
// base - 3 for not writable, no reply, send or receive failed and not OK.
inline int AccountFailureCode(Outcome outcome, int base)
{
    switch (outcome) {
    case Outcome::NotWritable:
        return base;
    case Outcome::NoReply:
        return base - 1;
    case Outcome::SendOrReceiveFailed:
        return base - 2;
    default:
        return base - 3;
    }
}

}  // namespace pelmora
