#pragma once
// A posting that changes both databases of an installation: a member's
// stored value, points and records in the member database, and the
// business rows (a bill, a payment record) in the main database. The two
// databases share no transaction, so whatever fails (any statement, either
// commit, the program itself between the commits) the posting ends either
// complete on both sides or absent from both, and running it again never
// moves the member's money twice. Every posting that moves a member's money
// and writes the main database goes through it (the checkout, and the
// recharge, deposits and room checkout beside it).
//
// Design
//
// * Idempotency key. Each posting names itself with a key that one business
//   event owns (the checkout of bill B: "checkout:B"). The member database
//   keeps one journal row per key (tbl_Member_Posting, unique on
//   strPostingKey) with the movement applied, the points taken back from
//   other members, the member rows it inserted and a state: pending,
//   completed or undone. Every attempt also gets a token of its own (a new
//   GUID). A later event on the same bill (settling it again after it was
//   re-opened) takes a key of its own.
//
// * Order of commits. (1) The member transaction writes the journal row as
//   pending with the attempt's token, takes the debits of the movement
//   (stored value only while the balance covers it, virtual value, uses or
//   points taken, points taken back from other members) and inserts the
//   member's records; it commits first, so the money paid is reserved
//   before anything else is posted. (2) The main
//   transaction inserts the decision row of the token (tbl_jz_Posting,
//   unique on strPostingToken, committed = 1) together with the business
//   rows, and as its last step before the commit writes the devices outside
//   the databases (the IC card); its commit is the moment the posting
//   happens, so a refused posting never touches a device. (3) The journal
//   row is marked completed and, in the same member transaction, the
//   credits of the movement (stored value, points, virtual value or uses
//   added) are given and the month-card window is moved. A credit or a
//   window is therefore never usable before the posting is decided, and
//   giving an attempt up only gives back what it took.
//
// * Decision. Whether an attempt happened is read in one place: the main
//   database holds a committed decision row for its token. To give up an
//   attempt, a decision row with committed = 0 is inserted for the token
//   first; the unique key lets only one of "happened" and "given up" exist,
//   so an attempt whose session was lost while it ran (its lock gone with
//   it) either commits before the give-up (which finds it and completes
//   instead) or fails on the key after, and its own clean-up finds it given
//   up: TakenOver, never the engine's refusal of the key.
//
// * Undo. Giving up an attempt gives back the debits recorded in its
//   journal row, other members' points included (relative updates, so
//   other movements of the same members since then stay), deletes the
//   member rows it inserted and marks it undone, in one member transaction
//   that only acts while the row is still pending with that token. Journal
//   rows written before credits waited for the decision (nCreditLater = 0)
//   had their credits given at once; taking
//   such a credit back never takes a balance, points, virtual value or uses
//   below zero: when it cannot be covered the undo stops, the row stays
//   pending and the caller learns the member and the shortfall. A refusal
//   or failure after the member commit runs the give-up at once; when the
//   give-up itself cannot run (a database gone), the attempt stays pending.
//   A give-up that failed (a session lost under it) is not guessed at: the
//   decision and the journal row are read again, on sessions opened anew,
//   and the result says what they hold (posted, given up here or by
//   another workstation, or still pending).
//
// * Count and month cards. A movement may also add count-card uses
//   (nyxcs) and move the month-card window (Dateyxks, Dateyxjs); the uses
//   are a credit as above. The new window is computed in the member
//   transaction from the window standing then, kept in the journal with it
//   (before and after) and written on completion: as computed while the
//   window still stands, else joined with the one another posting decided
//   meanwhile (the earlier start, the later end). Given up, nothing of the
//   window moved. (Rows of before the window waited, nCreditLater = 1 or
//   0, moved it at once; giving one up puts the old window back while the
//   posting's window still stands.)
//
// * Liveness. Each attempt holds a session lock named after its token on
//   the member connection from before its journal row exists until it
//   ends. A pending row whose lock is free belongs to a program that
//   stopped (or an attempt that ended without being able to resolve
//   itself); a held lock means the attempt is still running on some
//   workstation. No age is involved.
//
// * Recovery. An attempt is decided by its own Post, or by anyone else
//   only while holding its lock, through one path: the lock is taken, the
//   journal row read again, and the attempt resolved only while it is
//   still pending with that token. A running attempt is never decided
//   under its owner. Every workstation sweeps at start-up (RecoverPending)
//   and before each posting for a member (the member's pending attempts),
//   leaving running ones alone, so a half-done posting of any kind of key
//   is resolved without waiting for the same key to come back. Before a
//   key is posted, a pending journal row under it is resolved too; while
//   another workstation runs it, the posting waits for it within its busy
//   bound and is refused (Running) when it still runs then. A completed
//   key is not posted again: Post answers AlreadyPosted and moves nothing.
//   Two workstations posting one key at once meet on the journal's unique
//   key: the later waits for the earlier and then posts, or answers
//   AlreadyPosted, with nothing of its own left.
//
// * The IC card. An attempt that writes the member's card before its
//   decision keeps in its journal row that it does and what the card is
//   given (nCardWritten, fCardRemain, fCardIntegral). Its own give-up puts
//   the card back; when anyone else gives it up (a sweep, a recovery,
//   another workstation), the card may hold money the member no longer
//   has, so the undo marks the member's card to be rewritten
//   (tbl_Member_CardRewrite) in the same member transaction. The next read
//   of that member's card compares it with the database and rewrites it.

#include <Varnik/VarnikExport.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class CADODatabase;

// What a posting moves on the member's row of tbl_Member_Manage.
struct MemberMovement {
    MemberMovement() = default;
    MemberMovement(QString number, double stored, double earned, double virtualChange)
        : memberNumber(std::move(number))
        , storedValue(stored)
        , points(earned)
        , virtualValue(virtualChange)
    {
    }

    QString memberNumber;      // strMemberNumber
    double storedValue = 0.0;  // added to fRemainMoney; negative pays from it
    double points = 0.0;       // added to fIntegral
    double virtualValue = 0.0; // added to fxncz
    int uses = 0;              // added to nyxcs (count-card uses)
    // Moves the month-card window: called with the window (Dateyxks,
    // Dateyxjs) as it stands, the member row held, it sets the new one.
    // Optional.
    std::function<void(QDateTime& from, QDateTime& to)> moveWindow;
};

// Points a posting takes back from another member than its movement's
// (the points that member's deposits earned, handed back with the bill the
// posting settles): points only, taken in the member transaction as a
// debit, at most what the member holds then (never below zero), nothing
// from a member who is gone. The journal keeps what was taken, so giving
// the attempt up gives it back, once.
struct PointsBack {
    QString memberNumber;
    double points = 0.0; // asked for, 0 or more
};

// What a posting took of a PointsBack.
struct PointsTaken {
    QString memberNumber;
    double asked = 0.0;
    double taken = 0.0;
    bool memberGone = false;
};

// Member rows a posting inserted, so that giving it up deletes them.
class VARNIK_EXPORT PostingRows {
public:
    // The row of `table` whose integer key column `keyColumn` is `key`.
    // Names are plain identifiers (letters, digits, '_').
    void Add(const QString& table, const QString& keyColumn, int key);

    // "table:column:key;..." as the journal keeps it, and back.
    QString Text() const;
    static PostingRows FromText(const QString& text);

    struct Row {
        QString table;
        QString keyColumn;
        int key = 0;
    };
    const std::vector<Row>& Rows() const { return m_rows; }

private:
    std::vector<Row> m_rows;
};

enum class PostingOutcome {
    Posted,              // both sides written
    AlreadyPosted,       // the key was posted before; nothing moved now
    MemberMissing,       // no member row with that number; nothing written
    InsufficientBalance, // the stored value does not cover the debit; nothing written
    TakenOver,           // another workstation gave this attempt up; nothing of it stays
    Running,             // an attempt of the key still runs on another workstation; nothing written
    UndoShortfall,       // an earlier attempt of the key cannot be given up without going below zero; see `shortfalls`
    Failed,              // a step refused or failed: see `failure`
};

// An attempt left pending because giving it up would take the member below
// zero: what is missing, each 0 or more.
struct PostingShortfall {
    QString key;
    QString memberNumber;
    double storedValue = 0.0;
    double points = 0.0;
    double virtualValue = 0.0;
    int uses = 0;
};

struct PostingResult {
    PostingOutcome outcome = PostingOutcome::Failed;
    // With Failed: what the step threw (the caller's refusal or a CAdoError).
    std::exception_ptr failure;
    // With Failed: the member side could not be given up yet and stays
    // pending; the next posting of the key resolves it.
    bool leftPending = false;
    // Attempts (of the key, or other attempts of the member found by the
    // sweep before the posting) that stay pending because their undo is not
    // covered; the operator must be told.
    std::vector<PostingShortfall> shortfalls;
};

struct TwoDatabasePostingSteps {
    QString key;             // the business event's idempotency key
    MemberMovement movement; // applied in the member transaction
    // Inserts the member's records inside the member transaction and names
    // them in `rows`. Optional.
    std::function<void(CADODatabase& member, PostingRows& rows)> writeMemberRows;
    // Runs after the member commit, before the main transaction. Throwing
    // gives the posting up. Optional.
    std::function<void()> afterMemberCommit;
    // The business rows, inside the main transaction; throwing (a refusal
    // of the caller's own type, or a data error) gives the posting up.
    std::function<void(CADODatabase& main)> writeMain;
    // Devices outside the databases (the IC card): inside the main
    // transaction after writeMain, the last step before the commit that
    // decides. Throwing gives the posting up. Optional.
    std::function<void()> beforeDecision;
    // Runs after the member side was given up, to put back what
    // afterMemberCommit or beforeDecision changed. Optional; must not throw.
    std::function<void()> afterUndo;
    // Points taken back from other members in the member transaction, after
    // the movement. Optional.
    std::vector<PointsBack> pointsBack;
    // Told, inside the member transaction, what was taken of each of
    // pointsBack, in its order (again when the transaction is tried again).
    // Optional.
    std::function<void(const std::vector<PointsTaken>& taken)> pointsTaken;
    // Called in the member transaction after writeMemberRows: true when
    // beforeDecision will write the member's IC card, with the balance and
    // points it will hold. Kept in the journal, so that the attempt given
    // up by anyone else marks the card to be rewritten. Optional.
    std::function<bool(double& remain, double& points)> cardValues;
};

// The marks of a member's IC card that must be compared with the database
// at its next read: the newest mark's id (0: none) and what the last
// attempt given up had written to it.
struct CardRewriteMark {
    int newest = 0;
    QString key;
    double cardRemain = 0.0;
    double cardPoints = 0.0;
};

// Marks `memberNumber`'s IC card to be rewritten from the database at its
// next read: `key` wrote `remain` and `points` to it and was given up.
VARNIK_EXPORT void MarkCardForRewrite(CADODatabase& member, const QString& memberNumber, const QString& key,
                                      double remain, double points);
// The marks of `memberNumber`'s card; newest 0 when it has none. A data
// error passes to the caller.
VARNIK_EXPORT CardRewriteMark ReadCardRewriteMark(CADODatabase& member, const QString& memberNumber);
// Clears the marks up to `newest` once the card agrees with the database;
// a mark made since stays for the next read.
VARNIK_EXPORT void ClearCardRewriteMark(CADODatabase& member, const QString& memberNumber, int newest);

// A posting of the main database alone keeps its key as a decision of its
// own in tbl_jz_Posting: committed 1, under a token made of the key
// (PostingKeyToken), written in the posting's transaction with its money.
// The token's unique key lets the key be posted once: a second posting of
// it fails on the key (a running one waits for the first to end), and
// PostingKeyRecorded finds the first.
//
// A look-up of an earlier press that does not find its key fences it
// (FencePostingKey, FenceMemberPostingKey): the key's row written as void
// (committed 0; in the member journal, undone under the key's token) in a
// transaction of its own, so a posting of the key whose commit is still
// under way (its program killed, its answer lost) either lands first and
// is found, or fails on the key and never lands. A key that comes back
// legitimately (a bill's settlement key, recorded by a press whose own key
// is another) takes the void row over; a press's own key never does.
//
// The token of `key`'s decision: "key:" and a hash of the key, so no
// attempt's token (a GUID) is ever one.
VARNIK_EXPORT QString PostingKeyToken(const QString& key);
// Inside the posting's transaction, before its rows: the decision of `key`
// (a void row of it taken over where the press's record says the key may
// have been fenced). A key posted before fails on the token's unique key.
// A data error passes to the caller.
VARNIK_EXPORT void RecordPostingKey(CADODatabase& main, const QString& key);
// Whether `key` was posted by a posting of the main database alone. Throws
// CAdoError when it cannot be read: that is no answer.
VARNIK_EXPORT bool PostingKeyRecorded(CADODatabase& main, const QString& key);

// A change of the member database alone (a use, a redemption, points typed
// on a record, a virtual grant) keeps its key in the member journal
// (tbl_Member_Posting) as a row completed at once: under the token made of
// the key (PostingKeyToken), with what `moved` moves of its member (empty
// number: a change of several members), written in the change's own member
// transaction before its rows. No main database decides it and no sweep or
// recovery touches it. Its key can be taken once: a second change of it
// fails on the journal's unique key, and MemberPostingKeyRecorded finds the
// first. A data error passes to the caller.
VARNIK_EXPORT void RecordMemberPostingKey(CADODatabase& member, const QString& key, const MemberMovement& moved);
// Whether the journal holds `key` completed: a change of the member database
// alone, or a two-database posting decided as posted. Throws CAdoError when
// it cannot be read: that is no answer.
VARNIK_EXPORT bool MemberPostingKeyRecorded(CADODatabase& member, const QString& key);

// How a key stands once fenced.
enum class FencedKey {
    Posted,   // its posting is kept
    Void,     // nothing of it is kept, and no posting of it under way can be kept any more
    Pending,  // the member journal holds a two-database posting of it still pending: to be resolved
    NotKnown, // it could not be read, or the fence not written within the busy bound: no answer
};
// Fences `key` in the main database: what its decision row says, else a
// void row written under its token. Never throws.
VARNIK_EXPORT FencedKey FencePostingKey(CADODatabase& main, const QString& key);
// Fences `key` in the member journal: what its row says, else an undone
// row written under the key and its token (no attempt's, no member, no
// movement: no sweep, recovery or report takes it for a posting). A
// two-database posting of the key takes it over as it takes over an
// attempt given up. Never throws.
VARNIK_EXPORT FencedKey FenceMemberPostingKey(CADODatabase& member, const QString& key);

class VARNIK_EXPORT TwoDatabasePosting {
public:
    // Both databases stay with the caller; both must be open.
    TwoDatabasePosting(CADODatabase& main, CADODatabase& member);

    // Posts the steps under their key, resolving an earlier attempt of the
    // key first. Never throws: failures come back in the result.
    PostingResult Post(const TwoDatabasePostingSteps& steps);

    // Resolves a pending attempt of `key` (completes it when it happened,
    // gives it up otherwise); nothing when there is none. One that another
    // workstation runs is waited for within the busy bound: false when it
    // still runs then, nothing decided. A data error passes to the caller
    // and leaves the attempt pending; so does an undo that is not covered
    // (Post of the key then reports the shortfall).
    bool Recover(const QString& key);

    // Resolves every pending attempt (of `memberNumber` only, when given)
    // that no live session runs any more: left by a program that stopped
    // between the commits, or by a give-up that could not run. An attempt
    // that cannot be resolved now stays for the next time; nothing is
    // thrown. Returns the attempts left pending for a shortfall.
    std::vector<PostingShortfall> RecoverPending(const QString& memberNumber = QString());

    // Resolves the pending attempts of `memberNumber` as Post does before
    // it writes, for a change of the member's that is no two-database
    // posting (a use, a redemption). Throws CAdoError when the journal
    // cannot be read: the change must then not be made. Returns the
    // attempts left pending for a shortfall.
    std::vector<PostingShortfall> RecoverMember(const QString& memberNumber);

    // State of a key's journal row: -1 none, else the stored nState.
    int JournalState(const QString& key);

    enum JournalStateValue { Pending = 0, Completed = 1, Undone = 2 };

private:
    // RecoverPending that throws when the journal cannot be read.
    std::vector<PostingShortfall> Sweep(const QString& memberNumber);
    struct Attempt;
    enum class Decision { Happened, GivenUp, GivenUpElsewhere };
    // How the attempt of a token found pending was left.
    enum class Found { Ended, Decided, Running };
    // The one way an attempt is decided by anyone but its own Post: under
    // its session lock (waited for within the busy bound when `wait`, else
    // taken only when free), the journal row read again and the attempt
    // resolved only while still pending with `token`. Running: another
    // session holds the lock, nothing decided; Ended: it was no longer
    // pending; Decided: resolved here, as `decision` says. A shortfall
    // (ShortfallFound) or a data error passes to the caller.
    Found ResolveUnderLock(const QString& key, const QString& token, bool wait, Decision& decision);
    enum class KeyState { Free, Completed, Running };
    // The journal row of `key` brought to an end through ResolveUnderLock,
    // waiting for a running attempt: Free when there is none or it was
    // given up (`exists` tells whether a row is there), Completed when the
    // key was posted, Running when another workstation still runs it.
    // `last` is the row as last read.
    KeyState ResolveKey(const QString& key, bool& exists, Attempt& last);
    enum class MemberSide { Written, KeyTaken, Refused };
    // Post's member transaction: the debits, the member's rows and the
    // journal row (inserted, or taken over from the key's attempt given
    // up). KeyTaken: another attempt of the key holds the row now, nothing
    // written; Refused: `result` says why, nothing written.
    MemberSide WriteMemberSide(const TwoDatabasePostingSteps& steps, Attempt& attempt, bool journalExists,
                               PostingResult& result);
    // Inside WriteMemberSide's transaction: the steps' points back taken from
    // their members and told to pointsTaken; returns the journal's text of them.
    QString TakeOthersPoints(const TwoDatabasePostingSteps& steps);
    bool FindAttempt(const QString& key, Attempt& attempt);
    // The attempt's session lock held by its own Post before it writes or
    // decides anything more, taken again when a lost member session let it
    // go: false when another session holds it still at the end of the busy
    // bound in force (another workstation deciding the attempt). A data
    // error passes to the caller.
    bool RetakeLock(const Attempt& attempt);
    // The attempt's decision, after recording the decision to give it up
    // when none was recorded yet (GivenUp) or finding that another
    // workstation recorded it (GivenUpElsewhere).
    Decision DecideOrGiveUp(const Attempt& attempt);
    // Whether the main database holds a decision row for `token`; false
    // when it cannot be read.
    bool DecisionRecorded(const QString& token);
    // Marks the attempt completed and gives its credits and its window, once.
    void MarkCompleted(const Attempt& attempt);
    // Inside MarkCompleted's transaction: the attempt's month-card window.
    void MoveWindow(const Attempt& attempt);
    // `itself`: the attempt's own Post gives it up and puts its card back;
    // anyone else marks the card it wrote to be rewritten.
    // Returns false when the attempt was no longer pending (another
    // workstation ended it first), true when this undo gave it up.
    bool UndoMemberSide(const Attempt& attempt, bool itself);
    // Completes (Happened) or undoes the attempt. `notCommitted`: the
    // attempt is this Post's own and its main transaction surely did not
    // commit, so it is given up without asking the main database.
    // `decided`, when given, learns the decision before the undo runs, so
    // it is known also when the undo fails.
    Decision Resolve(const Attempt& attempt, bool itself = false, bool notCommitted = false,
                     std::optional<Decision>* decided = nullptr);
    enum class AttemptEnd { Happened, Undone, TakenOver, Pending };
    // What became of this Post's own attempt whose give-up failed here (a
    // session lost under it), read again from the decision and the journal
    // on sessions opened anew: Happened when its decision or its journal
    // row says it was posted; TakenOver when another attempt of the key
    // holds the journal row now; Undone when the row says it was given up;
    // Pending while it still waits, or when that cannot be read.
    AttemptEnd EndOf(const Attempt& attempt);

    CADODatabase& m_main;
    CADODatabase& m_member;
};
