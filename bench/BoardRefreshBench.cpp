// The room-status board's refresh (refill the tiles under the filters, then
// rebuild the statistics text) over 1,000 numbers, beside the bare queries
// that refresh runs, read through CADORecordset alike. Target: the refresh
// costs at most three times its queries. A paint of every visible tile (each
// reads its state and texts) is measured too, for information.
//
// Run by hand: build/bin/BoardRefreshBench

#include "FrontDeskBenchMain.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <board/BoardQueries.h>
#include <board/LobbixView.h>
#include <board/TileListCtrl.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kVenueKind = 1;
constexpr int kNumbers = 1000;
constexpr int kTypes = 10;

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
        for (int t = 1; t <= kTypes; ++t)
            rs.Open(QStringLiteral("insert into tbl_base_leixing (strlxname, nxtlbIndex) values (?, ?)"),
                    {QStringLiteral("类型%1").arg(t), kVenueKind});
        const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
        for (int i = 1; i <= kNumbers; ++i) {
            const int state = i % 10 < 4 ? 1 : (i % 10 == 4 ? 2 : (i % 10 == 5 ? 3 : 0));
            const QString bill = state == 1 ? QStringLiteral("B%1").arg(i) : QString();
            rs.Open(QStringLiteral("insert into tbl_base_bhsz (strbhname, nlxbh, fytjg, nbhzt, strkdh, nxtlbIndex) "
                                   "values (?, ?, 168, ?, ?, ?)"),
                    {QStringLiteral("%1").arg(8000 + i), 1 + (i - 1) * kTypes / kNumbers, state, bill, kVenueKind});
            if (state == 1) {
                rs.Open(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, ffkje, nxtlbIndex, nlblx) "
                                       "values (?, ?, 500, ?, ?)"),
                        {bill, start, kVenueKind, i % 5});
                rs.Open(QStringLiteral("insert into tbl_jz_kdbhsyb (strkdh, nbhIndex, dtkssj, nztbz, nxtlbIndex, "
                                       "strname, fjg, nfs) values (?, ?, ?, 0, ?, '张三', 288, 0)"),
                        {bill, i, start, kVenueKind});
            }
        }
        db->CommitTrans();
        app = std::make_unique<CLobbixApp>();
        app->m_nVenueKind = kVenueKind;
        app->m_strShiftStart = QStringLiteral("08:00:00");
        SetCurrentLobbixApp(app.get());
        ok = true;
    }
};


// What the refresh asks the database, read as the board reads it.
void BareQueries()
{
    CADODatabase* db = g_mainGlobal.GetConnection();
    {
        CADORecordset rs(db);
        rs.Open(BoardQueries::TileSql(-1, -1), BoardQueries::TileParams(kVenueKind, -1, -1));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            benchmark::DoNotOptimize(rs.FieldInt(QStringLiteral("nbhIndex")));
            benchmark::DoNotOptimize(rs.FieldString(QStringLiteral("strbhname")));
            benchmark::DoNotOptimize(rs.FieldInt(QStringLiteral("nbhzt")));
            benchmark::DoNotOptimize(rs.FieldInt(QStringLiteral("nlxbh")));
        }
    }
    QDateTime now = QDateTime::currentDateTime();
    g_memberGlobal.GetServerDate(now);
    CADORecordset count(db);
    count.Open(QStringLiteral("SELECT count(*) as mycount FROM tbl_jz_kdbhsyb where dtkssj>=? and dtkssj<? "
                              "and nxtlbIndex=?"),
               {now.addDays(-1), now, kVenueKind});
    benchmark::DoNotOptimize(count.FieldInt(0));
    std::vector<int> types;
    CADORecordset rs(db);
    rs.Open(QStringLiteral("Select * from tbl_base_leixing where nxtlbIndex=? order by nlxbh"), {kVenueKind});
    for (; !rs.IsEOF(); rs.MoveNext()) {
        benchmark::DoNotOptimize(rs.FieldString(QStringLiteral("strlxname")));
        types.push_back(rs.FieldInt(QStringLiteral("nlxbh")));
    }
    for (int type : types) {
        CADORecordset vacant(db);
        vacant.Open(QStringLiteral("SELECT count(*) as mycount FROM tbl_base_bhsz where nlxbh=? and nbhzt=0 "
                                   "and nxtlbIndex=?"),
                    {type, kVenueKind});
        benchmark::DoNotOptimize(vacant.FieldInt(0));
    }
    for (int state : {1, 2, 3}) {
        CADORecordset inState(db);
        inState.Open(QStringLiteral("Select count(*) as iCount from tbl_base_bhsz where nxtlbIndex=? and nbhzt=?"),
                     {kVenueKind, state});
        benchmark::DoNotOptimize(inState.FieldInt(0));
    }
}

void BM_BareQueries(benchmark::State& state)
{
    for (auto _ : state)
        BareQueries();
}
BENCHMARK(BM_BareQueries)->Unit(benchmark::kMillisecond);

void BM_BoardRefresh(benchmark::State& state)
{
    CLobbixView view;
    view.resize(1280, 720);
    for (auto _ : state)
        view.OnRefresh();
    state.counters["tiles"] = view.TileList()->GetItemCount();
}
BENCHMARK(BM_BoardRefresh)->Unit(benchmark::kMillisecond);

void BM_PaintVisibleTiles(benchmark::State& state)
{
    CLobbixView view;
    view.resize(1280, 720);
    view.show();
    QApplication::processEvents();
    view.ArrangeTiles();
    for (auto _ : state)
        benchmark::DoNotOptimize(view.TileList()->viewport()->grab());
}
BENCHMARK(BM_PaintVisibleTiles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunFrontDeskBenchmarks<Venue>(argc, argv);
}
