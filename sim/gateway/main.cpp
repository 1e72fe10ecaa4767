// sim-gateway: the simulated SMS gateway as a program.
//
//   sim-gateway [--port N] [--account A] [--password P] [--balance N] [--used N]
//               [--quit-at-eof 1]
//
// Listens on 127.0.0.1 (port 0: a free one) and prints "PORT <n>". Then it
// takes commands on standard input, one per line, and answers each with "OK"
// or "ERR <why>"; texts use the escapes \\ \r \n \xNN:
//
//   account <account> <password>    balance <balance> <used>
//   status <text>                   queue a status report
//   inbox <text>                    queue an incoming message
//   script <exchange> <action>      exchange: greeting login send status inbox
//                                   query topup password; action: normal,
//                                   silence, close, reset, stall, delay <ms>,
//                                   reply <text>, reply-close <text>,
//                                   reply-reset <text>
//   push <text>                     send to every open connection now
//   frames                          "FRAME <text>" per frame received, then "END"
//   clear                           forget the frames received
//   quit
//
// At the end of its input it goes on serving until it is interrupted, or
// quits with --quit-at-eof 1 (so a test's gateway never outlives the test).

#include "SimGateway.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace {

std::optional<sim::Exchange> ExchangeNamed(const std::string& name)
{
    static const std::map<std::string, sim::Exchange> names = {
        {"greeting", sim::Exchange::Greeting}, {"login", sim::Exchange::Login},
        {"send", sim::Exchange::Send},         {"status", sim::Exchange::Status},
        {"inbox", sim::Exchange::Inbox},       {"query", sim::Exchange::Query},
        {"topup", sim::Exchange::TopUp},       {"password", sim::Exchange::ChangePassword},
    };
    auto found = names.find(name);
    if (found == names.end())
        return std::nullopt;
    return found->second;
}

// Splits "word rest of line" into the word and the rest.
std::pair<std::string, std::string> FirstWord(const std::string& line)
{
    std::size_t space = line.find(' ');
    if (space == std::string::npos)
        return {line, {}};
    return {line.substr(0, space), line.substr(space + 1)};
}

std::optional<sim::Action> ActionNamed(const std::string& text)
{
    auto [name, rest] = FirstWord(text);
    if (name == "normal")
        return sim::Action::Normal();
    if (name == "silence")
        return sim::Action::Silence();
    if (name == "close")
        return sim::Action::Close();
    if (name == "reset")
        return sim::Action::Reset();
    if (name == "stall")
        return sim::Action::Stall();
    if (name == "delay")
        return sim::Action::Delayed(std::atoi(rest.c_str()));
    if (name == "reply")
        return sim::Action::Given(sim::UnescapeBytes(rest));
    if (name == "reply-close")
        return sim::Action::Given(sim::UnescapeBytes(rest), sim::Action::Then::Close);
    if (name == "reply-reset")
        return sim::Action::Given(sim::UnescapeBytes(rest), sim::Action::Then::Reset);
    return std::nullopt;
}

void PrintUsage()
{
    std::cerr << "usage: sim-gateway [--port N] [--account A] [--password P] [--balance N] [--used N]"
                 " [--quit-at-eof 1]\n";
}

// Runs one command line; false for "quit".
bool RunCommand(sim::SimGateway& gateway, const std::string& line)
{
    auto [command, rest] = FirstWord(line);
    if (command == "quit")
        return false;
    if (command == "account") {
        auto [account, password] = FirstWord(rest);
        gateway.SetAccount(account, password);
    } else if (command == "balance") {
        auto [balance, used] = FirstWord(rest);
        gateway.SetBalance(std::atoi(balance.c_str()), std::atoi(used.c_str()));
    } else if (command == "status") {
        gateway.QueueStatusReport(sim::UnescapeBytes(rest));
    } else if (command == "inbox") {
        gateway.QueueIncomingSms(sim::UnescapeBytes(rest));
    } else if (command == "script") {
        auto [name, actionText] = FirstWord(rest);
        auto exchange = ExchangeNamed(name);
        auto action = ActionNamed(actionText);
        if (!exchange || !action) {
            std::cout << "ERR unknown exchange or action" << std::endl;
            return true;
        }
        gateway.Script(*exchange, *action);
    } else if (command == "push") {
        gateway.Push(sim::UnescapeBytes(rest));
    } else if (command == "frames") {
        for (const auto& frame : gateway.Frames())
            std::cout << "FRAME " << sim::EscapeBytes(frame) << '\n';
        std::cout << "END" << std::endl;
        return true;
    } else if (command == "clear") {
        gateway.ClearFrames();
    } else {
        std::cout << "ERR unknown command" << std::endl;
        return true;
    }
    std::cout << "OK" << std::endl;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int port = 0;
    std::string account = "test";
    std::string password = "secret";
    int balance = 1000;
    int used = 0;
    bool quitAtEof = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        std::string value = argv[i + 1];
        if (option == "--port")
            port = std::atoi(value.c_str());
        else if (option == "--account")
            account = value;
        else if (option == "--password")
            password = value;
        else if (option == "--balance")
            balance = std::atoi(value.c_str());
        else if (option == "--used")
            used = std::atoi(value.c_str());
        else if (option == "--quit-at-eof")
            quitAtEof = value == "1";
        else {
            PrintUsage();
            return 2;
        }
    }
    if (argc % 2 == 0) {
        PrintUsage();
        return 2;
    }

    // Interrupts are taken by sigwait below, never by the serving threads.
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);

    sim::SimGateway gateway;
    gateway.SetAccount(account, password);
    gateway.SetBalance(balance, used);
    if (port < 0 || port > 65535 || !gateway.Start(static_cast<std::uint16_t>(port))) {
        std::cerr << "sim-gateway: cannot listen on 127.0.0.1:" << port << '\n';
        return 1;
    }
    std::cout << "PORT " << gateway.Port() << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (!RunCommand(gateway, line)) {
            gateway.Stop();
            return 0;
        }
    }
    if (quitAtEof) {
        gateway.Stop();
        return 0;
    }
    int signal = 0;
    sigwait(&interrupts, &signal);
    gateway.Stop();
    return 0;
}
