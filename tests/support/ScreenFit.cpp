#include "ScreenFit.h"

#include <QApplication>
#include <QLayout>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QTimer>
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

namespace {

QString PreviewProblem(QWidget& preview)
{
    // What a window manager's title bar takes above the window.
    constexpr int kTitleBar = 40;
    const QRect free = preview.screen()->availableGeometry().adjusted(0, kTitleBar, 0, 0);
    const QSize space = WindowSpace(preview);
    const QSize least = preview.minimumSize().expandedTo(preview.minimumSizeHint());
    if (space.width() <= free.width() && space.height() <= free.height() && least.width() <= kSmallScreenClientArea.width()
        && least.height() <= kSmallScreenClientArea.height())
        return QString();
    return QStringLiteral("opens %1x%2 on a screen that leaves %3x%4, at least %5x%6")
        .arg(space.width())
        .arg(space.height())
        .arg(free.width())
        .arg(free.height())
        .arg(least.width())
        .arg(least.height());
}

} // namespace

QPrintPreviewDialog* ShownPreview()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(window); preview && preview->isVisible())
            return preview;
    }
    return nullptr;
}

QString PreviewFitProblem(const std::function<void()>& open)
{
    QString problem = QStringLiteral("no preview opened");
    bool measured = false;
    auto measure = [&] {
        QPrintPreviewDialog* preview = ShownPreview();
        if (!preview || measured)
            return;
        measured = true;
        problem = PreviewProblem(*preview);
        preview->close();
    };
    // A modal preview is measured from inside its own loop.
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, measure);
    poll.start();
    open();
    poll.stop();
    measure();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return problem;
}

} // namespace testsupport
