// The checkouts on a venue's generated history (VenueHistory.h: 300 bills a
// day, 5 lines each, 500 rooms all occupied today) of one month, one year
// and five years, one bill each:
//   room checkout load       the guest-room bill of the first room, its room
//                            charges due now
//   room checkout dialog     the whole "来宾结账" dialog opening on that room
//   hand-tag checkout load   a hand-tag bill of 50 numbers and 500 lines
//                            (added to the venue), loaded and totalled
//   hand-tag checkout dialog the whole hand-tag checkout dialog on it
// Each beside its fair bare baseline (BareReplay.h). Prints the ratio to the
// baseline (budget 1.5) and to the youngest venue (budget 2: a bill's load
// must not grow with the venue's age).
//
//   CheckoutBench [benchmark options]
//
// SUITE_BENCH_AGES: the ages in days (default "30,365,1826"); SUITE_BENCH_ROOMS:
// rooms (default 500); SUITE_BENCH_HISTORY: a folder that keeps the
// generated SQLite databases between runs (in its subfolder "checkout": the
// hand-tag bill is this bench's own); SUITE_BENCH_PG: a PostgreSQL server's
// connection text (as tools/pg-test-cluster.sh writes it) to run there too.

#include "FrontDeskHistory.h"

#include <rooms/DlgKfMulbjz.h>
#include <rooms/RoomCheckoutBill.h>
#include <tags/BillItem.h>
#include <tags/CheckoutBill.h>
#include <tags/CheckoutTotals.h>
#include <tags/DlgCflbjz.h>

#include <platform/OpeningRead.h>
#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace frontdeskhistory;

constexpr int kTagVenueKind = 2;
constexpr int kTagNumbers = 50;
constexpr int kTagLines = 500;
const QString kTagBill = QStringLiteral("202601010200001");
constexpr int kNoCardMedium = 2; // neither the serial reader nor IC cards: no device opens

// The hand-tag bill: numbers of every timing mode and segment count, and
// lines of every kind the load sorts, once per venue.
bool AddHandTagBill(const Venue& venue)
{
    CADODatabase db;
    if (!db.Open(venue.main))
        return false;
    try {
        {
            CADORecordset present(&db);
            if (present.Open(QStringLiteral("select count(*) from tbl_jz_kdjl where strkdh=?"), {kTagBill})
                && present.FieldInt(0) > 0)
                return true;
        }
        db.BeginTrans();
        CADORecordset rs(&db);
        const QDateTime start = At(0, 7);
        rs.Execute(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, fzk, ffkje, nxtlbIndex, ndycs) "
                                  "values (?, ?, 0, 0.9, 100, ?, 0)"),
                   {kTagBill, start, kTagVenueKind});
        for (int i = 1; i <= kTagNumbers; ++i) {
            const QString number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
            rs.Execute(QStringLiteral("insert into tbl_base_bhsz (strbhname, nlxbh, nbhzt, strkdh, nxtlbIndex, strXmmc) "
                                      "values (?, 4, 1, ?, ?, ?)"),
                       {number, kTagBill, kTagVenueKind, QStringLiteral("浴资")});
            rs.Execute(QStringLiteral("insert into tbl_jz_kdbhsyb (nlxbh, strkdh, nbhIndex, strbhname, dtkssj, dtjssj, "
                                      "nztbz, nxtlbIndex, nfs, fjg, fwyjg, fbtjg, fdesdjs, fdesdbd, nsds, strdysdks, "
                                      "strdesdks, fdysdbdsc, fdesdbdsc, fdysdbdhjs, fdesdbdhjs, nddrs, fbjzkl, fzdxf, "
                                      "strbmmc) select 1, ?, nbhIndex, ?, ?, ?, 0, ?, ?, 98, 15, 68, 20, 80, ?, "
                                      "'08:00:00', '18:00:00', 4, 3, 15, 20, 2, 1, 50, ? from tbl_base_bhsz "
                                      "where strbhname=? and nxtlbIndex=?"),
                       {kTagBill, number, start, start, kTagVenueKind, i % 6, i % 3, QStringLiteral("洗浴部"), number,
                        kTagVenueKind});
        }
        for (int i = 0; i < kTagLines; ++i)
            rs.Execute(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, strxfxmname, fjg, fsm, "
                                      "dtjlsj, nzs, nzhindex, strdlzh, nxtlbIndex, nybdz, fxfzkl, nbjrzdxf) "
                                      "values (0, ?, ?, ?, 6, 2, ?, ?, 1, 'admin', ?, ?, 1, ?)"),
                       {QStringLiteral("%1").arg(1 + i % kTagNumbers, 3, 10, QLatin1Char('0')), kTagBill,
                        QStringLiteral("绿茶"), start.addSecs(i), i % 10 == 0 ? 1 : 0, kTagVenueKind,
                        i % 7 == 0 ? 1 : 0, i % 4 == 0 ? 1 : 0});
        db.CommitTrans();
    } catch (const CAdoError& failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.Description()));
        return false;
    }
    return true;
}

// The desk works at the venue kind of the screen's bill, without card devices.
std::function<void(const Venue&)> AtVenueKind(int kind)
{
    return [kind](const Venue&) {
        Desk::Instance().App()->m_nVenueKind = kind;
        Desk::Instance().App()->m_nMemberCardKind = kNoCardMedium;
    };
}

std::vector<Screen> Screens()
{
    std::vector<Screen> screens{
        {"room checkout load", true,
         [](const Venue& venue) {
             RoomCheckoutLoadSettings settings;
             settings.venueKind = venuehistory::kVenueKind;
             settings.operatorName = QStringLiteral("admin");
             settings.askOvertime = [] { return false; };
             RoomCheckoutBill bill;
             roomcheckout::LoadBill(Desk::Instance().Db(), venuehistory::OpenBillNumber(venue.shape, 0), At(0, 10),
                                    settings, bill);
             benchmark::DoNotOptimize(bill);
         },
         {}, AtVenueKind(venuehistory::kVenueKind)},
        {"room checkout dialog", true,
         [](const Venue&) {
             CDlgKfMulbjz dlg;
             dlg.m_strRoom = venuehistory::RoomName(0);
             dlg.OnInitDialog();
             platform::AwaitOpeningReads(&dlg, 120000);
         },
         {}, AtVenueKind(venuehistory::kVenueKind)},
        {"hand-tag checkout load", true,
         [](const Venue&) {
             CADODatabase& db = Desk::Instance().Db();
             CheckoutLoadSettings settings;
             settings.venueKind = kTagVenueKind;
             const QString bill = checkout::OccupiedBillOf(db, QStringLiteral("001"), kTagVenueKind);
             CheckoutBill loaded;
             checkout::LoadBill(db, bill, At(0, 10), settings, loaded);
             std::vector<const CBillItem*> items;
             for (const CheckoutLine& line : loaded.lines)
                 items.push_back(line.item.get());
             CheckoutTotalsInput input;
             input.discountRate = loaded.discountRate;
             input.minimumCharge = loaded.minChargeSum;
             benchmark::DoNotOptimize(CheckoutTotals::GrossTotal(items));
             benchmark::DoNotOptimize(CheckoutTotals::Compute(items, input));
         },
         {}, AtVenueKind(kTagVenueKind)},
        {"hand-tag checkout dialog", true,
         [](const Venue&) {
             CDlgCflbjz dlg;
             dlg.m_strNumber = QStringLiteral("001");
             dlg.OnInitDialog();
             platform::AwaitOpeningReads(&dlg, 120000);
             benchmark::DoNotOptimize(dlg.m_fToSettle);
         },
         {}, AtVenueKind(kTagVenueKind)},
    };
    screens[1].widgets = true; // the dialogs
    screens[3].widgets = true;
    return screens;
}

} // namespace

int main(int argc, char** argv)
{
    BenchPlan plan;
    plan.complete = AddHandTagBill;
    plan.subfolder = QStringLiteral("checkout");
    plan.pgPrefix = QStringLiteral("checkout_");
    static const std::vector<Screen> screens = Screens();
    return RunHistoryBenches(argc, argv, plan, screens);
}
