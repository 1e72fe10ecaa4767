#pragma once
// This workstation's record of its presses (PressSeries.h) whose outcome is
// not known yet, kept on disk so that it outlives the program: a restart, a
// kill or a new dialog finds it, and each press of the same kind looks it
// up before it posts.
//
// The record is a folder only the program's user can write, reached by the
// program-file rule as the record of refused program files is:
// "unknown-presses" beside it, in $XDG_STATE_HOME/venue-suite (else
// .local/state/venue-suite in the account's home folder), made owner-only.
// No folder on its way may let others rename what it holds (they could
// take the record away): such a way, like a record folder others may
// write, stops every press, told with the chmod that mends it.
//
// Each press is one file there, named "<kind>-<16 hex digits>", holding one
// JSON object: the kind, the key its posting records and where
// ("main", "member" or "both"), the digest of its content, the series that
// pressed it, the workstation that pressed it (the machine's id, else its
// host name: a home shared by two machines keeps their presses apart), the
// databases it posted to, named by the identity each holds
// (DatabaseIdentity.h), never by how the settings reach them, and what
// stands once it is posted, its texts cut so that the whole fits, padded
// with blanks to 4 KiB. It is written and synced when the posting records
// its key, before its commit is sent, and struck out once the press's fate
// is known: left blank and synced on the press's own thread, before the
// desk is told. A blank file is free: the next press of its kind is
// written into it, so that its sync changes the file's data alone; with
// none free, a file is made at its name (exclusively, owner-only), and the
// folder is synced too.
//
// A press under way holds an open-file-description lock on its file's
// first byte; a look-up holds one on its second. So another press of the
// kind, in this process or another, leaves a running press alone, and two
// look-ups of one earlier press never run at once; a press killed or ended
// with its outcome not known holds nothing, and is looked up.
//
// An entry of the kind that cannot be looked up (not readable whole, or
// written before the record named its databases and workstation) is never
// skipped: it is handed to the look-up to be told, and then set aside
// (renamed "<name>.aside"), so it is neither looked up again nor in the way
// of the next press.

#include <Varnik/PressSeries.h>
#include <Varnik/VarnikExport.h>

#include <QString>

#include <memory>
#include <vector>

namespace pressrecord {

// The databases a press posts to, as the record names them: the identity
// each holds (varnik::DatabaseIdentity); empty for one that is not open.
struct Databases {
    QString main;
    QString member;
};

// A press as the record keeps it.
struct RecordedPress {
    QString kind;
    QString key; // the key its posting records
    KeyPlace place = KeyPlace::Main;
    QString digest;      // PressContent::Digest of what it posts
    QString series;      // the series (PressSeries) that pressed it
    Databases databases; // the databases it posted to
    PostingThatStands stands;
    // The workstation that pressed it (Workstation()); written by the
    // record itself, empty in an entry of before it was.
    QString workstation = {};
};

// The identities of the open databases among `main` and `member`. Throws
// CAdoError when one that is open cannot be read: no press then knows
// which of its earlier presses are its databases'.
VARNIK_EXPORT Databases DatabasesOf(CADODatabase* main, CADODatabase* member);

// This workstation as the record names it: the machine's id
// (/etc/machine-id), else its host name.
VARNIK_EXPORT QString Workstation();
// For tests: names this workstation `name` from now on (empty: its own
// again); returns the one set before.
VARNIK_EXPORT QString SetWorkstation(const QString& name);

// The record's folder.
VARNIK_EXPORT QString Folder();
// For tests: keeps the record in `folder` from now on (empty: the usual
// one again); returns the one set before.
VARNIK_EXPORT QString SetFolder(const QString& folder);

// The record cannot be used: `Text` says where and why.
struct Unusable {
    QString folder;
    QString reason;
    // What mends it, when the record knows ("请去掉组和其他用户对…的写权限（chmod g-w …）。");
    // empty: the system administrator is asked to look at the folder.
    QString remedy = {};
};
// "本机不能记下这次操作：操作记录文件夹…不能使用（…），这次没有记账。…"
VARNIK_EXPORT QString UnusableText(const Unusable& unusable);
// "本机记不下这次不能确定是否保存的操作：操作记录文件夹…不能使用（…），…": a
// press whose outcome is not known could not be kept for its look-up.
VARNIK_EXPORT QString UnknownNotKeptText(const Unusable& unusable);

// A press under way on this thread, from before its posting records its
// key until its fate is known. While it lives, the posting's key is written
// down as the posting records it (AnnounceKey): before its commit.
class VARNIK_EXPORT PressUnderWay {
public:
    PressUnderWay(RecordedPress press);
    // Not written off: a press whose file stays (its outcome not known, or
    // its posting threw) is let go, to be looked up.
    ~PressUnderWay();
    PressUnderWay(const PressUnderWay&) = delete;
    PressUnderWay& operator=(const PressUnderWay&) = delete;

    // The press ended with its outcome not known: its file stays, with
    // `key` and `place` (written now when the posting announced none, or
    // other ones). False, with `unusable` saying why, when it could not
    // be written.
    bool KeepUnknown(const QString& key, KeyPlace place, Unusable& unusable);
    // Its fate is known: its file is left blank and synced before it returns.
    void WriteOff();
    // Whether it is written down.
    bool Written() const;
    // Writes it down with `key` and `place` (AnnounceKey); throws CAdoError
    // when it cannot be written. True when the key is other than the one
    // the press was made with (a bill's settlement key): a look-up of an
    // earlier press may have fenced it, and its posting takes the fence over.
    bool Announce(const QString& key, KeyPlace place);
    // Whether it is written down with `key`.
    bool Holds(const QString& key) const;

private:
    struct File;
    std::unique_ptr<File> m_file;
    PressUnderWay* m_outer = nullptr;
};

// The posting of the press under way on this thread records `key` where
// `place` says, in the transaction about to commit: the press is written
// down with it (again when the key or place changed). Without a press under
// way, nothing. Throws CAdoError (nothing of the posting may then be
// committed) when it cannot be written. True when the posting is to take a
// void row of the key over (PressUnderWay::Announce); false for the press's
// own key and without a press under way.
VARNIK_EXPORT bool AnnounceKey(const QString& key, KeyPlace place);
// Whether the press under way on this thread is written down with `key`.
VARNIK_EXPORT bool Announced(const QString& key);

// An earlier press of a kind, held for its look-up (the lock on its
// second byte) while this object lives.
class VARNIK_EXPORT EarlierPress {
public:
    EarlierPress() = default;
    // `file`: the press's file `name`, open and locked for the look-up (-1
    // for an entry that could not be opened); this object closes it.
    // `readable`: what `press` says could be read.
    EarlierPress(RecordedPress press, QString name, int file, bool readable = true);
    ~EarlierPress();
    EarlierPress(EarlierPress&&) noexcept;
    EarlierPress& operator=(EarlierPress&&) noexcept;

    const RecordedPress& Press() const { return m_press; }
    // Whether the entry could be read (its stands tell what it was).
    bool Readable() const { return m_readable; }
    // The name of its file in the record's folder.
    const QString& Name() const { return m_name; }
    // Its fate is known: left blank in the record and synced before it returns.
    void WriteOff();
    // Told as one that cannot be looked up: renamed "<name>.aside" in the
    // record's folder, so no look-up meets it again; left blank when it
    // cannot be renamed.
    void SetAside();

private:
    RecordedPress m_press;
    QString m_name;
    int m_file = -1;
    bool m_readable = true;
};

struct EarlierPresses {
    enum class State {
        Found,        // `presses` (none, or some) are this workstation's earlier presses of the kind
        BeingChecked, // another look-up holds one of them now
        Unusable,     // the record cannot be read: `unusable` says why
    };
    State state = State::Found;
    std::vector<EarlierPress> presses; // oldest first
    // Entries of the kind that cannot be looked up (not readable whole, or
    // of before the record named databases and workstations): to be told
    // before the press posts, then set aside.
    std::vector<EarlierPress> unreadable;
    Unusable unusable;
};

// The presses of `kind` of this workstation on `databases` whose outcome is
// not known and that no press runs now, each held for its look-up, and the
// entries of the kind that cannot be looked up. A press of another
// workstation, or of other databases, is left alone. Never throws.
VARNIK_EXPORT EarlierPresses FindEarlier(const QString& kind, const Databases& databases);

// Whether the record holds a press of `kind` of this workstation that no
// press runs now (its outcome not known, whatever databases it posted to),
// or an entry of the kind that cannot be looked up.
VARNIK_EXPORT bool HasEarlier(const QString& kind);

// Every press the record holds that can be read, of any workstation, for
// tests and for the desk's diagnosis.
VARNIK_EXPORT std::vector<RecordedPress> Recorded();

} // namespace pressrecord
