// The grid control with 100,000 rows x 10 columns: filling, sorting and
// scrolling, with real cells and in virtual mode (where the owner keeps the
// texts and answers the grid's display requests). A scroll step is one line
// down and the paint of the whole view. In virtual mode a scroll step must
// cost the same at 1,000 and at 100,000 rows; the run ends by printing the
// median step of each and their ratio.
//
// Run by hand: build/bin/GridBench

#include "RunTimes.h"

#include <GridCtrl/GridCtrl.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 10;

QString KeyOf(int value)
{
    return QStringLiteral("K%1").arg(value, 8, 10, QLatin1Char('0'));
}

// The owner of a virtual grid: its texts, and the order its rows are shown in.
struct VirtualOwner {
    std::vector<QString> keys;
    std::vector<int> order;

    void Fill(int rows, std::mt19937& random)
    {
        keys.resize(size_t(rows));
        for (QString& key : keys)
            key = KeyOf(int(random() % 1000000));
        order.resize(size_t(rows));
        std::iota(order.begin(), order.end(), 0);
    }
    void Answer(GridDispInfo* info) const
    {
        const int row = info->item.row;
        if (row == 0)
            info->item.strText = QStringLiteral("Column %1").arg(info->item.col);
        else if (info->item.col == 1)
            info->item.strText = keys[size_t(order[size_t(row)])];
        else
            info->item.strText = QString::number(order[size_t(row)] * kCols + info->item.col);
    }
};

std::unique_ptr<CGridCtrl> MakeShownGrid()
{
    auto grid = std::make_unique<CGridCtrl>();
    grid->resize(800, 600);
    grid->EnableTitleTips(false);
    grid->show();
    return grid;
}

void FillNormal(CGridCtrl& grid, std::mt19937& random)
{
    grid.SetColumnCount(kCols);
    grid.SetRowCount(kRows);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    for (int col = 0; col < kCols; ++col)
        grid.SetItemText(0, col, QStringLiteral("Column %1").arg(col));
    for (int row = 1; row < kRows; ++row) {
        grid.SetItemText(row, 0, QString::number(row));
        grid.SetItemText(row, 1, KeyOf(int(random() % 1000000)));
        for (int col = 2; col < kCols; ++col)
            grid.SetItemText(row, col, QString::number(row * kCols + col));
    }
}

void MakeVirtual(CGridCtrl& grid, VirtualOwner& owner, int rows)
{
    grid.SetVirtualMode(true);
    QObject::connect(&grid, &CGridCtrl::DisplayInfoRequested, &grid,
                     [&owner](GridDispInfo* info) { owner.Answer(info); });
    grid.SetColumnCount(kCols);
    grid.SetRowCount(rows);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
}

// One line down and a paint of the view; back to the middle at the end.
void ScrollStep(CGridCtrl& grid, QImage& image, int restart)
{
    const int before = grid.GetScrollPosition(SB_VERT);
    grid.OnVScroll(SB_LINEDOWN);
    if (grid.GetScrollPosition(SB_VERT) == before)
        grid.SetScrollPosition(SB_VERT, restart);
    grid.viewport()->render(&image);
}

void BM_FillNormal(benchmark::State& state)
{
    std::mt19937 random(7);
    for (auto _ : state) {
        auto grid = MakeShownGrid();
        FillNormal(*grid, random);
        benchmark::DoNotOptimize(grid->GetItemText(kRows - 1, kCols - 1));
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
}

void BM_FillVirtual(benchmark::State& state)
{
    std::mt19937 random(7);
    for (auto _ : state) {
        auto grid = MakeShownGrid();
        VirtualOwner owner;
        owner.Fill(kRows, random);
        MakeVirtual(*grid, owner, kRows);
        benchmark::DoNotOptimize(grid->GetItemText(kRows - 1, kCols - 1));
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
}

void BM_SortNormal(benchmark::State& state)
{
    std::mt19937 random(11);
    auto grid = MakeShownGrid();
    FillNormal(*grid, random);
    bool ascending = true;
    for (auto _ : state) {
        grid->SortTextItems(1, ascending);
        ascending = !ascending;
    }
}

void BM_SortVirtual(benchmark::State& state)
{
    std::mt19937 random(11);
    auto grid = MakeShownGrid();
    VirtualOwner owner;
    owner.Fill(kRows, random);
    MakeVirtual(*grid, owner, kRows);
    QImage image(grid->viewport()->size(), QImage::Format_RGB32);
    bool ascending = true;
    for (auto _ : state) {
        // The owner sorts its rows (the header row stays first) and the grid repaints.
        std::sort(owner.order.begin() + 1, owner.order.end(), [&owner, ascending](int a, int b) {
            return ascending ? owner.keys[size_t(a)] < owner.keys[size_t(b)]
                             : owner.keys[size_t(b)] < owner.keys[size_t(a)];
        });
        grid->SetSortColumn(1);
        grid->SetSortAscending(ascending);
        grid->viewport()->render(&image);
        ascending = !ascending;
    }
}

void BM_ScrollNormal(benchmark::State& state)
{
    std::mt19937 random(13);
    auto grid = MakeShownGrid();
    FillNormal(*grid, random);
    const int middle = grid->GetVScrollMax() / 2;
    grid->SetScrollPosition(SB_VERT, middle);
    QImage image(grid->viewport()->size(), QImage::Format_RGB32);
    for (auto _ : state)
        ScrollStep(*grid, image, middle);
}

void BM_ScrollVirtual(benchmark::State& state)
{
    std::mt19937 random(13);
    const int rows = int(state.range(0));
    auto grid = MakeShownGrid();
    VirtualOwner owner;
    owner.Fill(rows, random);
    MakeVirtual(*grid, owner, rows);
    // Deep in the grid, where a walk from the first row would cost most.
    const int deep = grid->GetVScrollMax() * 9 / 10;
    grid->SetScrollPosition(SB_VERT, deep);
    QImage image(grid->viewport()->size(), QImage::Format_RGB32);
    for (auto _ : state)
        ScrollStep(*grid, image, deep);
}

BENCHMARK(BM_FillNormal)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FillVirtual)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortNormal)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_SortVirtual)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ScrollNormal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollVirtual)->Arg(1000)->Arg(kRows)->Unit(benchmark::kMicrosecond);

// Microseconds of the median virtual-mode scroll step at the given row count.
double VirtualScrollStepMicroseconds(int rows)
{
    std::mt19937 random(17);
    auto grid = MakeShownGrid();
    VirtualOwner owner;
    owner.Fill(rows, random);
    MakeVirtual(*grid, owner, rows);
    const int deep = grid->GetVScrollMax() * 9 / 10;
    grid->SetScrollPosition(SB_VERT, deep);
    QImage image(grid->viewport()->size(), QImage::Format_RGB32);
    constexpr int kWarmUp = 20;
    constexpr int kSteps = 400;
    for (int i = 0; i < kWarmUp; ++i)
        ScrollStep(*grid, image, deep);
    const std::string name = "virtual scroll step at " + std::to_string(rows) + " rows";
    for (int i = 0; i < kSteps; ++i)
        venuehistory::TimeRun(name, [&] { ScrollStep(*grid, image, deep); });
    return venuehistory::Median(venuehistory::RunTimes()[name]) * 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double small = VirtualScrollStepMicroseconds(1000);
    const double large = VirtualScrollStepMicroseconds(kRows);
    std::printf("virtual-mode scroll step (median): %.1f us at 1,000 rows, %.1f us at 100,000 rows, ratio %.2f\n", small,
                large, large / small);
    return 0;
}
