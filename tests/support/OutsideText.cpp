#include "OutsideText.h"

#include <platform/PlainText.h>

#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QWidget>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace testsupport {

FileOpenTrap::FileOpenTrap()
    : m_dir(QStringLiteral("/tmp/ot-XXXXXX"))
{
    if (!m_dir.isValid())
        return;
    m_path = m_dir.filePath(QStringLiteral("i.png"));
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
        return;
    file.close();
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0)
        return;
    if (inotify_add_watch(watch, QFile::encodeName(m_path).constData(), IN_OPEN | IN_ACCESS) < 0) {
        close(watch);
        return;
    }
    m_watch = watch;
}

FileOpenTrap::~FileOpenTrap()
{
    if (m_watch >= 0)
        close(m_watch);
}

bool FileOpenTrap::Opened()
{
    if (m_watch < 0)
        return false;
    alignas(inotify_event) char events[4096];
    while (read(m_watch, events, sizeof events) > 0)
        m_opened = true;
    return m_opened;
}

std::vector<Hostile> AllHostileNames()
{
    return {Hostile::Image, Hostile::GiantSpan, Hostile::FileLink};
}

std::string HostileName(Hostile kind)
{
    switch (kind) {
    case Hostile::Image: return "image";
    case Hostile::GiantSpan: return "giantSpan";
    case Hostile::FileLink: return "fileLink";
    }
    return "unknown";
}

QString HostileText(Hostile kind, const FileOpenTrap& trap)
{
    switch (kind) {
    case Hostile::Image: return QStringLiteral("<img src=\"%1\">").arg(trap.Path());
    case Hostile::GiantSpan: return QStringLiteral("<span style=\"font-size:400px\">x</span>");
    case Hostile::FileLink: return QStringLiteral("<a href=\"file:///etc/passwd\">x</a>");
    }
    return QString();
}

QString LiteralLabelProblem(const QLabel& label, const QString& text)
{
    QStringList problems;
    if (label.textFormat() != Qt::PlainText)
        problems << QStringLiteral("format %1").arg(int(label.textFormat()));
    if (!label.text().contains(text))
        problems << QStringLiteral("text \"%1\"").arg(label.text());
    const int margins = 2 * (label.margin() + label.frameWidth()) + label.contentsMargins().top()
                        + label.contentsMargins().bottom();
    // A wrapped tip takes a few lines; a 400-pixel font takes more than all.
    const int fewLines = 8 * label.fontMetrics().lineSpacing() + margins;
    const QSize size = label.sizeHint();
    if (size.height() > fewLines)
        problems << QStringLiteral("size hint %1x%2 (a few lines: %3)").arg(size.width()).arg(size.height()).arg(fewLines);
    return problems.join(QStringLiteral("; "));
}

QLabel* HoverToolTip(QWidget& widget, QPoint pos)
{
    QHelpEvent event(QEvent::ToolTip, pos, widget.mapToGlobal(pos));
    QApplication::sendEvent(&widget, &event);
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (shown->inherits("QTipLabel") && shown->isVisible())
            return qobject_cast<QLabel*>(shown);
    return nullptr;
}

QString LabelsReadingMarkup(QWidget& window)
{
    window.ensurePolished();
    QList<QLabel*> labels = window.findChildren<QLabel*>();
    if (auto* self = qobject_cast<QLabel*>(&window))
        labels.prepend(self);
    QStringList found;
    for (const QLabel* label : labels)
        if (platform::ReadsTextAsMarkup(label))
            found << QStringLiteral("%1 \"%2\"").arg(label->objectName(), label->text().left(40));
    return found.join(QStringLiteral("; "));
}

} // namespace testsupport
