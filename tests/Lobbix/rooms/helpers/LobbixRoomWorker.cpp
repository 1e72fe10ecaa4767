// A second workstation for the guest-room concurrency tests, on the
// databases named by ROOMS_MAIN_CONNECTION and ROOMS_MEMBER_CONNECTION:
//
//   LobbixRoomWorker audit <"yyyy-MM-dd HH:mm:ss">
//   LobbixRoomWorker audithalt <"yyyy-MM-dd HH:mm:ss"> <rooms>
//   LobbixRoomWorker checkin <room> <bill> <"yyyy-MM-dd HH:mm:ss">
//   LobbixRoomWorker checkout <bill> <"yyyy-MM-dd HH:mm:ss">
//   LobbixRoomWorker consume <room> <"yyyy-MM-dd HH:mm:ss">
//   LobbixRoomWorker transfer <from room> <to room> <"yyyy-MM-dd HH:mm:ss">
//   LobbixRoomWorker merge <surviving room> <absorbed room> <"yyyy-MM-dd HH:mm:ss">
//   LobbixRoomWorker deposit <bill> <"yyyy-MM-dd HH:mm:ss">
//
// It prints "ready" once connected and works on the first line of input,
// so a test can start two at the same moment; then it prints the outcome:
// "posted <n>" (audit), "saved", "unavailable" (check-in), "settled",
// "halted" (audithalt: the audit has audited <rooms> rooms, and the
// worker waits there, mid-audit, to be killed),
// "newlines", "notopen" (checkout of a bill with nothing to pay), "done"
// or "refused" (the writers of a bill: a line of 38.00, the first line of
// the from room's bill moved, the merge, a cash deposit of 100.00) or
// "failed <text>".

#include <billedits/BillEdits.h>
#include <consumption/ConsumptionPosting.h>
#include <rooms/NightAudit.h>
#include <rooms/RoomDepositPosting.h>
#include <rooms/RoomCheckInPosting.h>
#include <rooms/RoomCheckoutSettlement.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/DateTime.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    const bool halt = args.size() == 4 && args[1] == QLatin1String("audithalt");
    const bool audit = (args.size() == 3 && args[1] == QLatin1String("audit")) || halt;
    const bool checkIn = args.size() == 5 && args[1] == QLatin1String("checkin");
    const bool checkOut = args.size() == 4 && args[1] == QLatin1String("checkout");
    const bool consume = args.size() == 4 && args[1] == QLatin1String("consume");
    const bool transfer = args.size() == 5 && args[1] == QLatin1String("transfer");
    const bool merge = args.size() == 5 && args[1] == QLatin1String("merge");
    const bool deposit = args.size() == 4 && args[1] == QLatin1String("deposit");
    if (!audit && !checkIn && !checkOut && !consume && !transfer && !merge && !deposit) {
        std::fprintf(stderr, "usage: LobbixRoomWorker audit <moment> | audithalt <moment> <rooms> | "
                             "checkin <room> <bill> <moment> | "
                             "checkout <bill> <moment> | consume <room> <moment> | transfer <from> <to> <moment> | "
                             "merge <room> <room> <moment> | deposit <bill> <moment>\n");
        return 2;
    }
    const QDateTime now = platform::ParseDateTime(halt ? args[2] : args.last());
    CADODatabase main;
    CADODatabase member;
    if (!main.Open(qEnvironmentVariable("ROOMS_MAIN_CONNECTION"))
        || !member.Open(qEnvironmentVariable("ROOMS_MEMBER_CONNECTION"))) {
        std::fprintf(stderr, "cannot connect\n");
        return 2;
    }

    RoomCheckInInput input;
    if (checkIn) {
        CRoomRegItem room;
        room.m_strRoomNo = args[2];
        const std::unique_ptr<CADORecordset> rs(main.Query(
            QStringLiteral("select nbhIndex from tbl_base_bhsz where strbhname=? and nxtlbIndex=1"), {room.m_strRoomNo}));
        room.m_nRoomIndex = rs && !rs->IsEOF() ? rs->FieldInt(0) : 0;
        room.m_fPrice = 238.0;
        room.m_nRateMode = 2;
        room.m_dtStart = now;
        room.m_dtEnd = now.addDays(1);
        input.rooms = {room};
        input.billNo = args[3];
        input.venueKind = 1;
        input.total = 238.0;
        input.cash = 100.0;
        input.account = 1;
        input.now = now;
    }

    int transferredLine = 0;
    if (transfer) {
        const std::unique_ptr<CADORecordset> rs(main.Query(
            QStringLiteral("select min(nxfjlsy) from tbl_jz_bkxfb where strbhname=? and nxtlbIndex=1"), {args[2]}));
        transferredLine = rs && !rs->IsEOF() ? rs->FieldInt(0) : 0;
    }
    const PostingContext context{1, 1, QStringLiteral("admin"), now};
    const auto done = [](bool written) {
        std::cout << (written ? "done" : "refused") << std::endl;
        return 0;
    };

    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);

    if (consume) {
        COrderItem line;
        line.m_strName = QStringLiteral("啤酒");
        line.m_fPrice = 38.0;
        line.m_fQuantity = 1.0;
        consumption::OrderInput order;
        order.number = args[2];
        order.lines = {&line};
        order.mayEditPrinted = true;
        order.context = context;
        const ConsumptionResult result = consumption::PostOrder(main, order);
        if (result.outcome == ConsumptionOutcome::Failed) {
            std::cout << "failed " << result.message.toStdString() << std::endl;
            return 0;
        }
        return done(result.outcome == ConsumptionOutcome::Posted);
    }
    if (transfer) {
        consumption::LineInput line;
        line.number = args[2];
        line.lineId = transferredLine;
        line.mayEditPrinted = true;
        line.context = context;
        const ConsumptionResult result = consumption::TransferLine(main, line, args[3]);
        if (result.outcome == ConsumptionOutcome::Failed) {
            std::cout << "failed " << result.message.toStdString() << std::endl;
            return 0;
        }
        return done(result.outcome == ConsumptionOutcome::Posted);
    }
    if (merge) {
        const BillEditResult result = billedits::Merge(main, {args[2], args[3], 1, 1, now});
        if (result.outcome == BillEditOutcome::Failed) {
            std::cout << "failed " << result.message.toStdString() << std::endl;
            return 0;
        }
        return done(result.outcome == BillEditOutcome::Done);
    }
    if (deposit) {
        RoomDepositInput input;
        input.billNo = args[2];
        input.postingKey = roomdeposit::NewPostingKey(input.billNo);
        input.cash = 100.0;
        input.venueKind = 1;
        input.account = 1;
        input.now = now;
        const RoomDepositResult result = roomdeposit::PostDeposit(main, &member, input);
        if (result.outcome == RoomDepositOutcome::Failed) {
            std::cout << "failed " << result.message.toStdString() << std::endl;
            return 0;
        }
        return done(result.outcome == RoomDepositOutcome::Saved);
    }

    if (audit) {
        NightAuditInput auditInput;
        auditInput.venueKind = 1;
        auditInput.dayTimes = roomstay::ReadDayTimes(QStringLiteral("09:00:00"), QStringLiteral("12:00:00"));
        auditInput.account = 1;
        auditInput.now = [now] { return now; };
        if (halt)
            auditInput.progress = [haltAt = args[3].toInt()](int done, int) {
                if (done < haltAt)
                    return;
                std::cout << "halted" << std::endl;
                for (;;)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
            };
        const NightAuditResult result = nightaudit::PostRoomRent(main, auditInput);
        if (!result.failure.isEmpty()) {
            std::cout << "failed " << result.failure.toStdString() << std::endl;
            return 0;
        }
        double posted = 0;
        for (const NightAuditRow& row : result.rows)
            posted += row.posted;
        std::cout << "posted " << int(posted) << std::endl;
        return 0;
    }
    if (checkOut) {
        // The bill as loaded before anything was posted to it: no lines,
        // nothing to pay.
        RoomCheckoutInput checkout;
        checkout.billNo = args[2];
        checkout.venueKind = 1;
        checkout.account = 1;
        checkout.now = now;
        const RoomCheckoutResult result = roomcheckout::SettleBill(main, &member, checkout);
        switch (result.outcome) {
        case RoomCheckoutOutcome::Settled: std::cout << "settled" << std::endl; break;
        case RoomCheckoutOutcome::NewLines: std::cout << "newlines" << std::endl; break;
        case RoomCheckoutOutcome::NotOpen: std::cout << "notopen" << std::endl; break;
        default: std::cout << "failed " << result.message.toStdString() << std::endl; break;
        }
        return 0;
    }
    const RoomCheckInResult result = roomcheckin::PostRoomCheckIn(main, &member, input);
    switch (result.outcome) {
    case RoomCheckInOutcome::Saved: std::cout << "saved" << std::endl; break;
    case RoomCheckInOutcome::RoomUnavailable: std::cout << "unavailable" << std::endl; break;
    default: std::cout << "failed " << result.message.toStdString() << std::endl; break;
    }
    return 0;
}
