#pragma once
// What a window asks of the screen, for the check that every window fits a
// 1366 x 768 screen once the title bar and the task bar (about 80 pixels)
// are taken away.

#include <QSize>
#include <QString>

class QWidget;

namespace testsupport {

inline constexpr QSize kSmallScreenClientArea{1366, 768 - 80};

// The size the window opens at (its own size when the code sized it,
// otherwise its size hint) and the least it can be made, whichever is
// larger, never above its maximum size.
QSize WindowSpace(QWidget& window);

// Empty when the window fits kSmallScreenClientArea; otherwise what it asks for.
QString ScreenFitProblem(QWidget& window);

} // namespace testsupport
