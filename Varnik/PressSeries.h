#pragma once
// The presses of one posting button, each taken once whatever answer was
// lost, each key bound to what its press posts: the one shape both
// programs' postings go through, beside the two-database posting that
// keeps their keys (TwoDatabasePosting.h). Widget-free; a dialog holds one
// series per button that posts, and every such press goes through it.
//
// A press's key is made of the series and of what the press posts. The
// series is a GUID made when the dialog starts it and made anew whenever
// the fate of its press became known; what the press posts (the bill, room
// or member, the amounts, the lines) is one canonical text, hashed
// (PressContent). So the same content pressed again after a press whose
// outcome is not known is the same key, which the posting finds, and
// different content is always a different posting with a key of its own:
// a key kept from one press never answers for another.
//
// Every press is written down on this workstation (PressRecord.h) as its
// posting records its key, before its commit is sent, and struck out once
// its fate is known; so a press whose outcome is not known (the answer to
// its commit lost and not readable again, or the program killed) stays
// written down for the series' kind, after its dialog closed and after the
// program ended. Before any later press of that kind posts, on any dialog
// and after any restart, that press is looked up where its key is kept
// (LookUpKey), a posting left half-done finished or undone first:
//  * it cannot be read, or stays half-done (a database busy or silent):
//    nothing is posted, the earlier press stays written down, and the desk
//    is told the earlier outcome is still being checked
//    (PreviousOutcomeUnknownText);
//  * posted, and this press posts the same content: what stands is the
//    answer, and nothing is posted again. From a dialog opened since, under
//    the earlier press's own key, the program cannot know whether this is
//    the same posting entered again or another one: the desk is told what
//    stands and that this press took nothing (SamePressNotTakenText), and
//    the next press of that dialog posts it as its own. A key one business
//    event owns (a bill's settlement) is never posted twice: what stands is
//    the answer there;
//  * posted, and the content differs: from the same dialog (the cashier
//    changed what was on screen) this press is not taken and the desk is
//    told what stands and so (ChangedPressNotTakenText); from a dialog
//    opened since it is posted as its own, and the desk is told both
//    (PressTakenBesideText, or EarlierPressStandsText when this press
//    posted nothing);
//  * not posted (the databases show nothing of it, and its key is fenced
//    there so it never lands later): the desk is told so
//    (EarlierPressNotKeptText) and the press posts.
// The record knows the databases by the identity each holds, so the press
// is found whatever the settings call the server or folder now; an entry
// that cannot be looked up (not readable whole, or of before the record
// named databases) is told before anything posts and then set aside
// (EarlierPressNotLookedUpText). The record is this workstation's: another
// workstation re-entering the same content knows nothing of it, and its
// press is a posting of its own.
// Once the fate is known the earlier press is struck out and the series
// starts anew; nothing else lets it go, neither closing the dialog, nor any
// edit, nor a restart.
//
// A posting keeps its key in one of three places (KeyPlace), each in the
// same transaction as its rows: a decision of the main database
// (RecordPostingKey), a completed row of the member journal
// (RecordMemberPostingKey), or the journal row of a two-database posting.

#include <Varnik/TwoDatabasePosting.h>
#include <Varnik/VarnikExport.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

class CADODatabase;

// A posting that stands: `amount` taken as `kind` ("押金") by the action
// `verb` ("收取"), on `billNo` (empty: a posting of no bill). `what`, when
// given, is told in place of the kind and its amount ("次卡3次"), for a
// posting of no money. `whose`, when given, names whom or what it was for
// ("会员80001", "房间201") where it is told beside another posting.
struct PostingThatStands {
    QString kind;
    QString verb;
    double amount = 0.0;
    QString billNo;
    QString what = {};
    QString whose = {};
};

// "押金10.00元已经收取，记在账单…上，不需要重新收取。": what stands (with
// `what`: "次卡3次已经消费，不需要重新消费。").
VARNIK_EXPORT QString PostingStandsText(const PostingThatStands& posting);

// Where a posting keeps its key, and so where a look-up finds it.
enum class KeyPlace {
    Main,   // the main database alone: a decision under the key's token (RecordPostingKey)
    Member, // the member database alone: a journal row completed at once (RecordMemberPostingKey)
    Both,   // a two-database posting: its journal row, decided in the main database
};

// How a press ended, as its press series keeps it.
enum class PressFate {
    Posted,        // posted by this press
    AlreadyPosted, // its key was posted by an earlier press: nothing moved now
    NotPosted,     // refused or failed, nothing of it kept
    Unknown,       // whether it was kept is not known: its key is looked up before anything else posts
};

struct PressEnd {
    PressFate fate = PressFate::NotPosted;
    KeyPlace place = KeyPlace::Main;
    // The key the posting recorded when it is not the press's own (a bill's
    // settlement keeps the bill's key, as a bill is settled once): the key
    // a later press looks up. Empty: the press's key.
    QString key = {};
};

// What a look-up of a key found.
enum class KeyFound {
    Posted,    // kept: the posting stands
    NotPosted, // nothing of it kept
    NotKnown,  // it cannot be read now, which is no answer
    Running,   // another workstation still runs a posting of the key
};

// Looks `key` up where `place` keeps it; a two-database posting left
// half-done is finished or given up first (which needs both databases),
// and one that stays pending (a database busy, an undo not covered) is
// NotKnown: neither posted nor not posted yet. A key not found is fenced
// there first (FencePostingKey, FenceMemberPostingKey), so a posting of it
// whose commit is still under way can never land after NotPosted; a fence
// that cannot be written within the busy bound is NotKnown. Never throws.
VARNIK_EXPORT KeyFound LookUpKey(CADODatabase* main, CADODatabase* member, const QString& key, KeyPlace place);

// How a posting of one database under its key ended (PostKeyed).
struct KeyedPosting {
    enum class End {
        Posted,        // written with its key
        AlreadyPosted, // the key was kept by an earlier posting: nothing written now
        Failed,        // nothing of it kept, or not known (`outcomeUnknown`)
    };
    End end = End::Failed;
    // Failed: what the transaction threw.
    std::exception_ptr failure;
    // Failed with a data error: its text for the desk (the data layer's, or
    // for a lost session the text of what the key read again showed).
    QString text;
    // Failed: the answer to its commit was lost and its key could not be
    // read again: whether it was kept is not known.
    bool outcomeUnknown = false;
};

// One transaction of the database `db`, its key `key` recorded first with
// its rows where `place` keeps it (Main: RecordPostingKey; Member:
// RecordMemberPostingKey with `moved`), then `write`; nothing is recorded
// without a key. A failure is read again from the key on a session opened
// anew: found, the posting stands (this press's own commit whose answer
// was lost, or an earlier press's, whose key refused this one); a commit
// whose answer was lost and cannot be read again is not known. Never
// throws.
VARNIK_EXPORT KeyedPosting PostKeyed(CADODatabase& db, KeyPlace place, const QString& key,
                                     const MemberMovement& moved, const std::function<void()>& write);

// What a press posts, as one canonical text: named fields in the order the
// press adds them, each value with its length, so no value can run into the
// next (amounts and quantities in whole cents). Two contents are the same
// posting when their texts are equal, unit for unit.
class VARNIK_EXPORT PressContent {
public:
    PressContent& Text(const char* name, const QString& value);
    PressContent& Amount(const char* name, double value);
    PressContent& Count(const char* name, qint64 value);
    // A list: its count, then each item a field of its own, so no item can
    // run into the next.
    PressContent& List(const char* name, const QStringList& items);

    const QString& Canonical() const { return m_text; }
    // The hash of the canonical text's UTF-16 units (every one, an unpaired
    // surrogate too): 32 hexadecimal digits.
    QString Digest() const;

private:
    QString m_text;
};

// What became of a press, as the dialog tells it.
struct PressAnswer {
    enum class Step {
        Pressed,         // the posting ran; `fate` and the path's own result say how
        EarlierStands,   // an earlier press of the same content stands: nothing posted now
        ChangedNotTaken, // an earlier press stands and this press differs from it: nothing posted now
        EarlierNotKnown, // the earlier press whose outcome is not known cannot be looked up: nothing posted now
        // An earlier press of the same content from another dialog stands:
        // nothing posted now, nothing of this dialog is posted, and its next
        // press posts it as another posting.
        SameNotTaken,
    };
    Step step = Step::Pressed;
    // What the desk is told of an earlier press before anything of this one
    // (what stands, that it was not kept, or that it is still not known);
    // empty when no earlier press waited.
    QString told;
    PressFate fate = PressFate::NotPosted; // Pressed: how this press ended
};

// The desk's text of a press not taken because an earlier press of the same
// dialog stands and this one posts other content.
VARNIK_EXPORT QString ChangedPressNotTakenText();
// The desk's text of an earlier press whose outcome was not known, found
// not kept.
VARNIK_EXPORT QString EarlierPressNotKeptText();
// "上次不能确定是否保存的会员80001的会员冲值500.00元已经收取。": an earlier
// press whose outcome was not known found standing, told beside a press of
// other content that posted nothing.
VARNIK_EXPORT QString EarlierPressStandsText(const PostingThatStands& earlier);
// "上次不能确定是否保存的会员80001的会员冲值500.00元已经收取（操作时间2026-05-01
// 14:00:00）。这次没有记账。如果这是另一笔，请再操作一次。": an earlier press
// of the same content found standing, told to a dialog opened since, which
// took nothing. Without `pressedAt` (it could not be read) the time is left
// out.
VARNIK_EXPORT QString SamePressNotTakenText(const PostingThatStands& earlier, const QDateTime& pressedAt);
// EarlierPressStandsText, then "这次的会员80002的会员冲值300.00元也已经收取。":
// this press of other content was taken too.
VARNIK_EXPORT QString PressTakenBesideText(const PostingThatStands& earlier, const PostingThatStands& now);
// A press refused because whether an earlier press of the same posting
// was kept is not known and cannot be looked up now: nothing was done, and
// the next press looks again before it posts.
VARNIK_EXPORT QString PreviousOutcomeUnknownText();
// A press refused because an earlier press of its kind whose outcome was
// not known is written down in a form no look-up can read: written before
// the record named its databases (`earlier`: what it said it was), or not
// readable whole (nullopt). Nothing was done; the entry is set aside, so the
// next press posts.
VARNIK_EXPORT QString EarlierPressNotLookedUpText(const std::optional<PostingThatStands>& earlier);
// A press refused because the identity of a database it posts to cannot be
// read now (DatabaseIdentity.h): nothing was done.
VARNIK_EXPORT QString DatabasesNotKnownText();
// The desk's text of a posting refused because another workstation still
// runs a posting of the same event (PostingOutcome::Running).
VARNIK_EXPORT QString PostingRunningText();

class VARNIK_EXPORT PressSeries {
public:
    // `kind` names the button's posting ("order", "countuse"): at most 16
    // ASCII letters, the same for every dialog of that posting.
    explicit PressSeries(QString kind);

    // The key of a press that posts `content`: the kind, the series and the
    // content's digest (at most 82 characters).
    QString KeyOf(const PressContent& content) const;

    // One press of `content`: the kind's earlier presses whose outcome is
    // not known are looked up first, as the header says; unless that
    // answers, `post` runs with the key of `content` and returns how the
    // posting ended (and the key it recorded, when that is another); the
    // press is written down as the posting records its key. `stands` is
    // what a later press tells of this one when it finds it posted. Never
    // throws what `post` does not (a press whose `post` throws stays written
    // down, to be looked up).
    PressAnswer Press(CADODatabase* main, CADODatabase* member, const PressContent& content,
                      const PostingThatStands& stands, const std::function<PressEnd(const QString& key)>& post);

    // Whether a press of the kind waits for its outcome to be looked up.
    bool OutcomeUnknown() const;

private:
    void Renew();

    QString m_kind;
    QString m_series;   // made anew once a press's fate is known
    QString m_instance; // this series, to tell its own presses from another dialog's
};
