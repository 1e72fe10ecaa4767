#include "ScreenFit.h"

#include <QLayout>
#include <QWidget>

namespace testsupport {

QSize WindowSpace(QWidget& window)
{
    window.ensurePolished();
    if (QLayout* layout = window.layout())
        layout->activate();
    const QSize least = window.minimumSize().expandedTo(window.minimumSizeHint());
    const QSize opening = window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint();
    return opening.expandedTo(least).boundedTo(window.maximumSize());
}

QString ScreenFitProblem(QWidget& window)
{
    const QSize least = window.minimumSize().expandedTo(window.minimumSizeHint()).boundedTo(window.maximumSize());
    const QSize space = WindowSpace(window);
    const QSize screen = kSmallScreenClientArea;
    if (space.width() <= screen.width() && space.height() <= screen.height())
        return QString();
    return QStringLiteral("opens %1x%2, at least %3x%4")
        .arg(space.width())
        .arg(space.height())
        .arg(least.width())
        .arg(least.height());
}

} // namespace testsupport
