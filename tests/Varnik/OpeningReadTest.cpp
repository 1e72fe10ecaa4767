// What a page or dialog reads as it opens, on each engine: the control
// shows at once with its first entry, the window answering while the read
// is held, and fills once the read has ended, through a read connection of
// its own; a read that fails, or that cannot connect, says so in Chinese in
// the place of the entries, its first entry still usable, with no box; a
// newer read of the same control replaces one not yet shown; a control
// closed while its read runs lets it go without waiting; several lists are
// read in one snapshot, and the tests' wait shows the reads that showing
// starts too.

#include <DatabaseTest.h>
#include <PostgresProxy.h>
#include <ServerRefusalCases.h>
#include <TestSupport.h>
#include <WindowGaps.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/BusyWait.h>
#include <Tablor/RowLock.h>

#include <platform/AbandonedWork.h>
#include <platform/MessageBox.h>
#include <platform/OpeningRead.h>
#include <platform/OpeningReadControls.h>
#include <platform/PressReadNotice.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>

using testsupport::Engine;

namespace {

using testsupport::WindowGaps;

const QString kKinds = QStringLiteral("select * from kinds order by nkey");

// Runs the window's events until `done`, within a generous bound.
template <class Done>
bool RunUntil(Done done)
{
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

QStringList Entries(const QComboBox& combo)
{
    QStringList entries;
    for (int i = 0; i < combo.count(); ++i)
        entries << combo.itemText(i);
    return entries;
}

bool EntryEnabled(const QComboBox& combo, int index)
{
    const auto* model = qobject_cast<const QStandardItemModel*>(combo.model());
    return model && model->item(index) && model->item(index)->isEnabled();
}

// A combo with the first entry a filter has, "所有系统".
std::unique_ptr<QComboBox> SystemCombo()
{
    auto combo = std::make_unique<QComboBox>();
    combo->addItem(QStringLiteral("所有系统"), 0);
    combo->setCurrentIndex(0);
    return combo;
}

class OpeningReadTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        m_scratch = std::make_unique<testsupport::ScratchDatabase>(GetParam());
        if (!m_scratch->Available())
            GTEST_SKIP() << "no PostgreSQL test cluster";
        ASSERT_EQ(m_db.Open(m_scratch->ConnectionString()), 1);
        Run(QStringLiteral("create table kinds (nkey integer primary key, strname varchar(50))"));
        Run(QStringLiteral("insert into kinds (nkey, strname) values (1, '客房'), (2, '洗浴')"));
        m_global = std::make_unique<CGlobal>();
        ASSERT_EQ(m_global->InitGlobal(m_scratch->ConnectionString()), 1);
    }
    void TearDown() override
    {
        // Reads let go end before their database goes.
        EXPECT_TRUE(platform::WaitForAbandonedWork(60000));
        m_global.reset();
        m_db.Close();
        m_scratch.reset();
    }

    void Run(const QString& sql)
    {
        CADORecordset rs(&m_db);
        rs.Execute(sql, {});
    }

    std::shared_ptr<platform::RowResult> Kinds(const QString& sql = kKinds)
    {
        return varnik::OpeningRows(m_global.get(), sql, {}, {QStringLiteral("strname")}, QStringLiteral("nkey"));
    }

    platform::MessageBoxScript m_boxes;
    std::unique_ptr<testsupport::ScratchDatabase> m_scratch;
    CADODatabase m_db;
    std::unique_ptr<CGlobal> m_global;
};

// The read held before its statement: the combo is there at once with its
// first entry chosen, the window's thread answering throughout; once let
// go the kinds follow it, their keys as the entries' data, the first entry
// still chosen.
TEST_P(OpeningReadTest, TheComboShowsAtOnceAndFillsOnceItsReadHasEnded)
{
    auto combo = SystemCombo();
    {
        testsupport::HeldStatements held(kKinds);
        const WindowGaps gaps;
        platform::FillComboWhenRead(combo.get(), Kinds());
        ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
        EXPECT_TRUE(platform::OpeningReadsPending(combo.get()));
        EXPECT_EQ(Entries(*combo), QStringList{QStringLiteral("所有系统")});
        // The window goes on while the read is held.
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(Entries(*combo), QStringList{QStringLiteral("所有系统")});
        EXPECT_LT(gaps.Longest(), 2000) << "the window's thread waited for the read";
    }
    ASSERT_TRUE(RunUntil([&] { return !platform::OpeningReadsPending(combo.get()); }));
    EXPECT_EQ(Entries(*combo), (QStringList{QStringLiteral("所有系统"), QStringLiteral("客房"), QStringLiteral("洗浴")}));
    EXPECT_EQ(combo->itemData(2).toInt(), 2);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_FALSE(platform::ComboReadFailed(combo.get()));
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// A statement that fails, and a context whose database cannot be reached:
// the combo ends in one disabled entry that says the read failed, its tip
// (and the combo's) the reason in the system's words, never an empty list;
// its first entry stays chosen and usable; no box is shown.
TEST_P(OpeningReadTest, AReadThatFailsSaysSoInThePlaceOfTheEntries)
{
    struct Case {
        const char* name;
        bool unreachable;
        const char* told;
    };
    for (const Case& c : {Case{"statementFails", false, "读取失败：读取数据时出错。\n"},
                          Case{"noConnection", true, "读取失败：连接不上数据库。\n"}}) {
        SCOPED_TRACE(c.name);
        std::optional<testsupport::FailingStatements> failing;
        CGlobal unreachable;
        CGlobal* global = m_global.get();
        if (c.unreachable) {
            unreachable.InitGlobal(QStringLiteral("Provider=SQLite;Data Source=%1/missing;Initial Catalog=none")
                                       .arg(m_scratch->Folder()));
            global = &unreachable;
        } else {
            failing.emplace(kKinds);
        }
        auto combo = SystemCombo();
        platform::FillComboWhenRead(
            combo.get(), varnik::OpeningRows(global, kKinds, {}, {QStringLiteral("strname")}, QStringLiteral("nkey")));
        testsupport::AwaitOpeningReads(combo.get());
        ASSERT_EQ(Entries(*combo), (QStringList{QStringLiteral("所有系统"), platform::ReadFailedEntryText()}));
        EXPECT_EQ(platform::ReadFailedEntryText(), QStringLiteral("读取失败…"));
        EXPECT_TRUE(platform::ComboReadFailed(combo.get()));
        EXPECT_TRUE(EntryEnabled(*combo, 0));
        EXPECT_FALSE(EntryEnabled(*combo, 1));
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_EQ(combo->currentData().toInt(), 0);
        EXPECT_TRUE(combo->toolTip().startsWith(QString::fromUtf8(c.told))) << combo->toolTip().toStdString();
        EXPECT_GT(combo->toolTip().size(), QString::fromUtf8(c.told).size()) << "no reason given";
        EXPECT_EQ(combo->itemData(1, Qt::ToolTipRole).toString(), combo->toolTip());
        EXPECT_TRUE(m_boxes.Texts().empty());
    }
}

// A combo with no entry of its own whose read fails chooses nothing; its
// next read that succeeds takes the failure and its tip away.
TEST_P(OpeningReadTest, TheNextReadThatSucceedsTakesTheFailureAway)
{
    QComboBox combo;
    {
        const testsupport::FailingStatements failing(kKinds);
        platform::FillComboWhenRead(&combo, Kinds());
        testsupport::AwaitOpeningReads(&combo);
    }
    EXPECT_EQ(Entries(combo), QStringList{platform::ReadFailedEntryText()});
    EXPECT_EQ(combo.currentIndex(), -1);
    bool filled = false;
    platform::FillComboWhenRead(&combo, Kinds(), [&filled] { filled = true; });
    testsupport::AwaitOpeningReads(&combo);
    EXPECT_TRUE(filled);
    EXPECT_EQ(Entries(combo), (QStringList{QStringLiteral("客房"), QStringLiteral("洗浴")}));
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_TRUE(combo.toolTip().isEmpty());
}

// The combo's read replaced by a newer one (another 系统 chosen) while the
// first is held: the first shows nothing, also once it ends, and the newer
// shows its rows alone.
TEST_P(OpeningReadTest, ANewerReadOfTheSameControlReplacesOneNotShown)
{
    auto combo = SystemCombo();
    testsupport::HeldStatements held(kKinds, 1);
    platform::FillComboWhenRead(combo.get(), Kinds());
    ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
    platform::FillComboWhenRead(combo.get(), Kinds(QStringLiteral("select * from kinds where nkey=2")));
    testsupport::AwaitOpeningReads(combo.get());
    EXPECT_EQ(Entries(*combo), (QStringList{QStringLiteral("所有系统"), QStringLiteral("洗浴")}));
    held.Release();
    ASSERT_TRUE(platform::WaitForAbandonedWork(30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(Entries(*combo), (QStringList{QStringLiteral("所有系统"), QStringLiteral("洗浴")}));
}

// A page closed while its read is held: it goes at once, without waiting
// for the read; the read ends behind it once let through, showing nothing.
TEST_P(OpeningReadTest, APageClosedWhileItsReadRunsLetsTheReadGoWithoutWaiting)
{
    auto page = std::make_unique<QWidget>();
    auto* combo = new QComboBox(page.get());
    testsupport::HeldStatements held(kKinds);
    platform::FillComboWhenRead(combo, Kinds());
    ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
    QElapsedTimer closing;
    closing.start();
    page.reset();
    EXPECT_LT(closing.elapsed(), 1000) << "closing the page waited for its read";
    EXPECT_FALSE(platform::WaitForAbandonedWork(0)) << "the read did not run on behind the page";
    held.Release();
    EXPECT_TRUE(platform::WaitForAbandonedWork(30000));
    QCoreApplication::processEvents();
}

// Several lists read together in one snapshot, as one value: the page is
// told once, with all of them; the control it fills from them starts a
// read of its own as it is shown, and the tests' wait on the page shows
// that one too.
TEST_P(OpeningReadTest, OneReadTakesSeveralListsAndTheWaitShowsTheReadsShowingStarts)
{
    struct Lists {
        std::vector<platform::TextRow> kinds;
        std::vector<platform::TextRow> second;
    };
    QWidget page;
    auto* combo = new QComboBox(&page);
    int told = 0;
    varnik::ReadOnOpening<Lists>(
        &page, m_global.get(),
        [](CADODatabase& db) {
            Lists lists;
            lists.kinds = varnik::ReadRows(db, kKinds, {}, {QStringLiteral("strname")}, QStringLiteral("nkey"));
            lists.second = varnik::ReadRows(db, QStringLiteral("select * from kinds where nkey=?"), {2},
                                            {QStringLiteral("strname")});
            return lists;
        },
        [&](Lists lists) {
            ++told;
            platform::AppendComboRows(combo, lists.kinds);
            EXPECT_EQ(lists.second.size(), 1u);
            EXPECT_EQ(lists.second.front().key, 0);
            platform::FillComboWhenRead(combo, Kinds(QStringLiteral("select * from kinds where nkey=1")));
        });
    testsupport::AwaitOpeningReads(&page);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(platform::OpeningReadsPending(&page));
    EXPECT_EQ(Entries(*combo), (QStringList{QStringLiteral("客房"), QStringLiteral("洗浴"), QStringLiteral("客房")}));
}

// A value read that fails tells the page why, in the system's words, and
// gives it no value.
TEST_P(OpeningReadTest, AValueReadThatFailsTellsWhyAndGivesNoValue)
{
    const testsupport::FailingStatements failing(kKinds);
    QWidget page;
    bool shown = false;
    QString failure;
    varnik::ReadOnOpening<std::vector<platform::TextRow>>(
        &page, m_global.get(),
        [](CADODatabase& db) { return varnik::ReadRows(db, kKinds, {}, {QStringLiteral("strname")}); },
        [&](std::vector<platform::TextRow>) { shown = true; }, [&](const QString& text) { failure = text; });
    testsupport::AwaitOpeningReads(&page);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(failure.startsWith(QStringLiteral("读取失败：读取数据时出错。\n"))) << failure.toStdString();
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// A list of rows a page shows first: it keeps what it showed until its
// read has ended, then shows the rows read with their keys; a read that
// fails leaves one row saying so, which carries no key, never an empty list.
TEST_P(OpeningReadTest, AListShowsItsRowsOnceReadOrOneRowSayingTheReadFailed)
{
    QTreeWidget list;
    list.setColumnCount(2);
    new QTreeWidgetItem(&list, QStringList{QStringLiteral("旧")});
    {
        testsupport::HeldStatements held(kKinds);
        platform::FillListWhenRead(
            &list,
            varnik::OpeningRows(m_global.get(), kKinds, {}, {QStringLiteral("strname"), QStringLiteral("nkey")},
                                QStringLiteral("nkey")),
            [](QTreeWidgetItem* item, const platform::TextRow&) { item->setCheckState(0, Qt::Unchecked); });
        ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
        EXPECT_EQ(testsupport::ListRows(&list), QStringList{QStringLiteral("旧|")});
    }
    testsupport::AwaitOpeningReads(&list);
    EXPECT_EQ(testsupport::ListRows(&list), (QStringList{QStringLiteral("客房|1"), QStringLiteral("洗浴|2")}));
    EXPECT_EQ(list.topLevelItem(1)->data(0, Qt::UserRole).toInt(), 2);
    EXPECT_EQ(list.topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(platform::ListReadFailed(&list));

    const testsupport::FailingStatements failing(kKinds);
    platform::FillListWhenRead(&list, Kinds());
    testsupport::AwaitOpeningReads(&list);
    ASSERT_TRUE(platform::ListReadFailed(&list));
    EXPECT_EQ(list.topLevelItem(0)->text(0), platform::ReadFailedEntryText());
    EXPECT_TRUE(list.topLevelItem(0)->data(0, Qt::UserRole).isNull());
    EXPECT_FALSE(list.topLevelItem(0)->flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(list.topLevelItem(0)->toolTip(0).startsWith(QStringLiteral("读取失败：读取数据时出错。\n")));
}

// A list of 120,005 entries (as many 分店 as a venue's card movements
// might carry): the window answers while the list fills a batch at a time,
// drops down and closes, and the list is whole: every entry in the order
// read with its key after the entry it had, which stays chosen, and the
// last one can be chosen and is told by its key.
TEST_P(OpeningReadTest, ALongListFillsInBatchesWithTheWindowAnsweringAndIsWhole)
{
    constexpr int kEntries = 120005;
    Run(QStringLiteral("create table venues (nkey integer primary key, strname varchar(50))"));
    Run(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                       "insert into venues (nkey, strname) select i, '分店' || cast(i as varchar(10)) from n")
            .arg(kEntries));
    auto window = std::make_unique<QWidget>();
    auto* combo = new QComboBox(window.get());
    combo->addItem(QStringLiteral("所有分店"), 0);
    combo->setCurrentIndex(0);
    window->show();
    qint64 filling = 0;
    {
        const WindowGaps gaps;
        platform::FillComboWhenRead(combo, varnik::OpeningRows(m_global.get(),
                                                               QStringLiteral("select * from venues order by nkey"),
                                                               {}, {QStringLiteral("strname")}, QStringLiteral("nkey")));
        ASSERT_TRUE(RunUntil([&] { return !platform::OpeningReadsPending(combo); }));
        combo->showPopup();
        QCoreApplication::processEvents();
        combo->hidePopup();
        QCoreApplication::processEvents();
        filling = gaps.Longest();
    }
    // Well over what the batches take; filled in one go, the list held the window for seconds.
    EXPECT_LT(filling, 1000) << "the window's thread waited for the list";

    ASSERT_EQ(combo->count(), kEntries + 1);
    EXPECT_EQ(combo->currentIndex(), 0);
    for (int entry = 1; entry <= kEntries; entry += 997) {
        EXPECT_EQ(combo->itemText(entry), QStringLiteral("分店%1").arg(entry));
        EXPECT_EQ(combo->itemData(entry).toInt(), entry);
    }
    EXPECT_EQ(combo->itemText(kEntries), QStringLiteral("分店%1").arg(kEntries));
    combo->setCurrentIndex(kEntries);
    EXPECT_EQ(combo->currentData().toInt(), kEntries);
    EXPECT_FALSE(platform::ComboReadFailed(combo));
    EXPECT_TRUE(m_boxes.Texts().empty());

    qint64 closing = 0;
    {
        const WindowGaps gaps;
        window.reset();
        QCoreApplication::processEvents();
        closing = gaps.Longest();
    }
    EXPECT_LT(closing, 1000) << "closing the list held the window";
}

// A read a button makes in an open dialog: from the press until it is
// shown the dialog says "读取中…" and the button and the controls that act
// on what it shows are off; then they are on again, except one that was
// off already, and what was typed meanwhile stays over what the read shows.
// A read that fails is said in the line with the button to press again.
TEST_P(OpeningReadTest, AButtonsReadSaysItReadsUntilShownAndKeepsWhatWasTyped)
{
    QWidget dialog;
    auto* query = new QPushButton(QStringLiteral("查询"), &dialog);
    auto* exportButton = new QPushButton(QStringLiteral("导出"), &dialog);
    auto* offAlready = new QPushButton(QStringLiteral("打印"), &dialog);
    offAlready->setEnabled(false);
    auto* edit = new QLineEdit(&dialog);
    auto* notice = new platform::PressReadNotice(&dialog, query, {exportButton, offAlready});
    std::vector<platform::TextRow> shown;
    const auto press = [&] {
        varnik::ReadOnPress<std::vector<platform::TextRow>>(
            notice, m_global.get(),
            [](CADODatabase& db) { return varnik::ReadRows(db, kKinds, {}, {QStringLiteral("strname")}); },
            [&](std::vector<platform::TextRow> rows) {
                shown = std::move(rows);
                edit->setText(QStringLiteral("读过"));
            });
    };
    {
        testsupport::HeldStatements held(kKinds);
        press();
        EXPECT_TRUE(notice->Reading());
        EXPECT_TRUE(notice->ShowsLoading());
        EXPECT_FALSE(query->isEnabled());
        EXPECT_FALSE(exportButton->isEnabled());
        ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(edit, &key);
        ASSERT_EQ(edit->text(), QStringLiteral("a"));
    }
    testsupport::AwaitOpeningReads(&dialog);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].cells, QStringList{QStringLiteral("洗浴")});
    EXPECT_EQ(edit->text(), QStringLiteral("a")) << "the read wrote over what was typed";
    EXPECT_FALSE(notice->Reading());
    EXPECT_FALSE(notice->isVisibleTo(&dialog));
    EXPECT_TRUE(query->isEnabled());
    EXPECT_TRUE(exportButton->isEnabled());
    EXPECT_FALSE(offAlready->isEnabled()) << "a control off for its own reasons was switched on";

    const testsupport::FailingStatements failing(kKinds);
    press();
    testsupport::AwaitOpeningReads(&dialog);
    EXPECT_TRUE(notice->isVisibleTo(&dialog));
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("读取失败：读取数据时出错。\n"))) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().endsWith(QStringLiteral("\n请稍后按“查询”重新读取。"))) << notice->text().toStdString();
    EXPECT_TRUE(query->isEnabled());
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// A list of 30,000 rows read for a button fills a batch at a time, the
// window answering between batches, the button off until the last is in;
// then the list is whole, in the order read.
TEST_P(OpeningReadTest, ALongListOfAButtonsReadFillsInBatchesWithTheWindowAnswering)
{
    constexpr int kRows = 30000;
    Run(QStringLiteral("create table guests (nkey integer primary key, strname varchar(50))"));
    Run(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                       "insert into guests (nkey, strname) select i, '客人' || cast(i as varchar(10)) from n")
            .arg(kRows));
    QWidget dialog;
    auto* query = new QPushButton(QStringLiteral("查询"), &dialog);
    auto* list = new QTreeWidget(&dialog);
    auto* notice = new platform::PressReadNotice(&dialog, query);
    dialog.show();
    qint64 filling = 0;
    int batchesSeen = 0;
    {
        const WindowGaps gaps;
        notice->FillList(list, varnik::OpeningRows(m_global.get(), QStringLiteral("select * from guests order by nkey"),
                                                   {}, {QStringLiteral("strname")}, QStringLiteral("nkey")));
        ASSERT_TRUE(RunUntil([&] {
            if (list->topLevelItemCount() > 0 && list->topLevelItemCount() < kRows) {
                ++batchesSeen;
                EXPECT_FALSE(query->isEnabled()) << "the button came on before the list was whole";
            }
            return !notice->Reading();
        }));
        filling = gaps.Longest();
    }
    EXPECT_GT(batchesSeen, 0) << "the list was filled in one go";
    EXPECT_LT(filling, 1000) << "the window's thread waited for the list";
    ASSERT_EQ(list->topLevelItemCount(), kRows);
    for (int row = 0; row < kRows; row += 997)
        EXPECT_EQ(list->topLevelItem(row)->text(0), QStringLiteral("客人%1").arg(row + 1));
    EXPECT_EQ(list->topLevelItem(kRows - 1)->data(0, Qt::UserRole).toInt(), kRows);
    EXPECT_TRUE(query->isEnabled());
    EXPECT_TRUE(list->isEnabled());
}

INSTANTIATE_ON_BOTH_ENGINES(OpeningReadTest);

// An opening bounded as a whole: every statement of it ends by one
// deadline from its start (its connection's wait included), and one still
// under way a moment past it is told run out, in Chinese, at once, whatever
// it waits for; it ends behind.
class OpeningBoundTest : public OpeningReadTest {
protected:
    void SetUp() override
    {
        OpeningReadTest::SetUp();
        if (IsSkipped())
            return;
        Run(QStringLiteral("create table sorts (nkey integer primary key, strname varchar(50))"));
        m_before = tablor::DatabaseBusyWait();
        tablor::SetDatabaseBusyWait({500, kBoundMs});
        varnik::testing::CloseKeptReadConnections();
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            tablor::SetDatabaseBusyWait(m_before);
            varnik::testing::CloseKeptReadConnections();
        }
        OpeningReadTest::TearDown();
    }

    static constexpr int kBoundMs = 1500;
    tablor::BusyWait m_before;
};

// Two statements of a dialog's load, each meeting a table another session
// holds: the first waits until its table is let go, most of the bound
// later; the second waits only what is left of it, then the load is told
// busy, on its own session, well before the two bounds one after the other
// would end.
TEST_P(OpeningBoundTest, AnOpeningsStatementsShareOneDeadline)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "a table held whole by another session is a server's";
    CADODatabase first;
    CADODatabase second;
    ASSERT_EQ(first.Open(m_scratch->ConnectionString()), 1);
    ASSERT_EQ(second.Open(m_scratch->ConnectionString()), 1);
    first.BeginTrans();
    testsupport::RunStatement(&first, QStringLiteral("lock table kinds in access exclusive mode"));
    second.BeginTrans();
    testsupport::RunStatement(&second, QStringLiteral("lock table sorts in access exclusive mode"));
    QTimer::singleShot(kBoundMs * 6 / 10, [&first] { first.RollbackTrans(); });

    QWidget dialog;
    std::optional<CAdoError> failed;
    bool shown = false;
    QElapsedTimer waited;
    waited.start();
    varnik::LoadOnOpening<int>(
        &dialog, m_global.get(), nullptr,
        [](varnik::OpeningDatabases& db) {
            for (const char* table : {"kinds", "sorts"})
                std::unique_ptr<CADORecordset>(
                    db.Main().Query(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))));
            return 1;
        },
        [&](int) { shown = true; }, [&](const CAdoError& failure) { failed = failure; });
    ASSERT_TRUE(RunUntil([&] { return !platform::OpeningReadsPending(&dialog); }));
    const qint64 elapsed = waited.elapsed();
    second.RollbackTrans();
    EXPECT_FALSE(shown);
    ASSERT_TRUE(failed.has_value());
    EXPECT_TRUE(tablor::IsLockNotAvailable(*failed)) << failed->Description().toStdString();
    EXPECT_EQ(varnik::OpeningFailureText(*failed), tablor::DatabaseBusyText());
    EXPECT_LT(elapsed, kBoundMs + 600) << "the second statement waited a bound of its own";
}

// A read and a load still under way past the bound (their statements held
// on their way): each is told run out at once, in Chinese, a list in its
// place and a dialog's load by its failure, the window answering; they end
// behind once let go.
TEST_P(OpeningBoundTest, AnOpeningStillUnderWayPastItsBoundIsToldRunOut)
{
    testsupport::HeldStatements held(kKinds);
    const WindowGaps gaps;
    QElapsedTimer waited;
    waited.start();
    auto combo = SystemCombo();
    platform::FillComboWhenRead(combo.get(), Kinds());
    QWidget dialog;
    std::optional<CAdoError> failed;
    varnik::LoadOnOpening<int>(
        &dialog, m_global.get(), nullptr,
        [](varnik::OpeningDatabases& db) {
            CADORecordset rs(&db.Main());
            varnik::OpenOrFail(rs, kKinds);
            return 1;
        },
        [](int) {}, [&](const CAdoError& failure) { failed = failure; });
    ASSERT_TRUE(held.WaitUntilHeld(2, 30000));
    ASSERT_TRUE(RunUntil([&] { return !platform::OpeningReadsPending(combo.get()) && failed.has_value(); }));
    const qint64 elapsed = waited.elapsed();
    EXPECT_GE(elapsed, kBoundMs);
    EXPECT_LT(elapsed, kBoundMs + varnik::kOpeningRanOutGrace.count() + 1500);
    EXPECT_LT(gaps.Longest(), 2000) << "the window's thread waited for the reads";

    const QString ranOut = varnik::OpeningRanOutText(std::chrono::milliseconds(kBoundMs));
    EXPECT_EQ(ranOut, QStringLiteral("读取失败：等了2秒，数据库还没有给出数据。可能另一台工作站正在使用这些数据，或者网络不通。"));
    EXPECT_TRUE(platform::ComboReadFailed(combo.get()));
    EXPECT_EQ(combo->toolTip(), ranOut);
    EXPECT_TRUE(varnik::IsOpeningRanOut(*failed));
    EXPECT_EQ(varnik::OpeningFailureText(*failed), ranOut);
    EXPECT_TRUE(m_boxes.Texts().empty());
    held.Release();
}

INSTANTIATE_ON_BOTH_ENGINES(OpeningBoundTest);

// A dialog's opening load whose connection the server refuses for a wrong
// password (28P01) or a database it does not have (3D000) tells it in
// Chinese alone, naming the key to mend; the server's words go to the
// program's log.
struct LoadRefusalCase {
    const char* name;
    const char* state;
    const char* message;
    tablor::OpenRefusal refusal;
    const char* mend; // the key the text names
};

void PrintTo(const LoadRefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class OpeningLoadRefusedTest : public ::testing::TestWithParam<LoadRefusalCase> {};

TEST_P(OpeningLoadRefusedTest, IsToldInChineseAloneNamingTheKeyToMend)
{
    const QString server = testsupport::PostgresServer();
    if (server.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    const LoadRefusalCase& c = GetParam();
    testsupport::PostgresProxy proxy(server + QStringLiteral(";Initial Catalog=postgres"));
    CGlobal desk;
    ASSERT_EQ(desk.InitGlobal(proxy.ConnectionString() + QLatin1String(testsupport::RefusalConnectTimeout())), 1);
    proxy.RefuseNewConnections(c.state, c.message);
    platform::MessageBoxScript boxes;
    QWidget dialog;
    std::optional<CAdoError> failed;
    QString log;
    {
        const testsupport::LogCapture capture;
        varnik::LoadOnOpening<int>(
            &dialog, &desk, nullptr,
            [](varnik::OpeningDatabases& db) {
                db.Main();
                return 1;
            },
            [](int) {}, [&](const CAdoError& failure) { failed = failure; });
        ASSERT_TRUE(RunUntil([&] { return !platform::OpeningReadsPending(&dialog); }));
        log = capture.Text();
    }
    ASSERT_TRUE(failed.has_value());
    const QString told = varnik::OpeningFailureText(*failed);
    const QString refusal = c.refusal == tablor::OpenRefusal::NoDatabase ? tablor::NoDatabaseText()
                                                                         : tablor::OpenRefusalText(c.refusal, false);
    EXPECT_EQ(told, ReadConnectFailureText(QStringLiteral("读取"), refusal)) << told.toStdString();
    EXPECT_TRUE(told.contains(QString::fromUtf8(c.mend))) << told.toStdString();
    EXPECT_TRUE(testsupport::InChineseAlone(told)) << told.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String(c.message))) << log.toStdString();
    EXPECT_TRUE(boxes.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Server, OpeningLoadRefusedTest,
    ::testing::Values(LoadRefusalCase{"passwordWrong", "28P01", "password authentication failed for user \"suite\"",
                                      tablor::OpenRefusal::PasswordRefused, "PASSWORD（口令）"},
                      LoadRefusalCase{"databaseMissing", "3D000", "database \"postgres\" does not exist",
                                      tablor::OpenRefusal::NoDatabase, "DATA（数据库）"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
