#include <reports/ReportRows.h>

#include <platform/DateTime.h>
#include <platform/Money.h>

#include <QDateTime>

namespace reports {

GroupedRowPages::GroupedRowPages(int pageRows)
    : m_pageRows(pageRows > 0 ? pageRows : 200)
{
}

ReportRows GroupedRowPages::Next()
{
    ReportRows rows;
    int detail = 0;
    while (detail < m_pageRows && m_group < GroupCount()) {
        const int limit = m_pageRows - detail;
        ReportRows read = ReadGroup(m_group, !m_inGroup, limit);
        m_inGroup = true;
        const int count = static_cast<int>(read.size());
        detail += count;
        rows.insert(rows.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
        if (count < limit) {
            ReportRows closing = CloseGroup(m_group);
            rows.insert(rows.end(), closing.begin(), closing.end());
            ++m_group;
            m_inGroup = false;
        }
    }
    return rows;
}

ReportRows ReportRowPages::Rest()
{
    SetPageRows(kReadThroughRows);
    ReportRows rows;
    while (!AtEnd()) {
        ReportRows next = Next();
        if (next.empty())
            break;
        rows.insert(rows.end(), std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
    }
    return rows;
}

ReportRows AllRows(ReportRowPages& pages)
{
    ReportRows rows = pages.Rest();
    ReportRows closing = pages.Closing();
    rows.insert(rows.end(), closing.begin(), closing.end());
    return rows;
}

QString Amount(double value)
{
    return money::Format(value);
}

QString Moment(const QDateTime& value)
{
    return platform::FormatDateTime(value);
}

} // namespace reports
