// The room-status board on a venue's generated history (VenueHistory.h:
// 300 bills a day, 5 lines each, every room occupied today) of one month,
// one year and five years, at 500 and at 5,000 rooms:
//   board refresh        F10: refill the tiles under the filters, the statistics
//   board repaint        a paint of the visible tiles (reads nothing)
//   board click          a click on an occupied room's tile: the selection,
//                        its bill's lines below the board, the repaint
//   board after a dialog what the board does when a dialog closes: one read
//                        of every tile's state, the statistics, the repaint
// Each beside its fair bare baseline (BareReplay.h). Prints, on the median
// run of each, the ratio to the baseline (budget 1.5) and to the youngest
// venue of the same size (budget 2), and the click and what follows a dialog
// at 5,000 rooms on the oldest history against their 50 ms budget.
//
//   BoardRefreshBench [benchmark options]
//
// SUITE_BENCH_AGES: the ages in days (default "30,365,1826"); SUITE_BENCH_ROOMS
// and SUITE_BENCH_BIG_BOARD: the two sizes (default 500 and 5000; 0 leaves
// the big board out); SUITE_BENCH_HISTORY: a folder that keeps the generated
// SQLite databases between runs; SUITE_BENCH_PG: a PostgreSQL server's
// connection text (as tools/pg-test-cluster.sh writes it) to run there too.

#include "FrontDeskHistory.h"

#include <board/LobbixView.h>
#include <board/TileListCtrl.h>

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using namespace frontdeskhistory;

// The board, made for the venue it shows.
struct BoardHolder {
    std::unique_ptr<CLobbixView> view;
    QString venue;
};

BoardHolder& Holder()
{
    static BoardHolder holder;
    return holder;
}

CLobbixView& Board()
{
    return *Holder().view;
}

void PrepareBoard(const Venue& venue)
{
    BoardHolder& holder = Holder();
    if (!holder.view || holder.venue != venue.main) {
        holder.view.reset();
        holder.view = std::make_unique<CLobbixView>();
        holder.view->resize(1280, 720);
        holder.view->show();
        holder.venue = venue.main;
    }
    holder.view->OnRefresh();
    QApplication::processEvents();
}

void ReleaseBoard()
{
    Holder().view.reset();
    Holder().venue.clear();
}

// The tile of the first room (occupied in every venue).
int FirstRoomTile()
{
    CTileListCtrl* tiles = Board().TileList();
    const QString name = venuehistory::RoomName(0);
    for (int index = 0; index < tiles->GetItemCount(); ++index) {
        Board().SelectTile(index);
        if (Board().SelectedName() == name)
            return index;
    }
    return 0;
}

int g_clickTile = 0;

std::vector<Screen> Screens(int bigBoard, int oldest)
{
    const auto big = [bigBoard, oldest](const Venue& venue) {
        return venue.shape.rooms == bigBoard && venue.shape.days == oldest;
    };
    std::vector<Screen> screens{
        {"board refresh", true, [](const Venue&) { Board().OnRefresh(); }},
        {"board repaint", true, [](const Venue&) { benchmark::DoNotOptimize(Board().TileList()->viewport()->grab()); }},
        {"board click", true,
         [](const Venue&) {
             Board().SelectTile(g_clickTile);
             Board().ShowBillLines();
             benchmark::DoNotOptimize(Board().TileList()->viewport()->grab());
         }},
        {"board after a dialog", true,
         [](const Venue&) {
             Board().ShowWhatTheDialogChanged();
             benchmark::DoNotOptimize(Board().TileList()->viewport()->grab());
         }},
    };
    for (Screen& screen : screens) {
        screen.prepare = [](const Venue& venue) {
            PrepareBoard(venue);
            g_clickTile = FirstRoomTile();
            Board().SelectTile(-1);
        };
        screen.release = ReleaseBoard;
    }
    screens[1].widgets = true;
    screens[2].widgets = true;
    screens[2].budgetMs = 50;
    screens[2].budgetApplies = big;
    screens[3].budgetMs = 50;
    screens[3].budgetApplies = big;
    return screens;
}

} // namespace

int main(int argc, char** argv)
{
    const int rooms = Setting("SUITE_BENCH_ROOMS", 500);
    const int bigBoard = Setting("SUITE_BENCH_BIG_BOARD", 5000);
    const std::vector<int> ages = venuehistory::BenchAges();
    const int oldest = ages.empty() ? 0 : *std::max_element(ages.begin(), ages.end());
    BenchPlan plan;
    plan.shapes = [&] {
        std::vector<HistoryShape> shapes;
        for (int size : {rooms, bigBoard})
            for (int age : ages) {
                if (size <= 0)
                    continue;
                HistoryShape shape;
                shape.days = age;
                shape.rooms = size;
                shapes.push_back(shape);
            }
        return shapes;
    };
    plan.pgPrefix = QStringLiteral("frontdesk_");
    return RunHistoryBenches(argc, argv, plan, Screens(bigBoard, oldest));
}
