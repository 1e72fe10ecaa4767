// A report list is a view over its result's store: appending a page and
// painting read the page and what is on screen, whatever the list holds;
// rows taken out, replaced and added keep their order and keys; check
// boxes follow 全选 and stay off the row that says a list is incomplete;
// the cells show cut as every item view's do; and a result read whole is
// freed off the window's thread when the list lets it go.

#include <platform/BackgroundRelease.h>
#include <platform/PlainText.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <thread>
#include <typeinfo>

namespace {

// A result of `rows` rows read whole (or, `reading`, still read), made as
// they are asked for; it counts the rows it gives and tells on which thread
// it was destroyed.
class CountedRows final : public platform::RowResult {
public:
    explicit CountedRows(qint64 rows, bool reading = false)
        : m_rows(rows)
        , m_reading(reading)
    {
    }
    ~CountedRows() override
    {
        if (m_destroyedOn)
            *m_destroyedOn = std::this_thread::get_id();
    }

    void Start(std::function<void()>) override {}
    void WaitFor(qint64) const override {}
    bool WaitForEnd(int) const override { return !m_reading; }
    State GetState() const override { return m_reading ? State::Reading : State::Complete; }
    qint64 Count() const override { return m_rows; }
    qint64 FirstPageCount() const override { return std::min<qint64>(m_rows, m_firstPage); }
    std::vector<platform::TextRow> Rows(qint64 first, qint64 count) const override
    {
        std::vector<platform::TextRow> rows;
        for (qint64 r = first; r < std::min(m_rows, first + count); ++r)
            rows.push_back({{QString::number(r), QStringLiteral("行%1").arg(r)}, r + 1});
        m_given += qint64(rows.size());
        return rows;
    }
    QString FailureText() const override { return {}; }

    qint64 Given() const { return m_given; }
    void SetFirstPage(qint64 rows) { m_firstPage = rows; }
    void TellDestroyedOn(std::thread::id* where) { m_destroyedOn = where; }

private:
    qint64 m_rows;
    bool m_reading;
    qint64 m_firstPage = 200;
    mutable std::atomic<qint64> m_given{0};
    std::thread::id* m_destroyedOn = nullptr;
};

std::unique_ptr<platform::RowListView> ShownList()
{
    std::unique_ptr<platform::RowListView> list(
        platform::NumberedRowList(nullptr, 1041, {{QStringLiteral("编号"), 100}, {QStringLiteral("文字"), 200}}));
    list->resize(320, 240);
    list->show();
    QCoreApplication::processEvents();
    return list;
}

// The rows read from the store to append a page to a list showing `shown`
// rows and paint it, at its top and at its end.
qint64 RowsReadToAppendAPageAt(qint64 shown)
{
    constexpr int kPageRows = 200;
    const std::unique_ptr<platform::RowListView> list = ShownList();
    platform::ResultList pager(list.get(), kPageRows);
    auto result = std::make_shared<CountedRows>(shown + kPageRows);
    result->SetFirstPage(shown);
    pager.Show(result);
    EXPECT_EQ(list->RowCount(), shown);
    QCoreApplication::processEvents();
    list->viewport()->repaint();
    const qint64 before = result->Given();

    EXPECT_TRUE(pager.FetchMore());
    QCoreApplication::processEvents();
    list->viewport()->repaint();
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    list->viewport()->repaint();
    list->scrollToTop();
    list->viewport()->repaint();
    EXPECT_EQ(list->RowCount(), shown + kPageRows);
    EXPECT_EQ(list->Text(int(shown + kPageRows - 1), 1), QStringLiteral("行%1").arg(shown + kPageRows - 1));
    return result->Given() - before;
}

TEST(RowListTest, AppendingAPageReadsThePageAndWhatIsOnScreenWhateverTheListHolds)
{
    const qint64 few = RowsReadToAppendAPageAt(2000);
    const qint64 many = RowsReadToAppendAPageAt(1000000);
    // The page, to know the store gives it back, and a screenful or two.
    EXPECT_LE(few, 200 + 2 * 128);
    EXPECT_EQ(many, few);
}

// A list of ten result rows 0..9 (keys 1..10).
class RowListRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_rows.SetHeaders({QStringLiteral("编号"), QStringLiteral("文字")});
        m_rows.SetResult(std::make_shared<CountedRows>(10));
        m_rows.ShowResultRows(10);
    }
    QStringList Firsts() const
    {
        QStringList firsts;
        for (int row = 0; row < m_rows.RowCount(); ++row)
            firsts << m_rows.Text(row, 0);
        return firsts;
    }

    platform::RowListModel m_rows;
};

TEST_F(RowListRows, RowsTakenOutReplacedAndAddedKeepTheirOrderAndKeys)
{
    m_rows.RemoveRows({4, 1, 3, 3});
    EXPECT_EQ(Firsts(), (QStringList{"0", "2", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(m_rows.Key(2), 6);
    m_rows.ReplaceRow(2, {{QStringLiteral("五"), QStringLiteral("改")}, 60});
    m_rows.AppendRows({{{QStringLiteral("新"), QStringLiteral("行")}, 99}});
    m_rows.AppendNote(QStringLiteral("（数据没有读完，列表不完整）"));
    EXPECT_EQ(Firsts(), (QStringList{"0", "2", "五", "6", "7", "8", "9", "新", "（数据没有读完，列表不完整）"}));
    EXPECT_EQ(m_rows.Key(2), 60);
    EXPECT_EQ(m_rows.FindKey(60), 2);
    EXPECT_EQ(m_rows.FindKey(99), 7);
    EXPECT_EQ(m_rows.FindKey(6), -1);
    EXPECT_EQ(m_rows.Key(8), 0);
    EXPECT_TRUE(m_rows.IsNote(8));
    EXPECT_FALSE(m_rows.data(m_rows.index(8, 0), Qt::UserRole).isValid());

    // The replaced row taken out, then the added one.
    m_rows.RemoveRow(2);
    m_rows.RemoveRow(6);
    EXPECT_EQ(Firsts(), (QStringList{"0", "2", "6", "7", "8", "9", "（数据没有读完，列表不完整）"}));
    EXPECT_EQ(m_rows.FindKey(60), -1);
    std::vector<std::pair<int, qint64>> visited;
    m_rows.ForEachRow(1, 3, [&](int row, const platform::TextRow& texts) { visited.emplace_back(row, texts.key); });
    EXPECT_EQ(visited, (std::vector<std::pair<int, qint64>>{{1, 3}, {2, 7}, {3, 8}}));
}

TEST_F(RowListRows, ManyRunsTakenOutAtOnceLeaveTheRestInOrder)
{
    m_rows.SetResult(std::make_shared<CountedRows>(100));
    m_rows.ShowResultRows(100);
    std::vector<int> even;
    for (int row = 0; row < 100; row += 2)
        even.push_back(row);
    m_rows.RemoveRows(even);
    ASSERT_EQ(m_rows.RowCount(), 50);
    for (int row = 0; row < 50; ++row)
        EXPECT_EQ(m_rows.Key(row), 2 * row + 2) << row;
}

TEST_F(RowListRows, CheckAllChecksTheRowsListedAndNewRowsFollowTheirOwnSetting)
{
    m_rows.SetCheckable(true);
    m_rows.SetAllChecked(true);
    EXPECT_TRUE(m_rows.IsChecked(9));
    m_rows.SetChecked(3, false);
    EXPECT_FALSE(m_rows.IsChecked(3));

    auto more = std::make_shared<CountedRows>(20);
    m_rows.SetResult(more);
    m_rows.ShowResultRows(10);
    m_rows.SetAllChecked(true);
    // Rows shown after 全选 come unchecked unless the list says otherwise.
    m_rows.ShowResultRows(15);
    EXPECT_TRUE(m_rows.IsChecked(9));
    EXPECT_FALSE(m_rows.IsChecked(10));
    m_rows.SetNewRowsChecked(true);
    m_rows.ShowResultRows(20);
    EXPECT_TRUE(m_rows.IsChecked(19));
    // A click on a box sets it as the view's delegate does.
    EXPECT_TRUE(m_rows.setData(m_rows.index(19, 0), int(Qt::Unchecked), Qt::CheckStateRole));
    EXPECT_FALSE(m_rows.IsChecked(19));

    // The row that says a list is incomplete has no box.
    m_rows.AppendNote(QStringLiteral("（数据没有读完，列表不完整）"));
    m_rows.SetAllChecked(true);
    EXPECT_FALSE(m_rows.IsChecked(20));
    EXPECT_FALSE(m_rows.flags(m_rows.index(20, 0)).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_FALSE(m_rows.data(m_rows.index(20, 0), Qt::CheckStateRole).isValid());
    EXPECT_TRUE(m_rows.flags(m_rows.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
}

TEST(RowListTest, TheSelectedRowIsTheCurrentOneWhileSelectedAndADoubleClickNamesItsRow)
{
    const std::unique_ptr<platform::RowListView> list = ShownList();
    list->Rows()->AppendRows({{{QStringLiteral("1"), QStringLiteral("一")}, 1}, {{QStringLiteral("2"), QStringLiteral("二")}, 2}});
    EXPECT_EQ(list->SelectedRow(), -1);
    list->SetCurrentRow(1);
    EXPECT_EQ(list->SelectedRow(), 1);
    EXPECT_EQ(list->Texts(1), (QStringList{QStringLiteral("2"), QStringLiteral("二")}));
    list->clearSelection();
    EXPECT_EQ(list->SelectedRow(), -1);
    EXPECT_EQ(list->CurrentRow(), 1);

    QSignalSpy doubleClicked(list.get(), &platform::RowListView::rowDoubleClicked);
    const QPoint cell = list->visualRect(list->Rows()->index(0, 1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    ASSERT_EQ(doubleClicked.count(), 1);
    EXPECT_EQ(doubleClicked.front().front().toInt(), 0);
}

// Outside text of two million characters in a cell: shown cut by the
// delegate the plain-text guard gives the view, kept whole in the row.
TEST(RowListTest, ACellShowsItsTextCutByTheGuardsDelegateAndTheRowKeepsItWhole)
{
    const QString text(2'000'000, u'长');
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    platform::RowListView* list =
        platform::NumberedRowList(&window, 1041, {{QStringLiteral("名称"), 200}, {QStringLiteral("金额"), 80}});
    layout->addWidget(list);
    list->Rows()->AppendRows({{{text, QStringLiteral("101")}, 1}});
    window.show();
    QCoreApplication::processEvents();
    window.grab();

    EXPECT_EQ(list->Text(0, 0), text);
    auto* delegate = qobject_cast<QStyledItemDelegate*>(list->itemDelegateForIndex(list->Rows()->index(0, 0)));
    ASSERT_NE(delegate, nullptr);
    EXPECT_NE(typeid(*delegate), typeid(QStyledItemDelegate)) << "the view kept Qt's own delegate";
    EXPECT_EQ(delegate->displayText(list->Rows()->index(0, 0).data(), QLocale()),
              QString(platform::kDisplayLineLength, u'长') + platform::kDisplayCutMark);
    EXPECT_EQ(delegate->displayText(list->Rows()->index(0, 1).data(), QLocale()), QStringLiteral("101"));
}

// Emptied or closed, a list frees a result read whole off its thread; a
// result still read is let go at once, so its read stops.
TEST(RowListTest, AResultReadWholeIsFreedOffTheWindowsThreadAndOneStillReadIsLetGoAtOnce)
{
    std::thread::id destroyedOn;
    {
        auto whole = std::make_shared<CountedRows>(1000);
        whole->TellDestroyedOn(&destroyedOn);
        const std::unique_ptr<platform::RowListView> list = ShownList();
        platform::ResultList pager(list.get(), 200);
        pager.Show(whole);
        whole.reset();
        list->Rows()->Clear();
    }
    ASSERT_TRUE(platform::WaitForBackgroundReleases(10000));
    EXPECT_NE(destroyedOn, std::thread::id());
    EXPECT_NE(destroyedOn, std::this_thread::get_id());

    destroyedOn = {};
    auto reading = std::make_shared<CountedRows>(1000, true);
    reading->TellDestroyedOn(&destroyedOn);
    const std::unique_ptr<platform::RowListView> list = ShownList();
    {
        platform::ResultList pager(list.get(), 200);
        pager.Show(reading);
        reading.reset();
        EXPECT_EQ(list->RowCount(), 200);
    }
    // The pager gone, the list shows nothing of its result, which is let go here.
    EXPECT_EQ(list->RowCount(), 0);
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
}

} // namespace
