// The store a list's query result is kept in: rows come back as they went
// in, read while more are appended, and the file they are kept in has no
// name any other account could reach and is readable by its owner only.

#include <platform/RowSpill.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <thread>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

platform::TextRow Row(qint64 i)
{
    // Empty cells, Chinese text and a long cell, as lists have them.
    return {{QStringLiteral("会员%1").arg(i), QString(), QString(int(i % 700), QChar(u'字')),
             QString::number(i * 0.01, 'f', 2)},
            i};
}

TEST(RowSpill, RowsComeBackAsTheyWentInWhileMoreAreAppended)
{
    platform::RowSpill spill;
    constexpr qint64 kRows = 20000;
    std::thread writer([&] {
        for (qint64 i = 0; i < kRows; ++i) {
            ASSERT_TRUE(spill.Append(Row(i)));
            if (i % 997 == 0)
                ASSERT_TRUE(spill.Publish());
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
        }
    }
    writer.join();
    EXPECT_EQ(spill.Count(), kRows);
    EXPECT_TRUE(spill.Read(kRows, 10).empty());
    EXPECT_EQ(spill.Read(kRows - 1, 10).size(), 1u);
    EXPECT_TRUE(spill.Error().isEmpty());
}

TEST(RowSpill, ItsFileHasNoNameAndIsTheOwnersAlone)
{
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
        if (!link.endsWith(QStringLiteral(" (deleted)")))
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

} // namespace
