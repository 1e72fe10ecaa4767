#include <platform/MessageBox.h>
#include <platform/ResultList.h>

#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>
#include <limits>

namespace platform {

ResultList::ResultList(QTreeWidget* list, int pageRows, ItemMaker makeItems)
    : QObject(list)
    , m_list(list)
    , m_pageRows(pageRows > 0 ? pageRows : 200)
    , m_makeItems(std::move(makeItems))
{
    QScrollBar* bar = m_list->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        // Only a list that scrolls has an end to reach.
        if (bar->maximum() > 0 && value >= bar->maximum() - bar->pageStep() / 2)
            FetchMore();
    });
}

ResultList::~ResultList() = default;

QString ResultList::IncompleteText()
{
    return QStringLiteral("（数据没有读完，列表不完整）");
}

void ResultList::Show(std::unique_ptr<RowResult> result)
{
    m_result.reset();
    m_list->clear();
    m_shown = 0;
    m_failureTold = false;
    m_incompleteShown = false;
    if (!result)
        return;
    m_result = std::move(result);
    // The read tells its progress from its own thread; the list hears it here.
    m_result->Start([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_result && m_result->GetState() == RowResult::State::Failed)
                    TellFailure();
            },
            Qt::QueuedConnection);
    });
    Append(m_result->FirstPageCount());
    // A first page that could not be read: told, and the list says so.
    if (m_result->GetState() == RowResult::State::Failed && m_shown >= m_result->Count())
        Append(0);
}

void ResultList::Clear()
{
    m_result.reset();
}

bool ResultList::FetchMore()
{
    return Append(m_pageRows);
}

void ResultList::FetchAll()
{
    Append(-1);
}

bool ResultList::WaitForRead(int milliseconds) const
{
    return !m_result || m_result->WaitForEnd(milliseconds);
}

void ResultList::ForEachRowNotShown(const std::function<void(const TextRow& row)>& take) const
{
    if (!m_result)
        return;
    m_result->WaitForEnd();
    constexpr qint64 kBatchRows = 2000;
    for (qint64 first = m_shown; first < m_result->Count(); first += kBatchRows)
        for (const TextRow& row : m_result->Rows(first, kBatchRows))
            take(row);
}

bool ResultList::HasMore() const
{
    if (!m_result || m_incompleteShown)
        return false;
    return m_result->GetState() == RowResult::State::Reading || m_shown < m_result->Count()
           || m_result->GetState() == RowResult::State::Failed;
}

bool ResultList::Append(qint64 rows)
{
    if (!m_result || m_incompleteShown)
        return false;
    if (rows < 0)
        m_result->WaitForEnd();
    else
        m_result->WaitFor(m_shown + rows);
    const qint64 wanted = rows < 0 ? std::numeric_limits<qint64>::max() - m_shown : rows;
    const qint64 readable = std::min(wanted, m_result->Count() - m_shown);
    const std::vector<TextRow> read = m_result->Rows(m_shown, wanted);
    m_shown += qint64(read.size());
    QList<QTreeWidgetItem*> items = Items(read);
    // A failed read ends the list where its rows end, or where the result
    // could not give back rows it had read.
    if (m_result->GetState() == RowResult::State::Failed
        && (m_shown >= m_result->Count() || qint64(read.size()) < readable)) {
        TellFailure();
        m_incompleteShown = true;
        items << new QTreeWidgetItem(QStringList{IncompleteText()});
    }
    if (items.isEmpty())
        return false;
    m_list->addTopLevelItems(items);
    return true;
}

void ResultList::TellFailure()
{
    if (m_failureTold || !m_result)
        return;
    m_failureTold = true;
    ::MessageBox(m_list, m_result->FailureText(), QStringLiteral("错误"), MB_OK | MB_ICONERROR);
}

QList<QTreeWidgetItem*> ResultList::Items(const std::vector<TextRow>& rows) const
{
    if (m_makeItems)
        return m_makeItems(rows);
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows.size()));
    for (const TextRow& row : rows)
        items << new QTreeWidgetItem(row.cells);
    return items;
}

} // namespace platform
