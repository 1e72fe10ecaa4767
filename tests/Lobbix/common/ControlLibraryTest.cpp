// The report list of the dialogs as a clerk sees it: the selected row stays
// readable with grid lines on, focused or not.

#include <common/ControlLibrary.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Measures whether the text of a selected list row stands out from its background, working on the
// pixels as painted. Each case builds a window with a list and a line edit, picks a row, puts the
// focus on one of the two widgets and grabs the row as an image. The image becomes a colour
// histogram, whose commonest colour is taken as the background, and the largest luminance contrast
// against it has to reach 4.5. Styles, rows, selection and focus have to be in place, and the
// events processed, before the grab.
double Luminance(QRgb rgb)
{
    // Undoes the sRGB gamma, so that the weights below apply to linear light. They add up to 1,
    // which gives white a luminance of 1 and black 0.
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

// The lighter colour goes on top, so the order of the arguments does not matter. The ratio runs
// from 1 for equal luminance to 1.05 / 0.05 = 21 for black on white.
double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast between a row's background (its most frequent colour) and the
// colour farthest from it (the core of the text).
double TextContrast(const QImage& row)
{
    // Alpha is forced to opaque in the key, so pixels that differ only in alpha count as one
    // colour.
    std::map<QRgb, int> counts;
    for (int y = 0; y < row.height(); ++y)
        for (int x = 0; x < row.width(); ++x)
            ++counts[row.pixel(x, y) | 0xFF000000u];
    QRgb background = 0;
    int most = 0;
    for (const auto& [color, count] : counts)
        if (count > most) {
            // On a tie the colour with the lower numeric value stays, as the map yields it first.
            most = count;
            background = color;
        }
    // The contrast of a colour with itself, so an empty or one-coloured image gives 1.0 and misses
    // the limit.
    double best = 1.0;
    for (const auto& [color, count] : counts)
        best = std::max(best, Contrast(background, color));
    return best;
}

struct SelectionCase {
    const char* name;
    int styles;
    // False puts the focus into the line edit, so the row is painted as selected in a list without
    // focus.
    bool listHasFocus;
};

class ReportListSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(ReportListSelection, TheSelectedRowIsReadable)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* list = new CDragDropListCtrl(&window, 1001);
    auto* edit = new QLineEdit(&window);
    layout->addWidget(list);
    layout->addWidget(edit);
    list->SetExtendedStyle(GetParam().styles);
    list->SetBkColor(QColor(0xE0, 0xF0, 0xFF));
    list->SetColumns({{QStringLiteral("项目名称"), 160}, {QStringLiteral("单价"), 80}});
    for (int row = 0; row < 3; ++row) {
        list->InsertItem(row, QStringLiteral("啤酒 %1").arg(row));
        list->SetItemText(row, 1, QStringLiteral("10.00"));
    }
    window.resize(300, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    list->setCurrentItem(list->topLevelItem(1));
    if (GetParam().listHasFocus)
        list->setFocus();
    else
        edit->setFocus();
    // Showing, activating and focusing are settled through events; a grab before this could catch
    // the row in an earlier state.
    QApplication::processEvents();

    // One pixel is cut off at the top and bottom: a line drawn on the row's edge could otherwise
    // be the colour farthest from the background and pass for text.
    const QRect rect = list->visualItemRect(list->topLevelItem(1)).adjusted(0, 1, 0, -1);
    const QImage shot = list->viewport()->grab(rect).toImage();
    // 4.5 to 1 is the WCAG level AA minimum for text of normal size.
    EXPECT_GE(TextContrast(shot), 4.5);
}

INSTANTIATE_TEST_SUITE_P(Lists, ReportListSelection,
                         ::testing::Values(SelectionCase{"GridLinesFocused", CDragDropListCtrl::kReportStyles, true},
                                           SelectionCase{"GridLinesAfterThePick", CDragDropListCtrl::kReportStyles, false},
                                           SelectionCase{"PlainFocused", 0x20, true},
                                           SelectionCase{"PlainAfterThePick", 0x20, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
