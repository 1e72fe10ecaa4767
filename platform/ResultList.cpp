#include <platform/LongTask.h>
#include <platform/MessageBox.h>
#include <platform/ReadWaitNotice.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>

#include <QScrollBar>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>

namespace platform {

// What the read of the result shown calls, on its own thread, when rows
// came or it ended: one call to the list, on the list's thread, at a time,
// and none once the list has let the result go or is gone.
struct ResultList::Listener {
    std::mutex mutex;
    ResultList* list = nullptr; // under `mutex`
    std::atomic<bool> queued{false};

    void Changed(const std::shared_ptr<Listener>& self)
    {
        std::lock_guard lock(mutex);
        if (!list || queued.exchange(true))
            return;
        QMetaObject::invokeMethod(
            list,
            [self] {
                self->queued = false;
                if (self->list)
                    self->list->ReadMoved();
            },
            Qt::QueuedConnection);
    }
    void Forget()
    {
        std::lock_guard lock(mutex);
        list = nullptr;
    }
};

ResultList::ResultList(RowListView* list, int pageRows)
    : QObject(list)
    , m_list(list)
    , m_model(list->Rows())
    , m_waitNotice(new ReadWaitNotice(list))
    , m_pageRows(pageRows > 0 ? pageRows : 200)
{
    QScrollBar* bar = m_list->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        // Only a list that scrolls has an end to reach.
        if (bar->maximum() > 0 && value >= bar->maximum() - bar->pageStep() / 2)
            Want(m_pageRows);
    });
}

ResultList::~ResultList()
{
    if (m_model && m_result && m_model->Result() == m_result.get())
        m_model->Clear();
    Release();
}

QString ResultList::IncompleteText()
{
    return QStringLiteral("（数据没有读完，列表不完整）");
}

void ResultList::Release()
{
    m_waitNotice->Follow(nullptr);
    if (m_listener)
        m_listener->Forget();
    m_listener.reset();
    LetGoOfResult(std::move(m_result));
}

void ResultList::Show(std::shared_ptr<RowResult> result)
{
    Release();
    m_list->Rows()->SetResult(result);
    m_shown = 0;
    m_wanted = 0;
    m_firstPageShown = false;
    m_failureTold = false;
    m_incompleteShown = false;
    if (!result)
        return;
    m_result = std::move(result);
    m_listener = std::make_shared<Listener>();
    m_listener->list = this;
    // The read tells its progress from its own thread; the list hears it here.
    m_result->Start([listener = m_listener] { listener->Changed(listener); });
    ReadMoved();
}

void ResultList::AwaitFirstPage()
{
    if (!m_result || m_firstPageShown)
        return;
    m_result->WaitForFirstPage();
    ReadMoved();
}

void ResultList::Clear()
{
    Release();
    emit readMoved();
}

bool ResultList::FetchMore()
{
    if (!m_result || m_incompleteShown)
        return false;
    if (!m_firstPageShown) {
        const qint64 before = m_shown;
        AwaitFirstPage();
        return m_shown > before || m_incompleteShown;
    }
    m_wanted = std::max(m_wanted, m_shown + m_pageRows);
    m_result->WaitFor(m_wanted);
    return Append(m_wanted - m_shown);
}

void ResultList::FetchAll()
{
    if (!m_result || m_incompleteShown)
        return;
    m_wanted = std::numeric_limits<qint64>::max();
    m_firstPageShown = true;
    m_result->WaitForEnd();
    Append(-1);
}

bool ResultList::WaitForRead(int milliseconds) const
{
    return !m_result || m_result->WaitForRelease(milliseconds);
}

bool ResultList::AwaitEveryRow() const
{
    if (!m_result || m_result->WaitForEnd(0))
        return true;
    // The read may wait on the network: never on the window's thread.
    const std::shared_ptr<const RowResult> result = m_result;
    bool ended = false;
    RunLongTask(m_list, QStringLiteral("正在读取……"), [&](LongTask& task) {
        constexpr int kLookMilliseconds = 50;
        while (!(ended = result->WaitForEnd(kLookMilliseconds)) && !task.Cancelled()) {
        }
    });
    return ended;
}

bool ResultList::ForEachRowNotShown(const std::function<void(const TextRow& row)>& take) const
{
    if (!m_result)
        return true;
    if (!AwaitEveryRow())
        return false;
    constexpr qint64 kBatchRows = 2000;
    for (qint64 first = m_shown; first < m_result->Count(); first += kBatchRows)
        for (const TextRow& row : m_result->Rows(first, kBatchRows))
            take(row);
    return true;
}

bool ResultList::HasMore() const
{
    if (!m_result || m_incompleteShown)
        return false;
    return m_result->GetState() == RowResult::State::Reading || m_shown < m_result->Count()
           || m_result->GetState() == RowResult::State::Failed;
}

void ResultList::Want(qint64 rows)
{
    if (!m_result || m_incompleteShown)
        return;
    m_wanted = rows < 0 ? std::numeric_limits<qint64>::max() : std::max(m_wanted, m_shown + rows);
    ReadMoved();
}

void ResultList::ReadMoved()
{
    m_waitNotice->Follow(m_result);
    if (!m_result)
        return;
    if (!m_firstPageShown && m_result->HasFirstPage()) {
        m_firstPageShown = true;
        m_wanted = std::max(m_wanted, m_result->FirstPageCount());
        // A first page that could not be read ends the list at once in the
        // row that says so.
        Append(m_wanted - m_shown);
    } else if (m_wanted > m_shown) {
        Append(m_wanted - m_shown);
    }
    if (m_result && m_result->GetState() == RowResult::State::Failed)
        TellFailure();
    emit readMoved();
}

bool ResultList::Append(qint64 rows)
{
    if (!m_result || m_incompleteShown)
        return false;
    const qint64 wanted = rows < 0 ? std::numeric_limits<qint64>::max() - m_shown : rows;
    const qint64 readable = std::min(wanted, m_result->Count() - m_shown);
    // The rows are read to know that the store gives them back, a batch at
    // a time; the list keeps the last of them for its paint, and reads the
    // rest again when they are shown.
    constexpr qint64 kBatchRows = 2000;
    std::vector<TextRow> read;
    qint64 got = 0;
    qint64 lastRead = m_shown;
    bool lost = false;
    while (got < readable && !lost) {
        const qint64 asked = std::min(kBatchRows, readable - got);
        lastRead = m_shown + got;
        read = m_result->Rows(lastRead, asked);
        got += qint64(read.size());
        lost = qint64(read.size()) < asked;
    }
    m_shown += got;
    if (got > 0)
        m_list->Rows()->ShowResultRows(m_shown, lastRead, std::move(read));
    // A failed read ends the list where its rows end, or where the result
    // could not give back rows it had read.
    if (m_result->GetState() == RowResult::State::Failed && (m_shown >= m_result->Count() || lost)) {
        TellFailure();
        m_incompleteShown = true;
        m_list->Rows()->AppendNote(IncompleteText());
        return true;
    }
    return got > 0;
}

void ResultList::TellFailure()
{
    if (m_failureTold || !m_result)
        return;
    m_failureTold = true;
    // A read the desk cancelled has nothing to tell.
    const QString text = m_result->FailureText();
    // The screen stops saying it reads before the box says why.
    emit readMoved();
    if (!text.isEmpty())
        ::MessageBox(m_list, text, QStringLiteral("错误"), MB_OK | MB_ICONERROR);
}

} // namespace platform
