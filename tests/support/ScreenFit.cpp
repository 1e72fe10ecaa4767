#include "ScreenFit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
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

QString ScreenFitProblem(QWidget& window, QSize screen)
{
    const QSize least = window.minimumSize().expandedTo(window.minimumSizeHint()).boundedTo(window.maximumSize());
    const QSize space = WindowSpace(window);
    if (space.width() <= screen.width() && space.height() <= screen.height())
        return QString();
    return QStringLiteral("opens %1x%2, at least %3x%4")
        .arg(space.width())
        .arg(space.height())
        .arg(least.width())
        .arg(least.height());
}

QString UnreachableControls(QWidget& window)
{
    window.resize(WindowSpace(window));
    window.show();
    QCoreApplication::processEvents();
    const QRect inside = window.rect();
    QStringList problems;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        const bool isControl = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control)
                               || qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractItemView*>(control)
                               || qobject_cast<QAbstractSpinBox*>(control);
        if (!isControl || !control->isVisibleTo(&window) || !control->isEnabled())
            continue;
        // A list's own scroll area, a spin box's or a combo box's edit are
        // parts of it; the control itself is what counts.
        QWidget* parent = control->parentWidget();
        if (qobject_cast<QAbstractItemView*>(parent) || qobject_cast<QAbstractSpinBox*>(parent)
            || qobject_cast<QComboBox*>(parent))
            continue;
        const QRect placed(control->mapTo(&window, QPoint(0, 0)), control->size());
        const QSize needed = control->minimumSizeHint().expandedTo(control->minimumSize());
        if (!inside.contains(placed) || placed.width() < needed.width() || placed.height() < needed.height())
            problems << QStringLiteral("%1 %2 at %3,%4 %5x%6 (needs %7x%8)")
                            .arg(QString::fromUtf8(control->metaObject()->className()), control->objectName())
                            .arg(placed.x())
                            .arg(placed.y())
                            .arg(placed.width())
                            .arg(placed.height())
                            .arg(needed.width())
                            .arg(needed.height());
    }
    window.hide();
    return problems.join(QStringLiteral("; "));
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
