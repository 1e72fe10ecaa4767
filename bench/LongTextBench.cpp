// Outside texts of two million characters where the programs show or print
// them, against the same widgets with a short text: a drop-down list with
// the name among its items, a window titled with it, a printed cell holding
// it, a message box naming it, and a tip of twenty thousand lines. Each is
// shown and painted (the tip hovered, the cell drawn at 300 dpi). A long
// text must cost what a short one does: the run ends by printing each
// shape's median run beside the short one's, and fails when a long one
// takes more than the short one and 50 ms.
//
// Run by hand: build/bin/LongTextBench

#include "RunTimes.h"

#include <platform/MessageBox.h>
#include <platform/PlainText.h>
#include <platform/PrintFrame.h>

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr qsizetype kLongText = 2'000'000;
constexpr int kTipLines = 20'000;

QString Name(bool longName)
{
    return longName ? QStringLiteral("客房") + QString(kLongText - 2, u'x') : QStringLiteral("客房101");
}

std::string RunName(const char* shape, bool longName)
{
    return std::string(shape) + (longName ? "/long" : "/short");
}

// The text a shape shows: the name, or for the tip its lines. Made before
// the timing.
QString NameText(bool longName)
{
    return Name(longName);
}

QString TitleText(bool longName)
{
    return Name(longName) + QStringLiteral(" - 收银管理系统");
}

QString BoxText(bool longName)
{
    return QStringLiteral("房租没有过账：\n%1（B1）：账单正被其他工作站使用").arg(Name(longName));
}

QString TipText(bool longName)
{
    QString tip;
    for (int i = 0; i < (longName ? kTipLines : 1); ++i)
        tip += QStringLiteral("点播未入账: %1 电影(片%1) 2026-05-01 13:30:00 12.00\n").arg(1000 + i);
    return tip;
}

// A window with a drop-down list whose second item is the name, shown and
// painted.
void ComboShown(const QString& name)
{
    QWidget window;
    auto* combo = new QComboBox(&window);
    (new QVBoxLayout(&window))->addWidget(combo);
    combo->addItem(QStringLiteral("所有部门"));
    combo->addItem(name);
    combo->setCurrentIndex(1);
    window.show();
    window.grab();
}

// A window titled with the name, shown and painted.
void TitleShown(const QString& title)
{
    QWidget window;
    window.setWindowTitle(title);
    window.resize(400, 300);
    window.show();
    window.grab();
}

// A printed row's cell holding the name, drawn at 300 dpi on a strip of
// paper that holds it.
void CellPrinted(const QString& name)
{
    QImage page(800, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setFont(PrintPointFont(QStringLiteral("宋体"), 100));
    DrawFittedText(painter, QRect(100, 100, 600, 60), Qt::AlignLeft | Qt::TextWordWrap, name);
}

// A message box naming the name, shown and painted.
void BoxShown(const QString& text)
{
    ShowNotice(nullptr, text, QStringLiteral("提示"));
    for (QWidget* shown : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(shown); box && box->isVisible()) {
            box->grab();
            box->close();
            delete box;
        }
    }
}

// A label whose tip lists twenty thousand pending charges (long) or one
// (short), hovered and the tip painted.
void TipShown(const QString& tip)
{
    QLabel label(QStringLiteral("1001;"));
    label.setToolTip(tip);
    label.show();
    QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), label.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&label, &event);
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (shown->inherits("QTipLabel") && shown->isVisible())
            shown->grab();
    QToolTip::hideText();
}

void Shape(benchmark::State& state, const char* shape, QString (*text)(bool), void (*show)(const QString&),
           bool longName)
{
    const std::string name = RunName(shape, longName);
    const QString shown = text(longName);
    for (auto _ : state)
        venuehistory::TimeRun(name, [&] { show(shown); });
    QCoreApplication::processEvents();
}

#define LONG_TEXT_SHAPE(shape, text, function)                                                                        \
    BENCHMARK_CAPTURE(Shape, shape##_short, #shape, text, function, false)                                           \
        ->Unit(benchmark::kMillisecond)                                                                               \
        ->Iterations(venuehistory::kMedianRuns);                                                                      \
    BENCHMARK_CAPTURE(Shape, shape##_long, #shape, text, function, true)                                             \
        ->Unit(benchmark::kMillisecond)                                                                               \
        ->Iterations(venuehistory::kMedianRuns)

LONG_TEXT_SHAPE(combo, NameText, ComboShown);
LONG_TEXT_SHAPE(title, TitleText, TitleShown);
LONG_TEXT_SHAPE(cell, NameText, CellPrinted);
LONG_TEXT_SHAPE(box, BoxText, BoxShown);
LONG_TEXT_SHAPE(tip, TipText, TipShown);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::InstallPlainTextGuard();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Each long shape against its short one.
    constexpr double kSlackMs = 50.0;
    bool met = true;
    const std::map<std::string, double> medians = venuehistory::MedianTimes();
    for (const char* shape : {"combo", "title", "cell", "box", "tip"}) {
        const auto shortRun = medians.find(RunName(shape, false));
        const auto longRun = medians.find(RunName(shape, true));
        if (shortRun == medians.end() || longRun == medians.end())
            continue;
        const bool shapeMet = longRun->second <= shortRun->second + kSlackMs;
        met = met && shapeMet;
        std::printf("%-6s long text median %8.2f ms, short %8.2f ms (budget: short + %.0f ms): %s\n", shape,
                    longRun->second, shortRun->second, kSlackMs, shapeMet ? "met" : "MISSED");
    }
    return met ? 0 : 1;
}
