// The store a list's query result is kept in: rows come back as they went
// in, read while more are appended, and the file they are kept in has no
// name any other account could reach and is readable by its owner only.
// Under a full disk it keeps every row it was given until then and takes
// no more; a file that cannot be read back gives every row before the
// first byte it cannot give.

#include <platform/RowSpill.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

platform::TextRow Row(qint64 i)
{
    // Empty cells, Chinese text, a long cell and a text the program holds
    // as a literal, as lists have them, and now and then a closing row.
    return {{QStringLiteral("会员%1").arg(i), QString(), QString(int(i % 700), QChar(u'字')),
             QString::number(i * 0.01, 'f', 2), QStringLiteral("单项小计")},
            i,
            i % 7 == 0};
}

TEST(RowSpill, RowsComeBackAsTheyWentInWhileMoreAreAppended)
{
    platform::RowSpill spill;
    constexpr qint64 kRows = 20000;
    std::thread writer([&] {
        for (qint64 i = 0; i < kRows; ++i) {
            ASSERT_TRUE(spill.Append(Row(i)));
            if (i % 997 == 0) {
                ASSERT_TRUE(spill.Publish());
            }
        }
        ASSERT_TRUE(spill.Publish());
    });
    // Every page read meanwhile holds published rows only, whole.
    qint64 checked = 0;
    while (checked < kRows) {
        const std::vector<platform::TextRow> page = spill.Read(checked, 200);
        for (const platform::TextRow& row : page) {
            const platform::TextRow expected = Row(checked++);
            ASSERT_EQ(row.cells, expected.cells);
            ASSERT_EQ(row.key, expected.key);
            ASSERT_EQ(row.closing, expected.closing);
        }
    }
    writer.join();
    EXPECT_EQ(spill.Count(), kRows);
    EXPECT_TRUE(spill.Read(kRows, 10).empty());
    EXPECT_EQ(spill.Read(kRows - 1, 10).size(), 1u);
    EXPECT_TRUE(spill.Error().isEmpty());
}

// The names of the process's open descriptors.
std::set<std::string> OpenDescriptors()
{
    std::set<std::string> names;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (dirent* entry = ::readdir(fds))
            names.insert(entry->d_name);
        ::closedir(fds);
    }
    return names;
}

TEST(RowSpill, ItsFileHasNoNameAndIsTheOwnersAlone)
{
    // Files other tests let go of may still be held (a refused library is,
    // for the run): only those opened since are looked at.
    const std::set<std::string> before = OpenDescriptors();
    platform::RowSpill spill;
    for (qint64 i = 0; i <= platform::RowSpill::kRowsInMemory; ++i)
        ASSERT_TRUE(spill.Append(Row(i)));
    ASSERT_TRUE(spill.Publish());
    ASSERT_TRUE(spill.OnFile());
    // The process's open file that is the store: its link names no entry.
    bool found = false;
    DIR* fds = ::opendir("/proc/self/fd");
    ASSERT_NE(fds, nullptr);
    while (dirent* entry = ::readdir(fds)) {
        const QString link = QFileInfo(QStringLiteral("/proc/self/fd/") + QString::fromLatin1(entry->d_name))
                                 .symLinkTarget();
        if (!link.endsWith(QStringLiteral(" (deleted)")) || before.count(entry->d_name) != 0)
            continue;
        struct stat status {};
        ASSERT_EQ(::stat(QByteArray("/proc/self/fd/") + entry->d_name, &status), 0);
        if (!S_ISREG(status.st_mode) || status.st_size == 0)
            continue;
        found = true;
        EXPECT_EQ(status.st_nlink, 0u);
        EXPECT_EQ(status.st_uid, ::geteuid());
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    ::closedir(fds);
    EXPECT_TRUE(found);
}

// The unnamed files the process holds open whose link names what
// `kind` starts with ("/memfd:" for one in memory, "/" for any), of the
// user's own: their modes.
std::vector<mode_t> UnnamedFiles(const QString& kind)
{
    std::vector<mode_t> modes;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return modes;
    while (dirent* entry = ::readdir(fds)) {
        const QString link = QFileInfo(QStringLiteral("/proc/self/fd/") + QString::fromLatin1(entry->d_name))
                                 .symLinkTarget();
        if (!link.startsWith(kind) || !link.endsWith(QStringLiteral(" (deleted)")))
            continue;
        struct stat status {};
        if (::stat(QByteArray("/proc/self/fd/") + entry->d_name, &status) != 0 || !S_ISREG(status.st_mode)
            || status.st_size == 0 || status.st_nlink != 0 || status.st_uid != ::geteuid())
            continue;
        modes.push_back(status.st_mode & 0777);
    }
    ::closedir(fds);
    return modes;
}

// Where no folder can make a file without a name, the rows past the first
// go to a file in memory without a name, the owner's alone, and come back
// as they went in.
TEST(RowSpill, WithoutUnnamedFilesInAnyFolderTheRowsGoToAnUnnamedMemoryFile)
{
    const platform::testing::RowSpillWithoutUnnamedFiles noTemporaryFiles(false);
    platform::RowSpill spill;
    constexpr qint64 kRows = 5000;
    for (qint64 i = 0; i < kRows; ++i)
        ASSERT_TRUE(spill.Append(Row(i)));
    ASSERT_TRUE(spill.Publish());
    ASSERT_TRUE(spill.OnFile());
    EXPECT_EQ(UnnamedFiles(QStringLiteral("/memfd:")), std::vector<mode_t>{0600});
    EXPECT_EQ(spill.Count(), kRows);
    const std::vector<platform::TextRow> rows = spill.Read(0, kRows);
    ASSERT_EQ(qint64(rows.size()), kRows);
    for (qint64 i = 0; i < kRows; ++i) {
        ASSERT_EQ(rows[size_t(i)].cells, Row(i).cells) << "row " << i;
        ASSERT_EQ(rows[size_t(i)].key, i);
    }
    EXPECT_TRUE(spill.Error().isEmpty());
}

// Where not even a memory file can be made, the store keeps its first
// rows and fails at the next one, saying why, rather than holding the rest
// in the process's memory: the list then ends as incomplete.
TEST(RowSpill, WithoutAnyUnnamedFileItKeepsItsFirstRowsAndTakesNoMore)
{
    const platform::testing::RowSpillWithoutUnnamedFiles noFiles(true);
    platform::RowSpill spill;
    for (qint64 i = 0; i < platform::RowSpill::kRowsInMemory; ++i)
        ASSERT_TRUE(spill.Append(Row(i)));
    EXPECT_FALSE(spill.Append(Row(platform::RowSpill::kRowsInMemory)));
    EXPECT_EQ(spill.Error(), QStringLiteral("系统不能建立无名的临时文件，只保留了前 1000 行"));
    EXPECT_FALSE(spill.OnFile());
    EXPECT_FALSE(spill.Append(Row(platform::RowSpill::kRowsInMemory + 1)));
    EXPECT_FALSE(spill.Publish());
    EXPECT_EQ(spill.Count(), platform::RowSpill::kRowsInMemory);
    EXPECT_EQ(qint64(spill.Read(0, platform::RowSpill::kRowsInMemory + 10).size()), platform::RowSpill::kRowsInMemory);
}

// The sizes of the unnamed memory files of row stores the process holds.
std::vector<qint64> MemoryFileSizes()
{
    std::vector<qint64> sizes;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return sizes;
    while (dirent* entry = ::readdir(fds)) {
        const QString link = QFileInfo(QStringLiteral("/proc/self/fd/") + QString::fromLatin1(entry->d_name))
                                 .symLinkTarget();
        struct stat status {};
        if (link.startsWith(QStringLiteral("/memfd:venue-suite-rows"))
            && ::stat(QByteArray("/proc/self/fd/") + entry->d_name, &status) == 0 && S_ISREG(status.st_mode))
            sizes.push_back(qint64(status.st_size));
    }
    ::closedir(fds);
    return sizes;
}

// The first `count` rows as they went in, in order.
void ExpectFirstRows(const std::vector<platform::TextRow>& rows, qint64 count)
{
    ASSERT_EQ(qint64(rows.size()), count);
    for (qint64 i = 0; i < count; ++i) {
        const platform::TextRow expected = Row(i);
        ASSERT_EQ(rows[size_t(i)].cells, expected.cells) << "row " << i;
        ASSERT_EQ(rows[size_t(i)].key, expected.key) << "row " << i;
    }
}

// A file in memory takes the system's shared memory, so it takes no more
// than its bound: the row that would go past it ends the store, every row
// before it readable, in order, told in Chinese; no more are taken. A file
// on disk has no such bound.
TEST(RowSpill, AFileInMemoryTakesNoMoreThanItsBoundAndTheStoreEndsThere)
{
    constexpr qint64 kBound = 300000;
    const platform::testing::RowSpillMemoryFileLimit bound(kBound);
    {
        const platform::testing::RowSpillWithoutUnnamedFiles noTemporaryFiles(false);
        platform::RowSpill spill;
        qint64 appended = 0;
        while (appended < 100000 && spill.Append(Row(appended))) {
            ++appended;
            if (appended % 97 == 0) {
                ASSERT_TRUE(spill.Publish());
            }
        }
        ASSERT_LT(appended, 100000);
        EXPECT_GT(appended, platform::RowSpill::kRowsInMemory);
        EXPECT_TRUE(spill.OnFile());
        EXPECT_EQ(spill.Error(), QStringLiteral("内存中的临时文件已达上限 300000 字节（系统不能在磁盘上建立无名的临时文件），"
                                                "其余的行未读取"));
        EXPECT_EQ(spill.Count(), appended);
        ExpectFirstRows(spill.Read(0, appended + 10), appended);
        const std::vector<qint64> sizes = MemoryFileSizes();
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_LE(sizes[0], kBound);
        // The row refused would not have fitted: its key, its count of
        // cells, and each cell's length and UTF-16 text.
        const platform::TextRow refused = Row(appended);
        qint64 bytes = 8 + 4;
        for (const QString& cell : refused.cells)
            bytes += 4 + 2 * qint64(cell.size());
        EXPECT_GT(sizes[0] + bytes, kBound);

        EXPECT_FALSE(spill.Append(Row(appended)));
        EXPECT_FALSE(spill.Publish());
        EXPECT_EQ(spill.Count(), appended);
    }
    platform::RowSpill onDisk;
    constexpr qint64 kRows = 5000;
    for (qint64 i = 0; i < kRows; ++i)
        ASSERT_TRUE(onDisk.Append(Row(i)));
    ASSERT_TRUE(onDisk.Publish());
    EXPECT_EQ(onDisk.Count(), kRows);
    EXPECT_TRUE(onDisk.Error().isEmpty());
    EXPECT_TRUE(MemoryFileSizes().empty());
}

// A full disk meets the store's file with no room at all, or in the middle
// of a row: every row appended until then stays readable (those the file
// did not take held in memory), the store says why, and it takes no more.
TEST(RowSpill, UnderAFullDiskItKeepsEveryRowItWasGivenAndTakesNoMore)
{
    for (const qint64 room : {qint64(0), qint64(100001)}) {
        SCOPED_TRACE(room);
        const platform::testing::RowSpillFileFaults fullDisk(room, -1);
        platform::RowSpill spill;
        constexpr qint64 kFirstPage = 100;
        for (qint64 i = 0; i < kFirstPage; ++i)
            ASSERT_TRUE(spill.Append(Row(i)));
        ASSERT_TRUE(spill.Publish());
        // The rest of the read, made readable at the end.
        constexpr qint64 kRows = 3000;
        for (qint64 i = kFirstPage; i < kRows; ++i)
            ASSERT_TRUE(spill.Append(Row(i)));
        EXPECT_FALSE(spill.Publish());
        EXPECT_EQ(spill.Error(), QStringLiteral("磁盘空间不足"));
        EXPECT_EQ(spill.Count(), kRows);
        ExpectFirstRows(spill.Read(0, kRows), kRows);

        EXPECT_FALSE(spill.Append(Row(kRows)));
        EXPECT_FALSE(spill.Publish());
        EXPECT_EQ(spill.Count(), kRows);
        EXPECT_EQ(spill.Read(kRows - 1, 10).size(), 1u);
    }
}

// The file gives back its bytes up to one it cannot read: a read of every
// row gives every row whose bytes came before it, in order, and says why;
// the row after them cannot be read on its own either.
TEST(RowSpill, AReadTheFileFailsGivesEveryRowBeforeTheFirstByteItCannotGive)
{
    platform::RowSpill spill;
    constexpr qint64 kRows = 10000;
    for (qint64 i = 0; i < kRows; ++i)
        ASSERT_TRUE(spill.Append(Row(i)));
    ASSERT_TRUE(spill.Publish());
    ASSERT_TRUE(spill.OnFile());

    const platform::testing::RowSpillFileFaults badDisk(-1, 5 * 1000 * 1000);
    const std::vector<platform::TextRow> rows = spill.Read(0, kRows);
    const qint64 readable = qint64(rows.size());
    EXPECT_GT(readable, platform::RowSpill::kRowsInMemory);
    EXPECT_LT(readable, kRows);
    ExpectFirstRows(rows, readable);
    EXPECT_EQ(spill.Error(), QStringLiteral("磁盘读写出错"));
    EXPECT_TRUE(spill.Read(readable, 1).empty());
    EXPECT_EQ(spill.Read(readable - 1, 1).size(), 1u);
}

} // namespace
