#include "Reminders.h"

#include "ArchiveText.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <platform/AppDir.h>
#include <platform/ProgramFiles.h>
#include <platform/Clock.h>
#include <platform/DateTime.h>

#include <QFile>

#include <algorithm>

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

QByteArray CReminderList::Serialize(const std::vector<CReminderItem>& items)
{
    QByteArray out;
    panels::WriteArchiveInt32(out, static_cast<qint32>(items.size()));
    for (const CReminderItem& item : items) {
        panels::WriteArchiveText(out, item.m_strReserved);
        panels::WriteArchiveText(out, item.m_strNo);
        panels::WriteArchiveText(out, platform::FormatDateTime(item.m_dtTime));
        panels::WriteArchiveText(out, item.m_strText);
    }
    return out;
}

std::vector<CReminderItem> CReminderList::Deserialize(const QByteArray& bytes, int limit)
{
    std::vector<CReminderItem> items;
    panels::ArchiveReader reader(bytes);
    qint32 count = 0;
    if (!reader.ReadInt32(count))
        return items;
    count = std::min(count, limit);
    items.reserve(static_cast<size_t>(std::max(count, 0)));
    for (qint32 i = 0; i < count; ++i) {
        // Every field is read from the file: no clock read per item.
        CReminderItem item{QString(), QDateTime(), QString()};
        QString time;
        if (!reader.ReadText(item.m_strReserved) || !reader.ReadText(item.m_strNo) || !reader.ReadText(time) ||
            !reader.ReadText(item.m_strText))
            break;
        item.m_dtTime = platform::ParseDateTime(time);
        items.push_back(std::move(item));
    }
    return items;
}

void CReminderList::Load(const QString& path)
{
    m_items.clear();
    m_strFile = path;
    const std::optional<QByteArray> bytes = platform::ReadProgramFile(path, platform::kProgramDataFileLimit);
    if (!bytes)
        return;
    m_items = Deserialize(*bytes);
}

bool CReminderList::Save() const
{
    if (m_strFile.isEmpty())
        return false;
    return panels::WriteFileAtomically(m_strFile, Serialize(m_items));
}

void CReminderList::Release()
{
    Save();
    m_items.clear();
    m_strFile.clear();
}

bool CReminderList::Append(const CReminderItem& item)
{
    if (Count() >= kMaxItems)
        return false;
    m_items.push_back(item);
    Save();
    return true;
}

void CReminderList::Replace(int index, const CReminderItem& item)
{
    if (index < 0 || index >= Count())
        return;
    m_items[static_cast<size_t>(index)] = item;
    Save();
}

void CReminderList::RemoveAt(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_items.erase(m_items.begin() + index);
    Save();
}

std::vector<CReminderItem> CReminderList::TakeDue(const QDateTime& now)
{
    std::vector<CReminderItem> due;
    std::vector<CReminderItem> kept;
    for (CReminderItem& item : m_items) {
        // A time that did not convert has no moment to wait for: list it.
        if (!item.m_dtTime.isValid() || item.m_dtTime < now)
            due.push_back(std::move(item));
        else
            kept.push_back(std::move(item));
    }
    m_items = std::move(kept);
    if (!due.empty())
        Save();
    return due;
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
