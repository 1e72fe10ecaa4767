// A list shown from a query's result: when the result cannot give back rows
// it had read, the list says once that it is incomplete and ends there,
// never showing fewer rows as if they were all. Shown before its first page
// is read, the list waits for nothing and shows that page when it comes.
// Scrolled to its end, the list shows the rows read so far at once and the
// rest as they come, never waiting for the read; a result it let go is
// heard no more.

#include <platform/MessageBox.h>
#include <platform/OpeningRead.h>
#include <platform/OpeningReadControls.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <memory>
#include <ostream>
#include <thread>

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
    platform::RowListView list;
    platform::ResultList shown(&list, 200);
    shown.Show(std::make_unique<StoreLostAfter>(1000, 250));
    ASSERT_EQ(list.RowCount(), 200);
    EXPECT_TRUE(shown.HasMore());

    EXPECT_TRUE(shown.FetchMore());
    // The 50 rows it gave, then the row that says the list is incomplete.
    ASSERT_EQ(list.RowCount(), 251);
    EXPECT_EQ(list.Text(249, 0), QStringLiteral("249"));
    EXPECT_EQ(list.Text(250, 0), platform::ResultList::IncompleteText());
    EXPECT_FALSE(shown.HasMore());
    EXPECT_FALSE(shown.FetchMore());
    shown.FetchAll();
    EXPECT_EQ(list.RowCount(), 251);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("查询失败：读取数据时出错。\nEIO"));
}

// An opening read's list or combo whose result cannot give back its rows
// as they are appended (a first batch, or a later one) says the read
// failed in their place and runs `failed`, never `filled`.
struct LostRowsCase {
    const char* name;
    bool combo;
    qint64 rows;
    qint64 good;
};

void PrintTo(const LostRowsCase& c, std::ostream* out)
{
    *out << c.name;
}

class OpeningReadLostRowsTest : public ::testing::TestWithParam<LostRowsCase> {};

TEST_P(OpeningReadLostRowsTest, SaysTheReadFailedAndRunsFailedInsteadOfFilled)
{
    const LostRowsCase& c = GetParam();
    platform::MessageBoxScript boxes;
    QComboBox combo;
    QTreeWidget list;
    int filled = 0;
    QStringList failures;
    auto read = std::make_shared<StoreLostAfter>(c.rows, c.good);
    if (c.combo)
        platform::FillComboWhenRead(
            &combo, read, [&] { ++filled; }, [&](const QString& failure) { failures << failure; });
    else
        platform::FillListWhenRead(
            &list, read, {}, [&] { ++filled; }, [&](const QString& failure) { failures << failure; });
    ASSERT_TRUE(platform::AwaitOpeningReads(c.combo ? static_cast<QObject*>(&combo) : &list, 30000));
    EXPECT_EQ(filled, 0);
    EXPECT_EQ(failures, QStringList{QStringLiteral("查询失败：读取数据时出错。\nEIO")});
    if (c.combo)
        EXPECT_TRUE(platform::ComboReadFailed(&combo));
    else
        EXPECT_TRUE(platform::ListReadFailed(&list));
    EXPECT_TRUE(boxes.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Batches, OpeningReadLostRowsTest,
                         ::testing::Values(LostRowsCase{"listFirstBatch", false, 300, 150},
                                           LostRowsCase{"listLaterBatch", false, 50000, 40000},
                                           LostRowsCase{"comboFirstRows", true, 300, 150},
                                           LostRowsCase{"comboLaterBatch", true, 5000, 4500}),
                         [](const auto& info) { return std::string(info.param.name); });

// A result whose rows become readable when the test says, from another
// thread, as a read behind the list makes them; the list must never wait
// for it.
class RowsAsTheyCome final : public platform::RowResult {
public:
    // `firstPage` rows readable at the start; none, and no first page yet,
    // with `firstPageRead` false.
    explicit RowsAsTheyCome(qint64 firstPage, bool firstPageRead = true)
        : m_count(firstPageRead ? firstPage : 0)
        , m_firstPage(firstPageRead)
    {
    }
    bool HasFirstPage() const override { return m_firstPage; }
    bool WaitForFirstPage(int) const override
    {
        ADD_FAILURE() << "the window waited for the first page";
        return m_firstPage;
    }

    void Start(std::function<void()> changed) override { m_changed = std::move(changed); }
    void WaitFor(qint64) const override { ADD_FAILURE() << "the window waited for rows"; }
    bool WaitForEnd(int) const override
    {
        ADD_FAILURE() << "the window waited for the read's end";
        return false;
    }
    State GetState() const override { return m_complete ? State::Complete : State::Reading; }
    qint64 Count() const override { return m_count; }
    qint64 FirstPageCount() const override { return 200; }
    std::vector<platform::TextRow> Rows(qint64 first, qint64 count) const override
    {
        std::vector<platform::TextRow> rows;
        for (qint64 r = first; r < std::min<qint64>(m_count, first + count); ++r)
            rows.push_back({{QString::number(r)}, r + 1});
        return rows;
    }
    QString FailureText() const override { return QString(); }

    // `rows` more rows readable (the last ones when `last`), the first page
    // with them, told from a thread of the read's own.
    void Read(qint64 rows, bool last)
    {
        std::thread([this, rows, last] {
            m_count += rows;
            m_firstPage = true;
            m_complete = last;
            m_changed();
        }).join();
    }

private:
    std::atomic<qint64> m_count;
    std::atomic<bool> m_firstPage;
    std::atomic<bool> m_complete{false};
    std::function<void()> m_changed;
};

// The list's rows are `rows` once the window has handled what came, within
// a generous bound.
bool ListReaches(const platform::RowListView& list, int rows)
{
    const QDeadlineTimer deadline(10000);
    while (list.RowCount() < rows && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return list.RowCount() == rows;
}

void ScrollToTheEnd(platform::RowListView& list)
{
    list.doItemsLayout();
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
}

TEST(ResultListTest, ScrolledToItsEndTheListShowsTheRowsReadSoFarAndTheRestOfThePageAsTheyCome)
{
    platform::RowListView list;
    list.resize(300, 200);
    list.show();
    platform::ResultList shown(&list, 200);
    auto result = std::make_shared<RowsAsTheyCome>(200);
    shown.Show(result);
    ASSERT_EQ(list.RowCount(), 200);

    // Nothing more read yet: the scroll returns with the list as it was.
    ScrollToTheEnd(list);
    EXPECT_EQ(list.RowCount(), 200);
    EXPECT_TRUE(shown.HasMore());
    // The rows of the page it asked for as they come, not more.
    result->Read(150, false);
    EXPECT_TRUE(ListReaches(list, 350));
    result->Read(300, true);
    EXPECT_TRUE(ListReaches(list, 400));
    QCoreApplication::processEvents();
    EXPECT_EQ(list.RowCount(), 400);
    EXPECT_TRUE(shown.HasMore());
    // Read whole: each scroll shows its page at once.
    ScrollToTheEnd(list);
    EXPECT_EQ(list.RowCount(), 600);
    ScrollToTheEnd(list);
    EXPECT_EQ(list.RowCount(), 650);
    EXPECT_EQ(list.Text(649, 0), QStringLiteral("649"));
    EXPECT_FALSE(shown.HasMore());
}

// Shown before its first page is read: the list returns empty, and shows
// the first page once the read tells it, then pages as it is scrolled.
TEST(ResultListTest, AListShownBeforeItsFirstPageShowsItWhenItComes)
{
    platform::RowListView list;
    list.resize(300, 200);
    list.show();
    platform::ResultList shown(&list, 200);
    auto result = std::make_shared<RowsAsTheyCome>(200, false);
    shown.Show(result);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_TRUE(shown.HasMore());

    result->Read(250, false);
    EXPECT_TRUE(ListReaches(list, 200));
    QCoreApplication::processEvents();
    EXPECT_EQ(list.RowCount(), 200);
    ScrollToTheEnd(list);
    EXPECT_EQ(list.RowCount(), 250);
}

// A new result shown: the one before is no more heard by the list, and it
// lives on while another (an export writing it) holds it.
TEST(ResultListTest, AResultTheListLetGoIsHeardNoMoreAndLivesWhileAnotherHoldsIt)
{
    platform::RowListView list;
    list.resize(300, 200);
    list.show();
    platform::ResultList shown(&list, 200);
    auto before = std::make_shared<RowsAsTheyCome>(200);
    shown.Show(before);
    ScrollToTheEnd(list);
    const std::shared_ptr<const platform::RowResult> held = shown.SharedResult();
    ASSERT_EQ(held.get(), before.get());

    shown.Show(std::make_shared<RowsAsTheyCome>(10));
    before->Read(300, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.RowCount(), 10);
    EXPECT_EQ(held->Count(), 500);
    shown.Clear();
    EXPECT_EQ(shown.Result(), nullptr);
    EXPECT_EQ(held.use_count(), 2); // `held` and `before`
}

// A result whose read ends only when the test says; waiting for its end is
// bounded as the real one's is.
class ReadEndsWhenTold final : public platform::RowResult {
public:
    void Start(std::function<void()>) override {}
    void WaitFor(qint64) const override { ADD_FAILURE() << "the window waited for rows"; }
    bool WaitForEnd(int milliseconds) const override
    {
        const QDeadlineTimer deadline(std::max(milliseconds, 0));
        while (!m_ended && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_ended;
    }
    State GetState() const override { return m_ended ? State::Complete : State::Reading; }
    qint64 Count() const override { return m_ended ? 700 : 200; }
    qint64 FirstPageCount() const override { return 200; }
    std::vector<platform::TextRow> Rows(qint64 first, qint64 count) const override
    {
        std::vector<platform::TextRow> rows;
        for (qint64 r = first; r < std::min(Count(), first + count); ++r)
            rows.push_back({{QString::number(r)}, r + 1});
        return rows;
    }
    QString FailureText() const override { return QString(); }

    void End() { m_ended = true; }

private:
    std::atomic<bool> m_ended{false};
};

// The rows not shown yet (a 删除 or an SMS after 全选) are awaited with the
// window answering and a 取消 that gives nothing; once read they are given
// whole, in order.
TEST(ResultListTest, TheRowsNotShownAreAwaitedWithTheWindowAnsweringAndCancelGivesNothing)
{
    platform::RowListView list;
    platform::ResultList shown(&list, 200);
    auto result = std::make_shared<ReadEndsWhenTold>();
    shown.Show(result);
    ASSERT_EQ(list.RowCount(), 200);

    // 取消 pressed once the window's own timer has run a few times.
    int ticks = 0;
    QTimer window;
    window.setInterval(5);
    QObject::connect(&window, &QTimer::timeout, [&ticks] {
        if (++ticks >= 5)
            testsupport::PressLongTaskCancel();
    });
    window.start();
    int given = 0;
    EXPECT_FALSE(shown.ForEachRowNotShown([&given](const platform::TextRow&) { ++given; }));
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(given, 0);
    window.stop();

    // The read ends while the window waits: the 500 rows not shown, in order.
    ticks = 0;
    QTimer end;
    end.setInterval(5);
    QObject::connect(&end, &QTimer::timeout, [&ticks, &result] {
        if (++ticks == 5)
            result->End();
    });
    end.start();
    std::vector<qint64> keys;
    EXPECT_TRUE(shown.ForEachRowNotShown([&keys](const platform::TextRow& row) { keys.push_back(row.key); }));
    ASSERT_EQ(keys.size(), 500u);
    EXPECT_EQ(keys.front(), 201);
    EXPECT_EQ(keys.back(), 700);
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(list.RowCount(), 200);
}

} // namespace
