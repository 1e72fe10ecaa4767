#pragma once
// The workstation's event reminders and their file myJsb.dat in the program
// folder. Every change is written to the file at once, so a program that
// ends abnormally loses none of them.

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

// One reminder.
class CReminderItem {
public:
    // Empty texts; due at the workstation time.
    CReminderItem();
    CReminderItem(const QString& no, const QDateTime& time, const QString& text);

    QString m_strReserved; // always empty; kept in the file ahead of the number
    QString m_strNo;       // 编号, free text
    QDateTime m_dtTime;    // 时间, when it falls due
    QString m_strText;     // 事件
};

// The pending reminders in insertion order, with the file they are kept in.
// Stands in for the application object's m_arReminders: the message panel
// loads it, the reminder dialog edits it, the panel's tick takes what falls due.
class CReminderList {
public:
    // The most reminders kept: far more than a desk keeps pending, and few
    // enough that loading, listing and checking them stays instant.
    static constexpr int kMaxItems = 2000;

    // Reads `path` (missing or unreadable: no reminders) and keeps it as the
    // file every later change is written to. A damaged file keeps the
    // reminders read whole before the damage; a time that does not convert
    // stays invalid, which counts as due. Only the first kMaxItems are kept.
    void Load(const QString& path);
    // Writes every reminder to the file; false when it could not be written
    // (or no file is set).
    bool Save() const;
    // Saves, then forgets the reminders and the file (the panel's end).
    void Release();

    // The changes; each is written to the file at once.
    // Append refuses (false, nothing written) once kMaxItems are kept.
    bool Append(const CReminderItem& item);
    void Replace(int index, const CReminderItem& item);
    void RemoveAt(int index);
    // Removes and returns, in order, every reminder whose time is earlier
    // than `now`.
    std::vector<CReminderItem> TakeDue(const QDateTime& now);

    const std::vector<CReminderItem>& Items() const { return m_items; }
    int Count() const { return static_cast<int>(m_items.size()); }
    const CReminderItem& At(int index) const { return m_items.at(static_cast<size_t>(index)); }
    QString FilePath() const { return m_strFile; }

    // The file's bytes for a list of reminders, and back.
    static QByteArray Serialize(const std::vector<CReminderItem>& items);
    // At most `limit` reminders are read back; time linear in what is read.
    static std::vector<CReminderItem> Deserialize(const QByteArray& bytes, int limit = kMaxItems);

private:
    std::vector<CReminderItem> m_items;
    QString m_strFile;
};

// The program's reminder list.
CReminderList& AppReminders();

// The workstation time as the reminders see it; tests fix it.
using WorkstationClock = std::function<QDateTime()>;
QDateTime WorkstationNow(const WorkstationClock& clock);

// m_strAppDir of the current application object, else the program folder.
QString PanelAppDir();
