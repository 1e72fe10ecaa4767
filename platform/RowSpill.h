#pragma once
// The rows of a query's result kept outside the process's memory: a list
// of years holds millions of rows of texts, far more than a window should
// keep, while what it shows is a page of them at a time. The first rows
// (a few pages) are held as they are, so a list's first page costs nothing
// more; the rest go to a file of the program's own that never has a name
// (made unnamed, O_TMPFILE, in a folder of the user's own, or in the
// system's temporary folder), readable and writable by its owner only, so
// no other account can reach or plant it, and it is gone when the store is
// let go or the program ends, a crash included. Where no folder can make
// such a file the file is one in memory without a name (memfd_create),
// which the system keeps apart from the process's heap, of at most
// kMemoryFileBytes: the system's shared memory is every program's. Where
// not even that can be made the store fails at its first row past the
// first pages, and a memory file full fails it at the row that would go
// past its size, so a list ends as incomplete rather than taking memory
// without bound. A failure is told in Chinese (Error()); the system's own
// words go to the log.

#include <platform/PlatformExport.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

// One row of a list: its texts, the record key it carries (0 on a
// subtotal or total row), and whether it closes the rows above it (a
// subtotal or total row, no record), which a row action looks at rather
// than the row's place.
struct TextRow {
    QStringList cells;
    qint64 key = 0;
    bool closing = false;
};

// Rows appended by one thread and read by others: what Publish made
// readable can be read from any thread while more is appended.
class PLATFORM_CORE_EXPORT RowSpill {
public:
    // The rows held in memory before any goes to the file.
    static constexpr qint64 kRowsInMemory = 1000;
    // The most a file in memory takes (some 450,000 rows of a member list).
    static constexpr qint64 kMemoryFileBytes = qint64(64) << 20;

    RowSpill();
    ~RowSpill();
    RowSpill(const RowSpill&) = delete;
    RowSpill& operator=(const RowSpill&) = delete;

    // Appends `row` after the rows appended so far; readable once published.
    // False once the store has failed (Error()): it keeps no more rows; also
    // when the row after the first kRowsInMemory finds no file to go to,
    // which fails the store with those first rows readable, and when a row
    // would take a file in memory past kMemoryFileBytes, which fails it
    // with every row before readable.
    bool Append(const TextRow& row);
    // The bytes appended and not yet published.
    qsizetype Pending() const { return m_pending.size(); }
    // Makes every row appended so far readable. False when the file could
    // not take them all (a full disk): every row appended is readable all
    // the same, those the file did not take held in memory, Error() says
    // why, and the store keeps no more rows.
    bool Publish();
    // The rows readable now.
    qint64 Count() const { return m_published.load(); }
    // Up to `count` readable rows from row `first` on; fewer only when the
    // file cannot give them back (Error() says why): then every row before
    // the first it cannot give.
    std::vector<TextRow> Read(qint64 first, qint64 count) const;
    // Why an append, a publish or a read failed; empty while none did.
    QString Error() const;
    // True once rows go to a file (after the first kRowsInMemory), one in
    // memory too, false while they are held as they came.
    bool OnFile() const { return m_file >= 0; }

private:
    // Fails the store with `text`, `logged` going to the log; false.
    bool Fail(const QString& text, const char* logged) const;
    bool Fail(int error) const;
    // Reads the stored bytes [begin, end) into `bytes`; the count of them,
    // from `begin` on, it could read (all, unless the file failed).
    qsizetype ReadBytes(quint64 begin, quint64 end, QByteArray& bytes) const;

    std::vector<TextRow> m_head; // the first kRowsInMemory rows
    qint64 m_appended = 0;
    int m_file = -1;
    qint64 m_fileLimit = -1;     // the most the file takes; -1: no bound (one on disk)
    QByteArray m_pending;        // appended, not yet published
    std::vector<quint64> m_pendingEnds; // where each row of m_pending ends, as m_ends will hold it
    std::vector<quint64> m_ends; // where each published row after the head ends (its start: the one before)
    std::atomic<qint64> m_published{0};
    quint64 m_stored = 0;       // bytes published
    quint64 m_fileEnd = 0;      // bytes in the file; those after it are in m_memory
    QByteArray m_memory;        // the bytes after m_fileEnd
    mutable std::mutex m_mutex; // m_head, m_ends, m_fileEnd, m_memory and m_error against readers
    mutable QString m_error;
    mutable std::atomic<bool> m_failed{false}; // m_error is set: the appending thread looks here, unlocked
};

namespace testing {

// Tests: while alive, the file of every store fails as a disk does: a
// write past its first `room` bytes fails with ENOSPC (a full disk), a read
// past its first `readable` bytes with EIO (a bad one); -1: no such limit.
class PLATFORM_CORE_EXPORT RowSpillFileFaults {
public:
    RowSpillFileFaults(qint64 room, qint64 readable);
    ~RowSpillFileFaults();
    RowSpillFileFaults(const RowSpillFileFaults&) = delete;
    RowSpillFileFaults& operator=(const RowSpillFileFaults&) = delete;
};

// Tests: while alive, a store's file in memory takes at most `bytes`
// instead of kMemoryFileBytes.
class PLATFORM_CORE_EXPORT RowSpillMemoryFileLimit {
public:
    explicit RowSpillMemoryFileLimit(qint64 bytes);
    ~RowSpillMemoryFileLimit();
    RowSpillMemoryFileLimit(const RowSpillMemoryFileLimit&) = delete;
    RowSpillMemoryFileLimit& operator=(const RowSpillMemoryFileLimit&) = delete;
};

// Tests: while alive, no folder makes a file without a name (a file
// system without O_TMPFILE), and, when `memoryFilesToo`, no memory file
// can be made either.
class PLATFORM_CORE_EXPORT RowSpillWithoutUnnamedFiles {
public:
    explicit RowSpillWithoutUnnamedFiles(bool memoryFilesToo);
    ~RowSpillWithoutUnnamedFiles();
    RowSpillWithoutUnnamedFiles(const RowSpillWithoutUnnamedFiles&) = delete;
    RowSpillWithoutUnnamedFiles& operator=(const RowSpillWithoutUnnamedFiles&) = delete;
};

} // namespace testing

} // namespace platform
