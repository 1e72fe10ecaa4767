#pragma once
// What a window asks of the screen, for the check that every window fits a
// 1366 x 768 screen once the title bar and the task bar (about 80 pixels)
// are taken away, and that the windows a desk works in all day fit a
// 1024 x 768 one as well.

#include <QSize>
#include <QString>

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

// Empty when every enabled control of `window`, shown at the size it opens
// at, lies whole inside it and gets at least the size it needs; otherwise
// the controls that do not, by name. The window is hidden again after.
QString UnreachableControls(QWidget& window);

// The print preview on screen, null when none is.
QPrintPreviewDialog* ShownPreview();

// Runs `open`, which opens a print preview (modally or not), and returns
// what is wrong with the preview window's size, or that none opened: a
// preview opens as large as its screen leaves it (its free area less a title
// bar), never larger, and can be made as small as kSmallScreenClientArea.
// The preview is closed before this returns.
QString PreviewFitProblem(const std::function<void()>& open);

} // namespace testsupport
