/*
 * Lays a strip with a text and a cancel button over the top of a list while the result it follows
 * waits. Each call to Follow shows or hides it afresh, and an event filter on the list keeps its
 * width in step. The result is held weakly, so the strip never keeps it alive.
 */
#include <platform/LongTask.h>
#include <platform/ReadWaitNotice.h>

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace platform {

ReadWaitNotice::ReadWaitNotice(QAbstractScrollArea* list)
    : QFrame(list)
    , m_list(list)
    , m_text(new QLabel(Text(), this))
    , m_cancel(new QPushButton(QStringLiteral("取消"), this))
{
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    m_text->setTextFormat(Qt::PlainText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &ReadWaitNotice::OnCancel);
    m_list->installEventFilter(this);
    hide();
}

QString ReadWaitNotice::Text()
{
    return LongTaskWaitingText();
}

void ReadWaitNotice::Follow(const std::shared_ptr<RowResult>& result)
{
    m_result = result;
    if (result && result->Waiting()) {
        // Resizes are ignored while hidden, so the place is worked out anew before each showing.
        Place();
        raise();
        show();
    } else {
        hide();
    }
}

void ReadWaitNotice::OnCancel()
{
    if (const std::shared_ptr<RowResult> result = m_result.lock())
        result->Cancel();
    hide();
}

bool ReadWaitNotice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::Resize && isVisible())
        Place();
    return QFrame::eventFilter(watched, event);
}

void ReadWaitNotice::Place()
{
    // The viewport's geometry is in the list's coordinates, as is this child's, so a header above
    // stays uncovered.
    const QRect area = m_list->viewport()->geometry();
    setGeometry(area.left(), area.top(), area.width(), sizeHint().height());
}

} // namespace platform
