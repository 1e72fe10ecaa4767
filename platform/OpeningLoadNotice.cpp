/*
 * A label that is hidden, loading or failed; both visible states set style, text and tip anew, so
 * they may follow each other in any order.
 */
#include <platform/OpeningLoadNotice.h>
#include <platform/PlainText.h>

namespace platform {

OpeningLoadNotice::OpeningLoadNotice(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(ObjectName());
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // Hidden explicitly, so showing the parent does not bring it up.
    hide();
}

QString OpeningLoadNotice::ObjectName()
{
    return QStringLiteral("openingLoadNotice");
}

QString OpeningLoadNotice::LoadingText()
{
    return QStringLiteral("读取中…");
}

void OpeningLoadNotice::Loading()
{
    setStyleSheet(QString());
    setText(LoadingText());
    setToolTip(QString());
    show();
}

void OpeningLoadNotice::Failed(const QString& text)
{
    setStyleSheet(QStringLiteral("color: #c00000;"));
    SetPlainText(this, text);
    setToolTip(text);
    show();
}

void OpeningLoadNotice::Loaded()
{
    setText(QString());
    setToolTip(QString());
    hide();
}

bool OpeningLoadNotice::ShowsLoading() const
{
    // Asked relative to the parent, so it holds even before the dialog is on screen.
    return isVisibleTo(parentWidget()) && text() == LoadingText();
}

} // namespace platform
