#include <platform/PlainText.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <typeinfo>

namespace platform {

namespace {

const char kOwnRichText[] = "platformOwnRichText";

// A tip as a window shows it.
QString WindowText(const QString& text)
{
    return DisplayText(text, kWindowTextLineLength, kWindowTextLineCount);
}

// Qt's default delegate, cutting what it draws and measures: the cell's
// text to its display length, its tip to a window's.
class DisplayCutDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        return DisplayText(QStyledItemDelegate::displayText(value, locale));
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event && view && event->type() == QEvent::ToolTip) {
            const QString tip = index.data(Qt::ToolTipRole).toString();
            const QString shown = WindowText(tip);
            if (shown != tip) {
                QToolTip::showText(event->globalPos(), shown, view);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
};

// Whether `delegate` is Qt's own default, which a view makes for itself,
// and no subclass of it (which need not have a meta-object of its own).
bool IsDefaultDelegate(const QAbstractItemDelegate* delegate)
{
    return delegate && typeid(*delegate) == typeid(QStyledItemDelegate);
}

// Makes each label plain when it is polished: before it is first shown or
// laid out, and in Qt's tool tip label before it takes the tip's text. An
// item view polished with Qt's default delegate gets one that cuts its
// texts; a widget's tip too long for a window is shown cut.
class PlainTextGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        if (event->type() == QEvent::Polish) {
            if (auto* label = qobject_cast<QLabel*>(watched); label && ReadsTextAsMarkup(label))
                label->setTextFormat(Qt::PlainText);
            // Measuring a column polishes its view first, so no cell is
            // laid out whole before this.
            if (auto* view = qobject_cast<QAbstractItemView*>(watched); view && IsDefaultDelegate(view->itemDelegate()))
                view->setItemDelegate(new DisplayCutDelegate(view));
        } else if (event->type() == QEvent::ToolTip) {
            // As QWidget shows its tip, cut.
            auto* widget = static_cast<QWidget*>(watched);
            const QString tip = widget->toolTip();
            const QString shown = WindowText(tip);
            if (shown != tip) {
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), shown, widget, QRect(),
                                   widget->toolTipDuration());
                return true;
            }
        }
        return false;
    }
};

QPointer<PlainTextGuard> g_guard;

} // namespace

QString DisplayText(const QString& text, qsizetype lineLength, qsizetype lineCount)
{
    const qsizetype size = text.size();
    if (lineLength <= 0)
        return text;
    QString shown;
    qsizetype lines = 0;
    qsizetype start = 0;
    for (;;) {
        if (lineCount > 0 && lines == lineCount) {
            if (start < size)
                shown += kDisplayCutMark; // more lines follow than are shown
            return shown;
        }
        // The line's end, looked for no further than the line is kept.
        const qsizetype look = qMin(size - start, lineLength + 1);
        const qsizetype newline = QStringView(text).sliced(start, look).indexOf(u'\n');
        if (newline >= 0 || look <= lineLength) {
            const qsizetype end = newline >= 0 ? start + newline : size;
            if (start == 0 && end == size)
                return text; // one line within the bounds
            shown += QStringView(text).sliced(start, end - start);
            if (newline < 0)
                return shown;
            shown += u'\n';
            start = end + 1;
            ++lines;
            continue;
        }
        qsizetype kept = lineLength;
        if (text.at(start + kept - 1).isHighSurrogate())
            --kept;
        shown += QStringView(text).sliced(start, kept);
        shown += kDisplayCutMark;
        const qsizetype next = text.indexOf(u'\n', start + kept);
        if (next < 0)
            return shown;
        shown += u'\n';
        start = next + 1;
        ++lines;
    }
}

QLabel* PlainLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(parent);
    SetPlainText(label, text);
    return label;
}

void SetPlainText(QLabel* label, const QString& text)
{
    label->setProperty(kOwnRichText, QVariant());
    // The format first, so the text is never taken as rich text, not even
    // for a moment.
    label->setTextFormat(Qt::PlainText);
    label->setText(DisplayText(text));
}

QString EscapeForRichText(const QString& text)
{
    return DisplayText(text).toHtmlEscaped();
}

void SetOwnRichText(QLabel* label, const QString& html)
{
    label->setProperty(kOwnRichText, true);
    label->setTextFormat(Qt::RichText);
    label->setText(html);
}

bool IsOwnRichText(const QLabel* label)
{
    return label->property(kOwnRichText).toBool();
}

bool ReadsTextAsMarkup(const QLabel* label)
{
    return label->textFormat() != Qt::PlainText && !IsOwnRichText(label);
}

void InstallPlainTextGuard()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || g_guard)
        return;
    g_guard = new PlainTextGuard(app);
    app->installEventFilter(g_guard);
}

} // namespace platform
