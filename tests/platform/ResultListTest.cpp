// A list shown from a query's result: when the result cannot give back rows
// it had read, the list says once that it is incomplete and ends there,
// never showing fewer rows as if they were all.

#include <platform/MessageBox.h>
#include <platform/ResultList.h>

#include <gtest/gtest.h>

#include <QTreeWidget>

#include <memory>

namespace {

// A result read whole whose store stops giving its rows back after `good`.
class StoreLostAfter final : public platform::RowResult {
public:
    StoreLostAfter(qint64 rows, qint64 good)
        : m_rows(rows)
        , m_good(good)
    {
    }

    void Start(std::function<void()>) override {}
    void WaitFor(qint64) const override {}
    bool WaitForEnd(int) const override { return true; }
    State GetState() const override { return m_state; }
    qint64 Count() const override { return m_rows; }
    qint64 FirstPageCount() const override { return 200; }
    std::vector<platform::TextRow> Rows(qint64 first, qint64 count) const override
    {
        std::vector<platform::TextRow> rows;
        for (qint64 r = first; r < std::min(m_rows, first + count); ++r) {
            if (r >= m_good) {
                m_state = State::Failed;
                break;
            }
            rows.push_back({{QString::number(r)}, r + 1});
        }
        return rows;
    }
    QString FailureText() const override
    {
        return m_state == State::Failed ? QStringLiteral("查询失败：读取数据时出错。\nEIO") : QString();
    }

private:
    qint64 m_rows;
    qint64 m_good;
    mutable State m_state = State::Complete;
};

TEST(ResultListTest, RowsTheResultCannotGiveBackEndTheListAsIncompleteAndAreToldOnce)
{
    platform::MessageBoxScript boxes;
    QTreeWidget list;
    platform::ResultList shown(&list, 200);
    shown.Show(std::make_unique<StoreLostAfter>(1000, 250));
    ASSERT_EQ(list.topLevelItemCount(), 200);
    EXPECT_TRUE(shown.HasMore());

    EXPECT_TRUE(shown.FetchMore());
    // The 50 rows it gave, then the row that says the list is incomplete.
    ASSERT_EQ(list.topLevelItemCount(), 251);
    EXPECT_EQ(list.topLevelItem(249)->text(0), QStringLiteral("249"));
    EXPECT_EQ(list.topLevelItem(250)->text(0), platform::ResultList::IncompleteText());
    EXPECT_FALSE(shown.HasMore());
    EXPECT_FALSE(shown.FetchMore());
    shown.FetchAll();
    EXPECT_EQ(list.topLevelItemCount(), 251);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("查询失败：读取数据时出错。\nEIO"));
}

} // namespace
