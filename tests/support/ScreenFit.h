#pragma once
// What a window asks of the screen, for the check that every window fits a
// 1024 x 768 screen once the title bar and the task bar (about 80 pixels)
// are taken away, with its controls and texts whole.

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QPrintPreviewDialog;
class QWidget;

namespace testsupport {

inline constexpr QSize kSmallScreenClientArea{1366, 768 - 80};
inline constexpr QSize kSmallestScreenClientArea{1024, 768 - 80};

// The size the window opens at (its own size when the code sized it,
// otherwise its size hint) and the least it can be made, whichever is
// larger, never above its maximum size.
QSize WindowSpace(QWidget& window);

// Empty when the window fits `screen` (kSmallScreenClientArea unless
// given); otherwise what it asks for.
QString ScreenFitProblem(QWidget& window, QSize screen = kSmallScreenClientArea);

// Empty when every enabled control inside `area`, as it is laid out and
// shown now, lies whole inside it and gets at least the size it needs;
// otherwise the controls that do not, by name. For a page inside a window.
QString ControlsOutside(QWidget& area);

// Empty when every label, button, field and drop-down list shown inside
// `area`, as it is laid out now, has room for its whole text (a list for
// each of its choices), and every list that holds rows shows one;
// otherwise the controls that cut their text, by name and text.
QString CutTexts(QWidget& area);

// Everything that keeps `window` from being used on a 1024 x 768 screen:
// it opens larger than kSmallestScreenClientArea, a control lies outside
// it or is squeezed (ControlsOutside), or a text is cut (CutTexts).
// A main window is measured maximized on that screen. Empty when there is
// nothing. The window is hidden again after.
QString SmallestScreenProblems(QWidget& window);

// The classes declared in the C++ files under `folder` that derive from
// `base`, directly or through other classes declared there, by name
// without namespace. For checking that a list of windows names them all.
QStringList ClassesDerivedFrom(const QString& folder, const QString& base);

// The print preview on screen, null when none is.
QPrintPreviewDialog* ShownPreview();

// Runs `open`, which opens a print preview (modally or not), and returns
// what is wrong with the preview window's size, or that none opened: a
// preview opens as large as its screen leaves it (its free area less a title
// bar), never larger, and can be made as small as kSmallestScreenClientArea.
// The preview's window title goes to `title` when given. The preview is
// closed before this returns.
QString PreviewFitProblem(const std::function<void()>& open, QString* title = nullptr);

} // namespace testsupport
