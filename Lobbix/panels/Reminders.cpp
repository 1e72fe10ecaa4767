/*
 * Keeps the pending reminders in memory and rewrites their file as they change. Load splits the
 * file in two: the first kMaxItems records become CReminderItem objects, while the rest stay as
 * raw bytes between two offsets. RemoveAt and TakeDue free places in the list, MoveUpWaiting fills
 * them from those bytes, and FileBytes joins both parts again for writing. Load has to come first,
 * because without a path Write refuses. While anything waits the list is full, so an appended
 * reminder cannot land ahead of a waiting one.
 */
#include "Reminders.h"

#include "ArchiveText.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <platform/AppDir.h>
#include <platform/ProgramFiles.h>
#include <platform/Clock.h>
#include <platform/DateTime.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <deque>
#include <iterator>
#include <utility>

CReminderItem::CReminderItem()
    : m_dtTime(platform::WorkstationNow())
{
}

CReminderItem::CReminderItem(const QString& no, const QDateTime& time, const QString& text)
    : m_strNo(no)
    , m_dtTime(time)
    , m_strText(text)
{
}

namespace {

// The order of the four texts is the file format: ReadItem and SkipItem rely on it, so a change
// here has to be made in all three.
void WriteItem(QByteArray& out, const CReminderItem& item)
{
    panels::WriteArchiveText(out, item.m_strReserved);
    panels::WriteArchiveText(out, item.m_strNo);
    panels::WriteArchiveText(out, platform::FormatDateTime(item.m_dtTime));
    panels::WriteArchiveText(out, item.m_strText);
}

// A reminder whose every field is read from the file: no clock read per item.
CReminderItem BlankItem()
{
    return CReminderItem{QString(), QDateTime(), QString()};
}

// One whole reminder into `item`; false when the bytes end inside it.
bool ReadItem(panels::ArchiveReader& reader, CReminderItem& item)
{
    // The time is stored as text, so it is read into a local first and converted once the whole
    // record is there. On false, `item` may be partly filled; the callers drop it.
    QString time;
    if (!reader.ReadText(item.m_strReserved) || !reader.ReadText(item.m_strNo) || !reader.ReadText(time) ||
        !reader.ReadText(item.m_strText))
        return false;
    // An empty time is no time: no parse for it.
    item.m_dtTime = time.isEmpty() ? QDateTime() : platform::ParseDateTime(time);
    return true;
}

// Steps over the four texts of one record without building an item, which is how Load measures the
// waiting part.
bool SkipItem(panels::ArchiveReader& reader)
{
    return reader.SkipText() && reader.SkipText() && reader.SkipText() && reader.SkipText();
}

} // namespace

QByteArray CReminderList::Serialize(const std::vector<CReminderItem>& items)
{
    QByteArray out;
    panels::WriteArchiveInt32(out, static_cast<qint32>(items.size()));
    for (const CReminderItem& item : items)
        WriteItem(out, item);
    return out;
}

std::vector<CReminderItem> CReminderList::Deserialize(const QByteArray& bytes, int limit)
{
    std::vector<CReminderItem> items;
    panels::ArchiveReader reader(bytes);
    qint32 count = 0;
    if (!reader.ReadInt32(count))
        return items;
    // A negative count passes through min, reserves nothing and skips the loop. A count of 1000000
    // in a file of 400 bytes reserves 100 places at most.
    count = std::min(count, limit);
    // A count larger than the bytes could hold reserves no more than they can.
    items.reserve(static_cast<size_t>(std::clamp<qint64>(count, 0, bytes.size() / 4)));
    for (qint32 i = 0; i < count; ++i) {
        CReminderItem item = BlankItem();
        if (!ReadItem(reader, item))
            break;
        items.push_back(std::move(item));
    }
    return items;
}

QString CReminderList::FullListText(int total)
{
    // With a total of 2500 the text names 2500 reminders, a limit of 2000 (both %2 places) and 500
    // still in the file.
    return QStringLiteral("提醒事件共有%1条，列表已满（最多%2条）：前%2条已列入，其余%3条仍保存在文件中，"
                          "待列表中的提醒到期或删除后依次列入。请删除不再需要的提醒。")
        .arg(total)
        .arg(kMaxItems)
        .arg(total - kMaxItems);
}

void CReminderList::Load(const QString& path)
{
    m_items.clear();
    m_waiting.clear();
    m_waitingStart = m_waitingEnd = 0;
    m_waitingCount = 0;
    m_strFile = path;
    m_bFileKept = false;
    const QFileInfo info(path);
    // exists() follows a link, so a link whose target is gone counts as missing there. The second
    // test sends it on to the read, and if that fails the file is kept as found.
    if (!info.exists() && !info.isSymLink())
        return;
    const std::optional<QByteArray> bytes = platform::ReadProgramFile(path, platform::kProgramDataFileLimit);
    if (!bytes) {
        // Refused or unreadable: writing the (empty) list would lose it.
        m_bFileKept = true;
        return;
    }
    panels::ArchiveReader reader(*bytes);
    qint32 count = 0;
    if (!reader.ReadInt32(count) || count <= 0)
        return;
    const int listed = std::min(count, kMaxItems);
    m_items.reserve(static_cast<size_t>(listed));
    for (int i = 0; i < listed; ++i) {
        CReminderItem item = BlankItem();
        if (!ReadItem(reader, item))
            return;
        m_items.push_back(std::move(item));
    }
    // The rest stay as bytes; only whole reminders are counted, so a damaged
    // tail is dropped as a damaged file's tail always is.
    m_waitingStart = m_waitingEnd = reader.Position();
    // The end offset moves only after a record was skipped whole. With a count of 2003 and the
    // last record cut short, two reminders wait and the end lies behind the second.
    for (qint32 i = listed; i < count && SkipItem(reader); ++i) {
        m_waitingEnd = reader.Position();
        ++m_waitingCount;
    }
    if (m_waitingCount > 0)
        m_waiting = *bytes;
}

QByteArray CReminderList::FileBytes() const
{
    QByteArray out;
    out.reserve(m_waitingEnd - m_waitingStart + 64 * Count() + 4);
    // The leading count covers both parts: 2000 listed and 3 waiting give 2003. The waiting bytes
    // can follow unchanged because they are already in WriteItem's format.
    panels::WriteArchiveInt32(out, static_cast<qint32>(Total()));
    for (const CReminderItem& item : m_items)
        WriteItem(out, item);
    if (m_waitingCount > 0)
        out.append(m_waiting.constData() + m_waitingStart, m_waitingEnd - m_waitingStart);
    return out;
}

bool CReminderList::Write(const QByteArray& bytes) const
{
    if (m_strFile.isEmpty() || m_bFileKept)
        return false;
    return panels::WriteFileAtomically(m_strFile, bytes);
}

bool CReminderList::Save() const
{
    return Write(FileBytes());
}

void CReminderList::Release()
{
    // Saving comes first, since the lines below clear both the reminders and the path that Write
    // needs. Afterwards Append and Replace answer FileKept until the next Load.
    Save();
    m_items.clear();
    m_waiting.clear();
    m_waitingStart = m_waitingEnd = 0;
    m_waitingCount = 0;
    m_strFile.clear();
    m_bFileKept = false;
}

void CReminderList::MoveUpWaiting()
{
    if (m_waitingCount == 0)
        return;
    // The reader works on the whole file as loaded, so m_waitingStart is an offset into that file.
    // It advances past each record moved up; otherwise FileBytes would write that reminder twice,
    // once from the list and once from the raw bytes.
    panels::ArchiveReader reader(m_waiting, m_waitingStart);
    while (m_waitingCount > 0 && Count() < kMaxItems) {
        CReminderItem item = BlankItem();
        if (!ReadItem(reader, item)) {
            m_waitingCount = 0; // cannot happen: each was measured whole at Load
            break;
        }
        m_items.push_back(std::move(item));
        --m_waitingCount;
    }
    m_waitingStart = reader.Position();
    if (m_waitingCount == 0) {
        // With nothing left to wait, the copy of the file is released and the offsets return to
        // their empty state.
        m_waiting.clear();
        m_waitingStart = m_waitingEnd = 0;
    }
}

CReminderList::Change CReminderList::Append(const CReminderItem& item)
{
    if (m_strFile.isEmpty() || m_bFileKept)
        return Change::FileKept;
    if (IsFull())
        return Change::ListFull;
    // The item goes in before the write because FileBytes serialises m_items. Both failure paths
    // take it out again, so list and file stay in step.
    m_items.push_back(item);
    const QByteArray bytes = FileBytes();
    // What is written must be read back whole at the next start.
    if (bytes.size() > platform::kProgramDataFileLimit) {
        m_items.pop_back();
        return Change::FileTooLarge;
    }
    if (!Write(bytes)) {
        m_items.pop_back();
        return Change::NotWritten;
    }
    return Change::Saved;
}

CReminderList::Change CReminderList::Replace(int index, const CReminderItem& item)
{
    if (m_strFile.isEmpty() || m_bFileKept)
        return Change::FileKept;
    if (index < 0 || index >= Count())
        return Change::NotWritten;
    // The old reminder is held until the new file is written, and moved back to the same index
    // when the size check or the write fails.
    CReminderItem previous = std::exchange(m_items[static_cast<size_t>(index)], item);
    const QByteArray bytes = FileBytes();
    if (bytes.size() > platform::kProgramDataFileLimit) {
        m_items[static_cast<size_t>(index)] = std::move(previous);
        return Change::FileTooLarge;
    }
    if (!Write(bytes)) {
        m_items[static_cast<size_t>(index)] = std::move(previous);
        return Change::NotWritten;
    }
    return Change::Saved;
}

void CReminderList::RemoveAt(int index)
{
    if (index < 0 || index >= Count())
        return;
    // Erasing first opens the place that MoveUpWaiting fills; on a full list it would otherwise
    // move nothing.
    m_items.erase(m_items.begin() + index);
    MoveUpWaiting();
    Save();
}

std::vector<CReminderItem> CReminderList::TakeDue(const QDateTime& now, size_t newest)
{
    // Only the newest are kept on the way: a file of a million due
    // reminders must not become a million-row answer.
    std::deque<CReminderItem> due;
    bool took = false;
    // Reminders from `from` on have not been looked at yet.
    size_t from = 0;
    for (;;) {
        // Compacts the list in place: `kept` is the next slot for a reminder that stays. With A
        // due, B later and C due, B moves to slot 0, the tail from slot 1 is erased, and A and C
        // are in `due`; with `newest` 1 only C is. A time equal to `now` is not yet due.
        size_t kept = from;
        for (size_t i = from; i < m_items.size(); ++i) {
            CReminderItem& item = m_items[i];
            // A time that did not convert has no moment to wait for: list it.
            if (!item.m_dtTime.isValid() || item.m_dtTime < now) {
                took = true;
                if (newest == 0)
                    continue;
                if (due.size() == newest)
                    due.pop_front();
                due.push_back(std::move(item));
            } else {
                if (kept != i)
                    m_items[kept] = std::move(item);
                ++kept;
            }
        }
        const bool tookHere = kept < m_items.size();
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(kept), m_items.end());
        if (!tookHere || m_waitingCount == 0)
            break;
        // The reminders before `kept` were already found not due, so the next pass looks only at
        // those just moved up. Each further pass lowers the waiting count, which ends the loop.
        from = kept;
        MoveUpWaiting();
    }
    // One write covers all passes, and a check that took nothing does not touch the disk.
    if (took)
        Save();
    return {std::make_move_iterator(due.begin()), std::make_move_iterator(due.end())};
}

CReminderList& AppReminders()
{
    static CReminderList list;
    return list;
}

QDateTime WorkstationNow(const WorkstationClock& clock)
{
    return clock ? clock() : platform::WorkstationNow();
}

QString PanelAppDir()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    if (app && !app->m_strAppDir.isEmpty())
        return app->m_strAppDir;
    return platform::AppDir();
}
