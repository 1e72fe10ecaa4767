// A second workstation for the checkout tests: loads an open bill from the
// databases named by CHECKOUT_MAIN_CONNECTION and CHECKOUT_MEMBER_CONNECTION
// and settles it, paid in cash to the due, or from a member's stored value
// when a member number is given.
//
//   LobbixCheckoutSettler <bill number> <venue kind> <"yyyy-MM-dd HH:mm:ss"> [member]
//
// It prints "ready" once it has loaded the bill and settles on the first
// line of input, so a test can start two at the same moment; then it
// prints the outcome: "settled", "not-open", "new-lines" or "failed <text>".
//
// CHECKOUT_KIND "free" or "void" makes the bill free or void instead of
// paid. CHECKOUT_HOLD "before-commit:<k>" or "after-commit:<k>" stops it
// just before, or just after, the k-th commit of the settlement (on either
// database): it prints "held" and waits there for the test to kill it.

#include <tags/BillItem.h>
#include <tags/CheckoutBill.h>
#include <tags/CheckoutSettlement.h>
#include <tags/CheckoutTotals.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/StatementObserver.h>

#include <platform/DateTime.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

[[noreturn]] void Hold()
{
    std::printf("held\n");
    std::fflush(stdout);
    std::string never;
    while (std::getline(std::cin, never)) {
    }
    // Input closed without the kill: end without a decision.
    std::_Exit(3);
}

// Stops the process at the commit CHECKOUT_HOLD names.
void HoldWhereAsked()
{
    const QStringList hold = qEnvironmentVariable("CHECKOUT_HOLD").split(QLatin1Char(':'));
    if (hold.size() != 2)
        return;
    const bool before = hold[0] == QLatin1String("before-commit");
    const int commit = hold[1].toInt();
    // The observer is copied for each statement: its count lives outside it.
    static int commits = 0;
    static bool after = false;
    tablor::SetStatementObserver([before, commit](const QString& sql, const QVariantList&) {
        if (after)
            Hold();
        if (!sql.trimmed().startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive))
            return;
        if (++commits != commit)
            return;
        if (before)
            Hold();
        after = true;
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 4 && args.size() != 5) {
        std::fprintf(stderr, "usage: LobbixCheckoutSettler <bill> <venue kind> <moment> [member]\n");
        return 2;
    }
    const QString billNo = args[1];
    const int venueKind = args[2].toInt();
    const QDateTime now = platform::ParseDateTime(args[3]);

    CADODatabase main;
    CADODatabase member;
    if (!main.Open(qEnvironmentVariable("CHECKOUT_MAIN_CONNECTION"))
        || !member.Open(qEnvironmentVariable("CHECKOUT_MEMBER_CONNECTION"))) {
        std::fprintf(stderr, "cannot connect\n");
        return 2;
    }

    CheckoutLoadSettings settings;
    settings.venueKind = venueKind;
    CheckoutBill bill;
    checkout::LoadBill(main, billNo, now, settings, bill);

    const QString kind = qEnvironmentVariable("CHECKOUT_KIND");
    CheckoutSettlementInput input;
    input.billNo = billNo;
    input.kind = kind == QLatin1String("free")   ? CheckoutFree
                 : kind == QLatin1String("void") ? CheckoutVoid
                                                 : CheckoutSettle;
    input.discountRate = bill.discountRate;
    input.lineStamp = bill.lineStamp;
    input.venueKind = venueKind;
    input.account = 1;
    input.now = now;
    std::vector<const CBillItem*> lines;
    for (const CheckoutLine& line : bill.lines) {
        lines.push_back(line.item.get());
        input.lines.push_back({line.item.get(), CheckoutTotals::EffectiveFactor(*line.item, bill.discountRate, 0)});
    }
    CheckoutTotalsInput totals;
    totals.discountRate = bill.discountRate;
    totals.minimumCharge = bill.minChargeSum;
    input.toSettle = CheckoutTotals::Compute(lines, totals).toSettle;
    input.paid = bill.paid;
    // A free or void bill takes no payment.
    if (input.kind != CheckoutSettle) {
    } else if (args.size() == 5) {
        input.memberNo = args[4];
        input.storedValue = input.toSettle - input.paid;
    } else {
        input.cash = input.toSettle - input.paid;
    }

    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);

    HoldWhereAsked();
    const SettlementResult result = checkout::SettleBill(main, &member, input);
    switch (result.outcome) {
    case SettlementOutcome::Settled: std::printf("settled\n"); break;
    case SettlementOutcome::NotOpen: std::printf("not-open\n"); break;
    case SettlementOutcome::NewLines: std::printf("new-lines\n"); break;
    default: std::printf("failed %s\n", result.message.toUtf8().constData()); break;
    }
    std::fflush(stdout);
    return 0;
}
