// A second workstation for the member tests: pays from a member's stored
// value on the databases named by MEMBER_MAIN_CONNECTION and
// MEMBER_MEMBER_CONNECTION.
//
//   LobbixMemberPayer <member number> <amount>
//
// It prints "ready" once connected and pays on the first line of input, so
// a test can start two at the same moment; then it prints the outcome:
// "done", "insufficient" or "failed <text>".

#include <members/MemberPostings.h>

#include <Tablor/ADODatabase.h>

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: LobbixMemberPayer <member> <amount>\n");
        return 2;
    }
    CADODatabase main;
    CADODatabase member;
    if (!main.Open(qEnvironmentVariable("MEMBER_MAIN_CONNECTION"))
        || !member.Open(qEnvironmentVariable("MEMBER_MEMBER_CONNECTION"))) {
        std::fprintf(stderr, "cannot connect\n");
        return 2;
    }
    members::CardPaymentInput input;
    input.key = members::NewPostingKey(QStringLiteral("memberpay"));
    input.memberNo = args[1];
    input.amount = args[2].toDouble();
    input.desk.account = 1;
    input.desk.operatorName = QStringLiteral("admin");
    input.desk.venueKind = 2;
    input.desk.now = QDateTime::currentDateTime();

    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);

    const members::MemberResult result = members::PayFromCard(main, member, input);
    switch (result.outcome) {
    case members::MemberOutcome::Done: std::printf("done\n"); break;
    case members::MemberOutcome::InsufficientBalance: std::printf("insufficient\n"); break;
    default: std::printf("failed %s\n", members::MemberOutcomeText(result).toUtf8().constData()); break;
    }
    std::fflush(stdout);
    return 0;
}
