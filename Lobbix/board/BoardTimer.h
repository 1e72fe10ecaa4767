#pragma once
// The board's minute timer: the list of rooms due out, and the import of the
// pay-TV system's charges onto the rooms' open bills. The database work is
// in widget-free functions; BoardTimer only runs them once a minute and
// tells the board what to show.
//
// The pay-TV database is a second database named by section VOD of
// global.dll (PROVIDER, DATASERVER, DATA, USER, PASSWORD, and DRIVER for
// PROVIDER=ODBC); the pay-TV system's own SQL Server is reached with a SQL
// Server provider ("SQLOLEDB"), through ODBC and FreeTDS. Its table
// vjdetail holds one row per programme a room watched; the board reads
// FJH (room), JMMC (title), KSSJ (start), JF (fee) and ZT (1 not yet
// posted, 0 posted), and needs a primary key to mark a row posted.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class CADODatabase;
class CLobbixApp;
class QTimer;

// One pay-TV row that is waiting to be posted.
struct VodCharge {
    QString room;    // FJH
    QString title;   // JMMC
    QDateTime start; // KSSJ
    double fee = 0;  // JF
};

// What one import did.
struct VodImportResult {
    int posted = 0;
    // Rows left pending (ZT still 1): the room is not occupied, has no open
    // bill, the programme began before the stay, or the posting failed.
    QList<VodCharge> pending;
};

// Who posts the charges and where.
struct VodPosting {
    CADODatabase* mainDatabase = nullptr;
    int venueKind = 1;
    int account = 0;       // nzhindex of the logged-in account
    QString accountName;   // its login name
};

// The names of the occupied rooms of `venueKind` whose guest is still in
// the room (open usage row on the room's bill) and is due to leave 5 to 15
// minutes after `now` (5 included, 15 not), each followed by ";".
QString ReadRoomsDueOut(CADODatabase& database, int venueKind, const QDateTime& now);

// Posts one pay-TV charge as a line "电影(<title>)" on the room's open bill.
// False, and nothing written, when the room is not occupied, has no bill,
// the programme did not start after the guest's stay began, or the write
// failed.
bool PostVodCharge(const VodPosting& posting, const QString& room, const QString& title, const QDateTime& start,
                   double fee);

// Posts every pending row of vjdetail on `vodDatabase` and marks it posted
// (ZT 0) together with its line; a row that cannot be posted stays pending
// and is listed in the result.
VodImportResult ImportVodCharges(CADODatabase& vodDatabase, const VodPosting& posting);

// The connection string of the pay-TV database from the application's VOD
// settings, `provider` (empty: SQLite) and the ODBC `driver`.
QString VodConnectionString(const CLobbixApp& app, const QString& provider, const QString& driver = QString());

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

    // 1 while an import runs; ticks that find it set skip the import.
    bool m_bVodBusy = false;
    // Consecutive ticks on which the pay-TV database could not be opened.
    int m_nVodFailCount = 0;

public slots:
    // One tick: the workstation clock's offset to the server measured again,
    // the due-out list, then (guest rooms only) the pay-TV import.
    void OnTimer();

signals:
    // The new text of static 1061, at every tick.
    void DueOutChanged(const QString& text);
    // The pending pay-TV charges changed (empty text: none left).
    void PendingVodChanged(const QString& text);

private:
    void ImportVod(CLobbixApp& app);
    QDateTime WorkstationNow() const;

    QTimer* m_timer = nullptr;
    Clock m_clock;
    QString m_strVodProvider;
    QString m_strVodDriver;
    QString m_strDueOut;
    QString m_strPending;
};
