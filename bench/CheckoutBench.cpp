// The hand-tag checkout's bill load and totals for one bill of 50 numbers
// and 500 lines, beside the bare queries the load runs, read through
// CADORecordset alike. Target: loading and computing the bill costs at most
// three times its queries. The whole dialog load (list rows included) is
// measured too, for information.
//
// Run by hand: build/bin/CheckoutBench

#include "FrontDeskBenchMain.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <tags/BillItem.h>
#include <tags/CheckoutBill.h>
#include <tags/CheckoutTotals.h>
#include <tags/DlgCflbjz.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kVenueKind = 2;
constexpr int kNumbers = 50;
constexpr int kLines = 500;
const QString kBill = QStringLiteral("202605010200001");

struct Venue {
    QTemporaryDir folder;
    std::unique_ptr<CLobbixApp> app;
    bool ok = false;

    Venue()
    {
        if (!OpenEmptyFrontDesk(folder.path()))
            return;
        CADODatabase* db = g_mainGlobal.GetConnection();
        db->BeginTrans();
        CADORecordset rs(db);
        const QDateTime start = QDateTime::currentDateTime().addSecs(-3 * 3600);
        rs.Open(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, fzk, ffkje, nxtlbIndex, ndycs) "
                               "values (?, ?, 0, 0.9, 100, ?, 0)"),
                {kBill, start, kVenueKind});
        for (int i = 1; i <= kNumbers; ++i) {
            const QString number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
            rs.Open(QStringLiteral("insert into tbl_base_bhsz (strbhname, nlxbh, nbhzt, strkdh, nxtlbIndex, strXmmc) "
                                   "values (?, 4, 1, ?, ?, '浴资')"),
                    {number, kBill, kVenueKind});
            // Timing modes and segment counts in turn, so every path of the charge runs.
            rs.Open(QStringLiteral("insert into tbl_jz_kdbhsyb (nlxbh, strkdh, nbhIndex, strbhname, dtkssj, dtjssj, "
                                   "nztbz, nxtlbIndex, nfs, fjg, fwyjg, fbtjg, fdesdjs, fdesdbd, nsds, strdysdks, "
                                   "strdesdks, fdysdbdsc, fdesdbdsc, fdysdbdhjs, fdesdbdhjs, nddrs, fbjzkl, fzdxf, "
                                   "strbmmc) values (1, ?, ?, ?, ?, ?, 0, ?, ?, 98, 15, 68, 20, 80, ?, '08:00:00', "
                                   "'18:00:00', 4, 3, 15, 20, 2, 1, 50, '洗浴部')"),
                    {kBill, i, number, start, start, kVenueKind, i % 6, i % 3});
        }
        for (int i = 0; i < kLines; ++i)
            rs.Open(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, strxfxmname, fjg, fsm, dtjlsj, "
                                   "nzs, nzhindex, strdlzh, nxtlbIndex, nybdz, fxfzkl, nbjrzdxf) "
                                   "values (0, ?, ?, '绿茶', 6, 2, ?, ?, 1, 'admin', ?, ?, 1, ?)"),
                    {QStringLiteral("%1").arg(1 + i % kNumbers, 3, 10, QLatin1Char('0')), kBill, start.addSecs(i),
                     i % 10 == 0 ? 1 : 0, kVenueKind, i % 7 == 0 ? 1 : 0, i % 4 == 0 ? 1 : 0});
        db->CommitTrans();
        app = std::make_unique<CLobbixApp>();
        app->m_nVenueKind = kVenueKind;
        app->m_nMemberCardKind = 2;
        SetCurrentLobbixApp(app.get());
        ok = true;
    }
};

void ReadLine(CADORecordset& rs)
{
    benchmark::DoNotOptimize(rs.FieldInt(QStringLiteral("nxfjlsy")));
    benchmark::DoNotOptimize(rs.FieldString(QStringLiteral("strxfxmname")));
    benchmark::DoNotOptimize(rs.FieldFloat(QStringLiteral("fjg")));
    benchmark::DoNotOptimize(rs.FieldFloat(QStringLiteral("fsm")));
    benchmark::DoNotOptimize(rs.FieldFloat(QStringLiteral("fxfzkl")));
    benchmark::DoNotOptimize(rs.FieldInt(QStringLiteral("nybdz")));
    benchmark::DoNotOptimize(rs.FieldODT(QStringLiteral("dtjlsj")));
    benchmark::DoNotOptimize(rs.FieldString(QStringLiteral("strbhname")));
    benchmark::DoNotOptimize(rs.FieldString(QStringLiteral("strdlzh")));
}

// What the load asks the database, with the columns it reads.
void BareQueries()
{
    CADODatabase* db = g_mainGlobal.GetConnection();
    CADORecordset rs(db);
    rs.Open(QStringLiteral("select * from tbl_base_bhsz where strbhname=? and nbhzt=1 and nxtlbIndex=?"),
            {QStringLiteral("001"), kVenueKind});
    benchmark::DoNotOptimize(rs.FieldString(QStringLiteral("strkdh")));
    rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where strkdh=? order by nkdbhsysy"), {kBill});
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CADORecordset names(db);
        names.Open(QStringLiteral("select strXmmc from tbl_base_bhsz where nbhIndex=?"),
                   {rs.FieldInt(QStringLiteral("nbhIndex"))});
        benchmark::DoNotOptimize(names.FieldString(0));
        for (const char* column : {"nkdbhsysy", "strbhname", "nztbz", "nfs", "fjg", "fwyjg", "fbtjg", "fdesdjs",
                                   "fdesdbd", "fdssdjs", "fdssdbd", "nsds", "strdysdks", "strdesdks", "strdssdks",
                                   "fdysdbdsc", "fdesdbdsc", "fdssdbdsc", "fbjzkl", "nbjybdz", "dtkssj", "dtjssj",
                                   "fdysdbdhjs", "fdesdbdhjs", "fdssdbdhjs", "njsfwf", "fjsfwfjs", "strfwfsd",
                                   "ffwfjssd", "nfzjs", "nzdsj", "nbjsbjf", "strbmmc", "nddrs", "fzdxf"})
            benchmark::DoNotOptimize(rs.FieldString(QLatin1String(column)));
    }
    for (const char* sql : {"select * from tbl_jz_bkxfb where strkdh=? and nzs=0 and nbjrzdxf=0 "
                            "order by strbhname,dtjlsj,nxfjlsy",
                            "select * from tbl_jz_bkxfb where strkdh=? and nzs=0 and nbjrzdxf=1 "
                            "order by strbhname,dtjlsj,nxfjlsy",
                            "select * from tbl_jz_bkxfb where strkdh=? and nzs<>0 order by strbhname,dtjlsj,nxfjlsy"}) {
        rs.Open(QString::fromLatin1(sql), {kBill});
        for (; !rs.IsEOF(); rs.MoveNext())
            ReadLine(rs);
    }
    rs.Open(QStringLiteral("select * from tbl_jz_kdjl where strkdh=?"), {kBill});
    benchmark::DoNotOptimize(rs.FieldFloat(QStringLiteral("fzk")));
}

void BM_BareQueries(benchmark::State& state)
{
    for (auto _ : state)
        BareQueries();
}
BENCHMARK(BM_BareQueries)->Unit(benchmark::kMillisecond);

void BM_LoadAndComputeBill(benchmark::State& state)
{
    CADODatabase* db = g_mainGlobal.GetConnection();
    CheckoutLoadSettings settings;
    settings.venueKind = kVenueKind;
    std::size_t lines = 0;
    for (auto _ : state) {
        const QString bill = checkout::OccupiedBillOf(*db, QStringLiteral("001"), kVenueKind);
        CheckoutBill loaded;
        checkout::LoadBill(*db, bill, QDateTime::currentDateTime(), settings, loaded);
        std::vector<const CBillItem*> items;
        for (const CheckoutLine& line : loaded.lines)
            items.push_back(line.item.get());
        CheckoutTotalsInput input;
        input.discountRate = loaded.discountRate;
        input.minimumCharge = loaded.minChargeSum;
        benchmark::DoNotOptimize(CheckoutTotals::GrossTotal(items));
        benchmark::DoNotOptimize(CheckoutTotals::Compute(items, input));
        lines = loaded.lines.size();
    }
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_LoadAndComputeBill)->Unit(benchmark::kMillisecond);

void BM_DialogLoad(benchmark::State& state)
{
    for (auto _ : state) {
        CDlgCflbjz dlg;
        dlg.m_strNumber = QStringLiteral("001");
        dlg.OnInitDialog();
        benchmark::DoNotOptimize(dlg.m_fToSettle);
    }
}
BENCHMARK(BM_DialogLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunFrontDeskBenchmarks<Venue>(argc, argv);
}
