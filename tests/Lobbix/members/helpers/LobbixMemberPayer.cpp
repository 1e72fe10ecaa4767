// A second workstation for the member tests: pays from a member's stored
// value on the databases named by MEMBER_MAIN_CONNECTION and
// MEMBER_MEMBER_CONNECTION.
//
//   LobbixMemberPayer <member number> <amount>
//   LobbixMemberPayer <member number> <amount> stop-between-commits
//   LobbixMemberPayer <member number> <amount> card <card code>
//
// It prints "ready" once connected and pays on the first line of input, so
// a test can start two at the same moment; then it prints the outcome:
// "done", "insufficient" or "failed <text>".
//
// With "stop-between-commits" it recharges the amount through the shared
// two-database posting instead and, once the member's side has committed,
// prints "between" and waits there for the test to kill it.
//
// With "card" it pays with the member's IC card in the (simulated) reader,
// which is rewritten before the deciding commit; the simulated reader's
// SUITE_SIM_HOLD can stop it right after that write.

#include <members/MemberPostings.h>

#include <devices/Ic4442Card.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/TwoDatabasePosting.h>

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    const bool withCard = args.size() == 5 && args[3] == QLatin1String("card");
    if (args.size() != 3 && !withCard && !(args.size() == 4 && args[3] == QLatin1String("stop-between-commits"))) {
        std::fprintf(stderr, "usage: LobbixMemberPayer <member> <amount> [stop-between-commits | card <code>]\n");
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
    CIc4442Card card;
    if (withCard) {
        card.Open();
        input.ic = {&card, args[4].toInt()};
    }

    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);

    if (args.size() == 4 && !withCard) {
        TwoDatabasePostingSteps steps;
        steps.key = members::NewPostingKey(QStringLiteral("recharge"));
        steps.movement = {input.memberNo, input.amount, 0.0, 0.0};
        steps.afterMemberCommit = [] {
            std::printf("between\n");
            std::fflush(stdout);
            std::string never;
            while (std::getline(std::cin, never)) {
            }
            // Input closed without the kill: end without a decision.
            std::_Exit(3);
        };
        steps.writeMain = [&](CADODatabase& db) {
            tablor::Execute(db, QStringLiteral("insert into tbl_jz_skjl (strczlx, ffkje, fxj) values (?, ?, ?)"),
                            {QStringLiteral("会员卡冲值"), input.amount, input.amount});
        };
        TwoDatabasePosting(main, member).Post(steps);
        return 0;
    }

    const members::MemberResult result = members::PayFromCard(main, member, input);
    switch (result.outcome) {
    case members::MemberOutcome::Done: std::printf("done\n"); break;
    case members::MemberOutcome::InsufficientBalance: std::printf("insufficient\n"); break;
    default: std::printf("failed %s\n", members::MemberOutcomeText(result).toUtf8().constData()); break;
    }
    std::fflush(stdout);
    return 0;
}
