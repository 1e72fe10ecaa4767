#pragma once
// The board's minute timer: the list of rooms due out, and the import of the
// pay-TV system's charges onto the rooms' open bills. The database work is
// in widget-free functions; BoardTimer only runs them once a minute and
// tells the board what to show.
//
// The pay-TV database is a second database named by section VOD of
// global.dll (DATASERVER, DATA, USER, PASSWORD): the pay-TV system's own
// SQL Server, reached through ODBC and FreeTDS. PROVIDER=ODBC with DRIVER
// names another ODBC driver. Its table vjdetail holds one row per
// programme a room watched; the board reads FJH (room), JMMC (title), KSSJ
// (start), JF (fee) and ZT (1 not yet posted, 0 posted). The table needs no
// key: a row is named by every column read, each exactly as read in its
// own type, whatever the fee's type.
//
// The import runs on a worker thread with its own connections, so a pay-TV
// server that is away or never answers holds up neither the board nor the
// rooms-due list. A driver call to a server gone silent may not return at
// all, whatever is cancelled: the board never waits for one. An import
// stalled in such a call past its statement time is given up at a later
// tick and a new one started; ending the board gives the running import up
// at once. A given-up worker runs on by itself until its call returns,
// owning what it uses, and touches the suite's database no more; what it
// had posted is kept as a crash would keep it, and the next import
// finishes it.

#include <Tablor/DatabaseSettings.h>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class CADODatabase;
class CGlobal;
class CLobbixApp;
class QTimer;

// One pay-TV row that is waiting to be posted.
struct VodCharge {
    QString room;    // FJH
    QString title;   // JMMC
    QDateTime start; // KSSJ
    QString fee;     // JF as read; a number only when it passed the amount rules
};

// What one import did.
struct VodImportResult {
    bool skipped = false; // another workstation was importing: nothing done
    bool read = false;    // vjdetail was read
    int posted = 0;      // new lines
    int recovered = 0;   // rows whose line was already on the bill: only their mark cleared
    // Rows with nowhere to go (room not occupied, no bill, programme before
    // the stay): marked posted without a line, and written to the log.
    QList<VodCharge> unpostable;
    // Rows left pending (ZT still 1): a fee the amount rules refuse, or a
    // posting that failed and is tried again next time.
    QList<VodCharge> pending;
};

// Who may give an import up while it waits on the pay-TV server.
class VodCallWatch {
public:
    virtual ~VodCallWatch() = default;
    // Before each call to the pay-TV server; false when the import was
    // given up (the call is not made).
    virtual bool Enter() = 0;
    // After it; false when the import was given up meanwhile. Either way
    // the import then ends at once and touches the suite's database no more.
    virtual bool Leave() = 0;
};

// Who posts the charges and where.
struct VodPosting {
    CGlobal* main = nullptr; // the main database's context: lines, the log, the account
    int venueKind = 1;
    QString accountName;     // login name of main->m_nzhindex; empty: read by each charge
    // Rows whose refused fee is already in the log, so it is written once;
    // nullptr: written every time.
    QSet<QString>* refusedLogged = nullptr;
    // Once set, the import ends before its next row; nullptr: it never stops
    // early.
    const std::atomic<bool>* stop = nullptr;
    // Told of every call to the pay-TV server; nullptr: no one watches.
    VodCallWatch* watch = nullptr;
    // The connection to the main database that holds the import's lock;
    // nullptr: main's own.
    CADODatabase* lockHolder = nullptr;
};

// How one charge ends.
enum class VodChargeOutcome {
    Posted,      // the line is on the room's open bill
    Unpostable,  // room not occupied or unknown, no bill, or programme not after the stay began
};

// The names of the occupied rooms of `venueKind` whose guest is still in
// the room (open usage row on the room's bill) and is due to leave 5 to 15
// minutes after `now` (5 included, 15 not), each followed by ";".
QString ReadRoomsDueOut(CADODatabase& database, int venueKind, const QDateTime& now);

// Posts one pay-TV charge as a line "电影(<title>)" on the room's open bill,
// in its own transaction; `fee` must have passed the amount rules. The
// line's key goes to `line` when posted. A database error passes to the
// caller (CAdoError), with nothing written.
VodChargeOutcome PostVodCharge(const VodPosting& posting, const QString& room, const QString& title,
                               const QDateTime& start, double fee, int* line = nullptr);

// Posts every pending row of vjdetail on `vodDatabase` once: the line and a
// record of the row commit together on the main database, then the row's
// ZT is cleared and the record removed; a row whose record is found again
// (the process ended in between) only has its ZT cleared. Rows with nowhere
// to go are marked and logged; fees the amount rules refuse are left
// pending and logged. One workstation imports at a time; the others skip.
// Stopped (posting.stop) or cut off at any point, it leaves each row either
// untouched, or with its line and record (the next import clears the
// mark), or done; given up (posting.watch) while it waits on the pay-TV
// server, it ends when that call returns without a further step. Errors are
// reported, never thrown.
VodImportResult ImportVodCharges(CADODatabase& vodDatabase, const VodPosting& posting);

// The identity of a vjdetail row: a hash of every column read but ZT, in
// the order read, each value exactly as read in its own type
// (CADORecordset::FieldValue: a decimal's digits, a time's whole fraction),
// so rows alike in all of them share it and no others do.
QString VodRowIdentity(const QStringList& columns, const QVariantList& values);
// The identity earlier versions gave a row, from each column read as text
// (FieldString) and KSSJ as a date-time to the millisecond (FieldODT). The
// records they left in tbl_jz_VodPosted are still known by it.
QString VodRowTextIdentity(const QStringList& columns, const QVariantList& values);

// The connection string of the pay-TV database: server, catalogue, user
// and password from the application's VOD settings, and the keys of
// section VOD the application object does not hold (PROVIDER, DRIVER,
// SSLMODE, SSLROOTCERT) from `section`, each read as in every other
// connection of the suite. An empty provider is the pay-TV system's SQL
// Server (FreeTDS); "ODBC" takes the driver; SQLite and PostgreSQL name the
// suite's engines. An empty server is this computer. The opening waits at
// most kVodLoginTimeout seconds for the server, a statement
// kVodStatementTimeout seconds.
constexpr int kVodLoginTimeout = 5;
constexpr int kVodStatementTimeout = 30;
QString VodConnectionString(const CLobbixApp& app, const tablor::DatabaseSettings& section);

// The text that tells the desk which pay-TV charges are still pending, one
// line a charge, each of the row's texts cut to its display length
// (platform::DisplayText); empty when there are none.
QString PendingVodText(const QList<VodCharge>& pending);

class BoardTimer : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimerId = 10000;
    static constexpr int kPeriod = 60000;

    using Clock = std::function<QDateTime()>;

    // Works for the current application (AfxGetLobbixApp) on g_mainGlobal.
    // The timer is made but not started.
    explicit BoardTimer(QObject* parent = nullptr);
    // Gives a running import up (StopImport).
    ~BoardTimer() override;

    // Starts the 60-second timer (the board's initial update); it runs until
    // the object is destroyed.
    void Start();
    QTimer* Timer() const { return m_timer; }

    // The clock of the due-out list; platform::WorkstationNow() when empty.
    void SetWorkstationClock(Clock clock) { m_clock = std::move(clock); }
    // The keys of section VOD the application object does not hold
    // (PROVIDER, DRIVER, SSLMODE, SSLROOTCERT); read from global.dll when
    // the object is made.
    void SetVodProvider(const QString& provider) { m_vodSection.provider = provider; }
    QString VodProvider() const { return m_vodSection.provider; }
    void SetVodDriver(const QString& driver) { m_vodSection.driver = driver; }
    const tablor::DatabaseSettings& VodSection() const { return m_vodSection; }
    // How long an import may wait in one call to the pay-TV server before
    // a tick gives it up: its statement and login time by default.
    void SetImportStallLimit(std::chrono::milliseconds limit) { m_stallLimit = limit; }

    // The last due-out text (static 1061) and pending pay-TV text.
    QString DueOutText() const { return m_strDueOut; }
    QString PendingText() const { return m_strPending; }

    // Waits until the import started by a tick has ended and its outcome is
    // taken in (the fail count, the message, the pending text). At once
    // when none runs.
    void WaitForImport();
    bool ImportRunning() const { return m_worker.joinable(); }
    // Gives the running import up and lets its worker go without waiting
    // for a call it waits in: it ends before its next row or once that call
    // returns, and the pay-TV statement is cancelled (from a thread of its
    // own, since a cancel may wait on the server too). What it did is kept
    // as a crash would keep it (ImportVodCharges); its outcome is not taken
    // in. At once when none runs.
    void StopImport();
    // True while the worker of the last import given up still waits in its
    // call. One such worker is kept at most: until it returns, the next
    // stalled import is waited for, not given up.
    bool GivenUpImportRunning() const;
    // Imports given up so far, stalled or at the end.
    int ImportsGivenUp() const { return m_nGivenUp; }

    // 1 while an import runs; ticks that find it set skip the import.
    bool m_bVodBusy = false;
    // Consecutive ticks on which the pay-TV database could not be opened.
    int m_nVodFailCount = 0;

public slots:
    // One tick: the workstation clock's offset to the server measured again,
    // the due-out list, then (guest rooms only) the pay-TV import started on
    // the worker thread, after giving up one stalled past its limit.
    void OnTimer();

signals:
    // The new text of static 1061, at every tick.
    void DueOutChanged(const QString& text);
    // The pending pay-TV charges changed (empty text: none left).
    void PendingVodChanged(const QString& text);

private:
    struct ImportOutcome {
        bool opened = false;
        bool ran = false; // this workstation held the import
        VodImportResult result;
        // What the worker wrote to the log, for the next import.
        QSet<QString> refusedLogged;
        QSet<QString> openFailuresLogged;
    };
    struct ImportJob {
        QString vodConnection;
        QString mainConnection;
        int venueKind = 1;
        int account = 0;
        // Copies: a worker given up keeps its own.
        QSet<QString> refusedLogged;
        QSet<QString> openFailuresLogged;
    };
    // Shared by the board and its worker: how the board gives it up.
    struct ImportControl;

    void StartImport(CLobbixApp& app);
    static ImportOutcome RunImport(ImportJob job, ImportControl& control);
    void FinishImport(const std::shared_ptr<ImportControl>& control, const ImportOutcome& outcome);
    // Gives up the running import when it has waited in one call to the
    // pay-TV server past the limit and no import given up before still
    // waits; true when it was given up.
    bool GiveUpStalledImport();
    // Lets the running import's worker go: joined when it has ended,
    // otherwise left to end by itself.
    void ReleaseWorker();
    QDateTime WorkstationNow() const;

    QTimer* m_timer = nullptr;
    Clock m_clock;
    tablor::DatabaseSettings m_vodSection;
    QString m_strDueOut;
    QString m_strPending;
    std::thread m_worker;
    std::shared_ptr<ImportControl> m_control;   // of the running import
    std::shared_ptr<ImportControl> m_givenUp;   // the last import given up
    std::chrono::milliseconds m_stallLimit{(kVodStatementTimeout + kVodLoginTimeout) * 1000};
    int m_nGivenUp = 0;
    QSet<QString> m_refusedLogged;
    QSet<QString> m_openFailuresLogged; // reasons of failed openings already in the log
};
