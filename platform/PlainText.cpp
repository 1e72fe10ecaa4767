#include <platform/PlainText.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace platform {

namespace {

const char kOwnRichText[] = "platformOwnRichText";

// Makes each label plain when it is polished: before it is first shown or
// laid out, and in Qt's tool tip label before it takes the tip's text.
class PlainTextGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType())
            if (auto* label = qobject_cast<QLabel*>(watched); label && ReadsTextAsMarkup(label))
                label->setTextFormat(Qt::PlainText);
        return false;
    }
};

QPointer<PlainTextGuard> g_guard;

} // namespace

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
    label->setText(text);
}

QString EscapeForRichText(const QString& text)
{
    return text.toHtmlEscaped();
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
