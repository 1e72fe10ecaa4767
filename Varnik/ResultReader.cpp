/*
 * Hands out a query result row by row from a local buffer of fetched rows. Next refills the buffer
 * only when it runs dry; a refill that brings no rows ends in an exception, the end, cancellation,
 * or a short wait and another look. The position only moves forward, so a reader makes one pass.
 */
#include <Varnik/QueryResult.h>
#include <Varnik/ResultReader.h>

#include <algorithm>
#include <optional>

namespace varnik {

namespace {

constexpr qint64 kBatchRows = 2000;
constexpr int kLookMilliseconds = 50;

} // namespace

ResultReader::ResultReader(const platform::RowResult& result, std::function<bool()> cancelled,
                           std::function<void(bool waiting)> waiting)
    : m_result(result)
    , m_cancelled(std::move(cancelled))
    , m_waiting(std::move(waiting))
{
}

void ResultReader::TellWaiting(bool waiting)
{
    if (m_waiting && waiting != m_toldWaiting) {
        m_toldWaiting = waiting;
        m_waiting(waiting);
    }
}

bool ResultReader::Next(platform::TextRow& row)
{
    using State = platform::RowResult::State;
    while (m_next >= m_batch.size()) {
        m_batch.clear();
        m_next = 0;
        // The state before the count: once the read has ended, the count is its last.
        const State state = m_result.GetState();
        const qint64 readable = m_result.Count() - m_given;
        TellWaiting(state == State::Reading && m_result.Waiting());
        if (readable > 0) {
            // With 4500 rows readable, successive refills ask for 2000, 2000 and 500.
            m_batch = m_result.Rows(m_given, std::min(readable, kBatchRows));
            m_given += qint64(m_batch.size());
            // Fewer than readable: the result has failed.
            if (!m_batch.empty())
                continue;
        }
        // Asked again because the read may have failed since the first look.
        if (state == State::Failed || m_result.GetState() == State::Failed)
            throw Failure();
        // Uses the earlier state: a read completing after it goes round once more, so its last
        // rows are not missed.
        if (state == State::Complete)
            return false;
        if (m_cancelled && m_cancelled())
            return false;
        m_result.WaitForEnd(kLookMilliseconds);
    }
    row = std::move(m_batch[m_next++]);
    return true;
}

CAdoError ResultReader::Failure() const
{
    // Any other kind of result, or no stored error, falls back to the plain failure text.
    if (const auto* query = dynamic_cast<const QueryResult*>(&m_result))
        if (const std::optional<CAdoError> failure = query->Failure())
            return *failure;
    return CAdoError(m_result.FailureText());
}

} // namespace varnik
