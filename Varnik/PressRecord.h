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
// Each press is one file there, named "<kind>-<16 hex digits>", holding one
// JSON object: the kind, the key its posting records and where
// ("main", "member" or "both"), the digest of its content, the series that
// pressed it, the databases it posted to (their locations, no password) and
// what stands once it is posted, padded with blanks to 4 KiB. It is written
// and synced when the posting records its key, before its commit is sent,
// and struck out (left blank) once the press's fate is known. A blank file
// is free: the next press of its kind is written into it, so that its sync
// changes the file's data alone; with none free, a file is made at its
// name (exclusively, owner-only). A file that cannot be read whole is no
// press to anyone.
//
// A press under way holds an open-file-description lock on its file's
// first byte; a look-up holds one on its second. So another press of the
// kind, in this process or another, leaves a running press alone, and two
// look-ups of one earlier press never run at once; a press killed or ended
// with its outcome not known holds nothing, and is looked up.

#include <Varnik/PressSeries.h>
#include <Varnik/VarnikExport.h>

#include <QString>

#include <memory>
#include <vector>

namespace pressrecord {

// A press as the record keeps it.
struct RecordedPress {
    QString kind;
    QString key; // the key its posting records
    KeyPlace place = KeyPlace::Main;
    QString digest;    // PressContent::Digest of what it posts
    QString series;    // the series (PressSeries) that pressed it
    QString databases; // DatabasesOf the databases it posted to
    PostingThatStands stands;
};

// The databases a press posts to, as the record tells them apart: the
// location of the main database when it is open, else the member
// database's; empty with neither.
VARNIK_EXPORT QString DatabasesOf(CADODatabase* main, CADODatabase* member);

// The record's folder.
VARNIK_EXPORT QString Folder();
// For tests: keeps the record in `folder` from now on (empty: the usual
// one again); returns the one set before.
VARNIK_EXPORT QString SetFolder(const QString& folder);

// The record cannot be used: `Text` says where and why.
struct Unusable {
    QString folder;
    QString reason;
};
// "这台工作站的操作记录（…）不能使用（…），这次没有记账。…"
VARNIK_EXPORT QString UnusableText(const Unusable& unusable);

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
    // other ones). False when it could not be written.
    bool KeepUnknown(const QString& key, KeyPlace place);
    // Its fate is known: its file is removed.
    void WriteOff();
    // Whether it is written down.
    bool Written() const;
    // Writes it down with `key` and `place` (AnnounceKey); throws CAdoError
    // when it cannot be written.
    void Announce(const QString& key, KeyPlace place);

private:
    struct File;
    std::unique_ptr<File> m_file;
    PressUnderWay* m_outer = nullptr;
};

// The posting of the press under way on this thread records `key` where
// `place` says, in the transaction about to commit: the press is written
// down with it (again when the key or place changed). Without a press under
// way, nothing. Throws CAdoError (nothing of the posting may then be
// committed) when it cannot be written.
VARNIK_EXPORT void AnnounceKey(const QString& key, KeyPlace place);

// An earlier press of a kind, held for its look-up (the lock on its
// second byte) while this object lives.
class VARNIK_EXPORT EarlierPress {
public:
    EarlierPress() = default;
    // `file`: the press's file `name`, open and locked for the look-up; this object closes it.
    EarlierPress(RecordedPress press, QString name, int file);
    ~EarlierPress();
    EarlierPress(EarlierPress&&) noexcept;
    EarlierPress& operator=(EarlierPress&&) noexcept;

    const RecordedPress& Press() const { return m_press; }
    // Its fate is known: removed from the record.
    void WriteOff();

private:
    RecordedPress m_press;
    QString m_name;
    int m_file = -1;
};

struct EarlierPresses {
    enum class State {
        Found,        // `presses` (none, or some) are this workstation's earlier presses of the kind
        BeingChecked, // another look-up holds one of them now
        Unusable,     // the record cannot be read: `unusable` says why
    };
    State state = State::Found;
    std::vector<EarlierPress> presses; // oldest first
    Unusable unusable;
};

// The presses of `kind` on `databases` whose outcome is not known and that
// no press runs now, each held for its look-up. Never throws.
VARNIK_EXPORT EarlierPresses FindEarlier(const QString& kind, const QString& databases);

// Whether the record holds a press of `kind` that no press runs now (its
// outcome not known, whatever databases it posted to).
VARNIK_EXPORT bool HasEarlier(const QString& kind);

// Every press the record holds, for tests and for the desk's diagnosis;
// unreadable files are left out.
VARNIK_EXPORT std::vector<RecordedPress> Recorded();

} // namespace pressrecord
