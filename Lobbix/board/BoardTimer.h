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
// The import runs on a worker thread with its own two connections, so a
// pay-TV server that is away or never answers holds up neither the board
// nor the rooms-due list; ending the board stops it between rows and
// cancels the statement it waits on.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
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

// Who posts the charges and where.
struct VodPosting {
    CGlobal* main = nullptr; // the main database's context: lines, the log, the account
    int venueKind = 1;
    QString accountName;     // login name of main->m_nzhindex
    // Rows whose refused fee is already in the log, so it is written once;
    // nullptr: written every time.
    QSet<QString>* refusedLogged = nullptr;
    // Once set, the import ends before its next row; nullptr: it never stops
    // early.
    const std::atomic<bool>* stop = nullptr;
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
// mark), or done. Errors are reported, never thrown.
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

// The connection string of the pay-TV database from the application's VOD
// settings. An empty `provider` is the pay-TV system's SQL Server (FreeTDS);
// "ODBC" takes `driver`; SQLite and PostgreSQL name the suite's engines.
// The opening waits at most kVodLoginTimeout seconds for the server.
constexpr int kVodLoginTimeout = 5;
QString VodConnectionString(const CLobbixApp& app, const QString& provider, const QString& driver = QString());

// Why the pay-TV database cannot be opened with these settings before
// anything is tried: an ODBC provider (the pay-TV SQL Server included)
// without a server. Empty when nothing is missing.
QString VodSettingsRefusal(const CLobbixApp& app, const QString& provider);

// The text that tells the desk which pay-TV charges are still pending; empty
// when there are none.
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
    // Stops a running import (StopImport).
    ~BoardTimer() override;

    // Starts the 60-second timer (the board's initial update); it runs until
    // the object is destroyed.
    void Start();
    QTimer* Timer() const { return m_timer; }

    // The clock of the due-out list; platform::WorkstationNow() when empty.
    void SetWorkstationClock(Clock clock) { m_clock = std::move(clock); }
    // PROVIDER and DRIVER of section VOD (the application object does not
    // hold them); read from global.dll when the object is made.
    void SetVodProvider(const QString& provider) { m_strVodProvider = provider; }
    QString VodProvider() const { return m_strVodProvider; }
    void SetVodDriver(const QString& driver) { m_strVodDriver = driver; }

    // The last due-out text (static 1061) and pending pay-TV text.
    QString DueOutText() const { return m_strDueOut; }
    QString PendingText() const { return m_strPending; }

    // Waits until the import started by a tick has ended and its outcome is
    // taken in (the fail count, the message, the pending text). At once
    // when none runs.
    void WaitForImport();
    bool ImportRunning() const { return m_worker.joinable(); }
    // Stops a running import and waits for it: it ends before its next row,
    // the pay-TV statement it waits on is cancelled, and an opening of the
    // pay-TV database gives up at its login timeout. What it did is kept as
    // a crash would keep it (ImportVodCharges); its outcome is not taken in.
    // At once when none runs.
    void StopImport();

    // 1 while an import runs; ticks that find it set skip the import.
    bool m_bVodBusy = false;
    // Consecutive ticks on which the pay-TV database could not be opened.
    int m_nVodFailCount = 0;

public slots:
    // One tick: the workstation clock's offset to the server measured again,
    // the due-out list, then (guest rooms only) the pay-TV import started on
    // the worker thread.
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
    };
    struct ImportJob {
        QString vodConnection;
        QString mainConnection;
        int venueKind = 1;
        int account = 0;
        QString accountName;
        QSet<QString>* refusedLogged = nullptr;
        QSet<QString>* openFailuresLogged = nullptr;
    };
    // Shared by the board and its worker: how the board stops the import.
    struct ImportControl {
        std::atomic<bool> stop = false;
        CADODatabase* vod = nullptr; // the worker's pay-TV database, while it lives
        std::mutex mutex;            // guards vod
    };

    void StartImport(CLobbixApp& app);
    static ImportOutcome RunImport(const ImportJob& job, ImportControl& control);
    void FinishImport(const ImportOutcome& outcome);
    QDateTime WorkstationNow() const;

    QTimer* m_timer = nullptr;
    Clock m_clock;
    QString m_strVodProvider;
    QString m_strVodDriver;
    QString m_strDueOut;
    QString m_strPending;
    std::thread m_worker;
    std::shared_ptr<ImportControl> m_control; // of the running import
    // Touched by the worker only while an import runs, and by no one else.
    QSet<QString> m_refusedLogged;
    QSet<QString> m_openFailuresLogged; // reasons of failed openings already in the log
    bool m_bVodSettingsRefused = false; // the settings were refused and the desk told
};
