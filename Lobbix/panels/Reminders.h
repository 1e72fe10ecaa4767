#pragma once
// The workstation's event reminders and their file myJsb.dat in the program
// folder. Every change is written to the file at once, so a program that
// ends abnormally loses none of them.

#include <QDateTime>
#include <QString>

#include <functional>
#include <limits>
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
//
// The list holds at most kMaxItems. A file from an older installation may
// hold more: those beyond the list wait in the file, untouched and in
// order, and move up into the list as listed ones fall due or are deleted.
// Every write keeps them, so no reminder of the file is ever dropped.
class CReminderList {
public:
    // The most reminders listed: far more than a desk keeps pending, and few
    // enough that loading, listing and checking them stays instant.
    static constexpr int kMaxItems = 2000;

    // Reads `path` (missing or unreadable: no reminders) and keeps it as the
    // file every later change is written to. A damaged file keeps the
    // reminders read whole before the damage; a time that does not convert
    // stays invalid, which counts as due. The first kMaxItems are listed and
    // the rest wait (Waiting). A file that exists but is refused or cannot
    // be read is never written over.
    void Load(const QString& path);
    // Writes every reminder, listed and waiting, to the file; false when it
    // could not be written (or no file is set, or the file is kept as found).
    bool Save() const;
    // Saves, then forgets the reminders and the file (the panel's end).
    void Release();

    // What became of an added or changed reminder.
    enum class Change {
        Saved,
        ListFull,     // the list holds kMaxItems
        FileTooLarge, // the file would outgrow what the programs read at start-up
        FileKept,     // the file was refused at Load (or none is set): nothing can be saved
        NotWritten,   // writing the file failed
    };
    // The changes; each is written to the file at once, and one that is not
    // on disk is refused: the list is left as it was. Append refuses while
    // the list is full; Append and Replace refuse a change that would make
    // the file larger than the programs read at start-up. A removal moves
    // the first waiting reminder up.
    Change Append(const CReminderItem& item);
    Change Replace(int index, const CReminderItem& item);
    void RemoveAt(int index);
    // Removes every reminder whose time is earlier than `now`, also those
    // that move up from the file in the same call, and returns the newest
    // `newest` of them in order (all of them by default).
    std::vector<CReminderItem> TakeDue(const QDateTime& now,
                                       size_t newest = std::numeric_limits<size_t>::max());

    const std::vector<CReminderItem>& Items() const { return m_items; }
    // The reminders listed.
    int Count() const { return static_cast<int>(m_items.size()); }
    // The reminders that wait in the file beyond the list.
    int Waiting() const { return m_waitingCount; }
    // Every reminder the list and its file hold.
    int Total() const { return Count() + Waiting(); }
    bool IsFull() const { return Count() >= kMaxItems; }
    const CReminderItem& At(int index) const { return m_items.at(static_cast<size_t>(index)); }
    QString FilePath() const { return m_strFile; }

    // What the clerk is told once when a file holds more than the list takes.
    static QString FullListText(int total);

    // The file's bytes for a list of reminders, and back.
    static QByteArray Serialize(const std::vector<CReminderItem>& items);
    // At most `limit` reminders are read back; time linear in what is read.
    static std::vector<CReminderItem> Deserialize(const QByteArray& bytes,
                                                  int limit = std::numeric_limits<int>::max());

private:
    // The file's bytes: the count of every reminder, the listed ones, then
    // the waiting ones exactly as they were read.
    QByteArray FileBytes() const;
    bool Write(const QByteArray& bytes) const;
    // Fills the list from the waiting reminders, in file order.
    void MoveUpWaiting();

    std::vector<CReminderItem> m_items;
    QByteArray m_waiting;            // the file as read; its waiting reminders lie in [m_waitingStart, m_waitingEnd)
    qsizetype m_waitingStart = 0;
    qsizetype m_waitingEnd = 0;
    int m_waitingCount = 0;
    QString m_strFile;
    bool m_bFileKept = false; // the file was there but not read: never written over
};

// The program's reminder list.
CReminderList& AppReminders();

// The workstation time as the reminders see it; tests fix it.
using WorkstationClock = std::function<QDateTime()>;
QDateTime WorkstationNow(const WorkstationClock& clock);

// m_strAppDir of the current application object, else the program folder.
QString PanelAppDir();
