#include "BoardTimer.h"

#include <common/AppContext.h>
#include <common/BillLock.h>
#include <common/Codes.h>
#include <common/LobbixApp.h>
#include <common/NameLookups.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/ExactValue.h>
#include <Tablor/SessionLock.h>
#include <Varnik/Global.h>

#include <platform/AbandonedWork.h>
#include <platform/AmountParser.h>
#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/PlainText.h>
#include <platform/Reporting.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHash>
#include <QLocale>
#include <QTimer>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// Consecutive failed openings of the pay-TV database before the desk is told.
constexpr int kVodFailuresBeforeMessage = 100;
// Held on the main database while one workstation imports, so two desks
// never post the same row.
const QString kVodImportLock = QStringLiteral("vod-import");

// Posts one charge inside the caller's transaction; nullopt when it has
// nowhere to go, else the new line's key.
std::optional<int> PostCharge(const VodPosting& posting, const QString& room, const QString& title,
                              const QDateTime& start, double fee)
{
    CADODatabase* db = posting.main->GetConnection();
    // The line's operator, read with it: a charge whose operator cannot be
    // read is not posted and stays for the next import.
    const QString accountName = lobbix::OperatorNameOf(*db, posting.main->m_nzhindex, posting.accountName);
    // The suite keeps times to the second.
    const QDateTime moment = start.addMSecs(-start.time().msec());
    CADORecordset rs(db);
    if (!rs.Open(QStringLiteral("select * from tbl_base_bhsz where strbhname=? and nbhzt=1 and nxtlbIndex=?"),
                 {room, posting.venueKind})
        || rs.IsEOF())
        return std::nullopt;
    const int roomIndex = rs.FieldInt(QStringLiteral("nbhIndex"));
    const QString bill = rs.FieldString(QStringLiteral("strkdh"));

    // Under the bill's lock the room must still be on the open bill.
    if (!lobbix::LockOpenBill(*db, bill))
        return std::nullopt;
    if (!rs.Open(QStringLiteral("select nbhIndex from tbl_base_bhsz where nbhIndex=? and nbhzt=1 and strkdh=?"),
                 {roomIndex, bill})
        || rs.IsEOF())
        return std::nullopt;

    if (!rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where strkdh=? and strbhname=? and nztbz=0 and "
                                "dtkssj<?"),
                 {bill, room, moment})
        || rs.IsEOF())
        return std::nullopt;

    int kind = 0;
    if (rs.Open(QStringLiteral("select * from tbl_base_xflx where nxtlbIndex=? and strxflxName=?"),
                {posting.venueKind, QStringLiteral("电影")})
        && !rs.IsEOF())
        kind = rs.FieldInt(QStringLiteral("nxfIndex"));

    CADORecordset line(db);
    if (!line.Open(QStringLiteral("select * from tbl_jz_bkxfb where nxfjlsy=NULL")))
        return std::nullopt;
    line.AddNew();
    line.SetField(QStringLiteral("nlxbh"), 0);
    line.SetField(QStringLiteral("strbhname"), room);
    line.SetField(QStringLiteral("strkdh"), bill);
    line.SetField(QStringLiteral("nbhIndex"), roomIndex);
    line.SetField(QStringLiteral("nxfxmIndex"), 0);
    line.SetField(QStringLiteral("strxfxmname"), QStringLiteral("电影(%1)").arg(title));
    line.SetField(QStringLiteral("njsIndex"), 0);
    line.SetField(QStringLiteral("strjsbh"), QString());
    line.SetField(QStringLiteral("fjg"), money::RoundCents(fee));
    line.SetField(QStringLiteral("fsm"), 1.0);
    line.SetField(QStringLiteral("dtjlsj"), moment);
    line.SetField(QStringLiteral("nzs"), 0);
    line.SetField(QStringLiteral("nzhindex"), posting.main->m_nzhindex);
    line.SetField(QStringLiteral("strdlzh"), accountName);
    line.SetField(QStringLiteral("strbz"), QString());
    line.SetField(QStringLiteral("nxtlbIndex"), posting.venueKind);
    line.SetField(QStringLiteral("strbmmc"), QStringLiteral("客房部"));
    line.SetField(QStringLiteral("nybdz"), 0);
    line.SetField(QStringLiteral("strxsbh"), QString());
    line.SetField(QStringLiteral("fxstcje"), 0.0);
    line.SetField(QStringLiteral("fxfzkl"), 1.0);
    line.SetField(QStringLiteral("nxfIndex"), kind);
    line.SetField(QStringLiteral("nbjrzdxf"), 0);
    line.Update();
    return line.FieldInt(QStringLiteral("nxfjlsy"));
}

// "房间 101 节目 星际 开始 2026-05-01 13:00:00 费用 12.5" for the log.
QString ChargeText(const VodCharge& charge)
{
    return QStringLiteral("房间 %1 节目 %2 开始 %3 费用 %4")
        .arg(charge.room, charge.title, platform::FormatDateTime(charge.start), charge.fee);
}

// Runs `call`, one call to the pay-TV server, told to the posting's watch;
// false when the import was given up before or meanwhile.
bool PayTvCall(const VodPosting& posting, const std::function<void()>& call)
{
    if (!posting.watch) {
        call();
        return true;
    }
    if (!posting.watch->Enter())
        return false;
    try {
        call();
    } catch (...) {
        posting.watch->Leave();
        throw;
    }
    return posting.watch->Leave();
}

// Clears the row's mark; the row is named by its key or by every column
// read (one of several alike). False, the mark left, when that fails;
// nullopt when the import was given up meanwhile.
std::optional<bool> ClearMark(CADORecordset& rs, const VodPosting& posting)
{
    bool cleared = false;
    const bool goOn = PayTvCall(posting, [&] {
        try {
            rs.SetField(QStringLiteral("ZT"), 0);
            rs.Update();
            cleared = true;
        } catch (const CAdoError& error) {
            rs.CancelUpdate();
            platform::ReportError(error.Description());
        }
    });
    if (!goOn)
        return std::nullopt;
    return cleared;
}

// The posted rows whose mark was not cleared yet: record keys by row
// identity. Nullopt when they cannot be read (nothing may be posted then).
std::optional<QHash<QString, QList<int>>> ReadPostedRecords(CADODatabase& main)
{
    QHash<QString, QList<int>> records;
    CADORecordset rs(&main);
    if (!rs.Open(QStringLiteral("select nVodPostedID, strVodRow from tbl_jz_VodPosted order by nVodPostedID")))
        return std::nullopt;
    for (; !rs.IsEOF(); rs.MoveNext())
        records[rs.FieldString(1)] << rs.FieldInt(0);
    return records;
}

void DeleteRecord(CADODatabase& main, int record)
{
    CADORecordset rs(&main);
    rs.Open(QStringLiteral("delete from tbl_jz_VodPosted where nVodPostedID=?"), {record});
}

} // namespace

QString ReadRoomsDueOut(CADODatabase& database, int venueKind, const QDateTime& now)
{
    // The guest is still in the room: the usage row is open (nztbz 0) and
    // its end is the planned departure.
    CADORecordset rs(&database);
    QString text;
    if (!rs.Open(QStringLiteral("SELECT tbl_base_bhsz.strbhname as strbhname FROM tbl_base_bhsz,tbl_jz_kdbhsyb "
                                "where tbl_base_bhsz.nbhzt=1 and tbl_base_bhsz.nxtlbIndex=? and "
                                "tbl_jz_kdbhsyb.nxtlbIndex=? and tbl_base_bhsz.strkdh=tbl_jz_kdbhsyb.strkdh and "
                                "tbl_jz_kdbhsyb.nztbz=0 and tbl_base_bhsz.strbhname=tbl_jz_kdbhsyb.strbhname and "
                                "tbl_jz_kdbhsyb.dtjssj>=? and tbl_jz_kdbhsyb.dtjssj<? "
                                "order by tbl_jz_kdbhsyb.nkdbhsysy"),
                 {venueKind, venueKind, now.addSecs(5 * 60), now.addSecs(15 * 60)}))
        return text;
    for (; !rs.IsEOF(); rs.MoveNext())
        text += rs.FieldString(QStringLiteral("strbhname")) + QLatin1Char(';');
    return text;
}

VodChargeOutcome PostVodCharge(const VodPosting& posting, const QString& room, const QString& title,
                               const QDateTime& start, double fee, int* line)
{
    std::optional<int> posted;
    posting.main->GetConnection()->RunInTransaction(
        [&] { posted = PostCharge(posting, room, title, start, fee); });
    if (!posted)
        return VodChargeOutcome::Unpostable;
    if (line)
        *line = *posted;
    return VodChargeOutcome::Posted;
}

QString VodRowIdentity(const QStringList& columns, const QVariantList& values)
{
    // Each value with its kind, so a NULL, an empty text, 8.10 and 8.1 stay
    // apart. The first byte keeps these texts apart from those of
    // VodRowTextIdentity, which begin with a column's name.
    QByteArray text("\x1e");
    for (qsizetype c = 0; c < columns.size() && c < values.size(); ++c) {
        if (columns[c].compare(QLatin1String("ZT"), Qt::CaseInsensitive) == 0)
            continue;
        const QVariant& value = values[c];
        text += columns[c].toLower().toUtf8() + '=';
        if (!value.isValid() || value.isNull()) {
            text += 'N';
        } else if (const tablor::ExactValue* exact = tablor::AsExactValue(value)) {
            text += 'X' + QByteArray::number(int(exact->kind)) + ':' + exact->text.toUtf8();
        } else {
            switch (value.typeId()) {
            case QMetaType::QDateTime:
                text += "T:" + value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                // The fewest digits that give the same double back.
                text += "D:" + QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
                break;
            case QMetaType::QByteArray:
                text += "B:" + value.toByteArray().toHex();
                break;
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::ULong:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                text += "I:" + value.toString().toUtf8();
                break;
            default: text += "S:" + value.toString().toUtf8(); break;
            }
        }
        text += '\x1f';
    }
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

QString VodRowTextIdentity(const QStringList& columns, const QVariantList& values)
{
    QByteArray text;
    for (qsizetype c = 0; c < columns.size() && c < values.size(); ++c) {
        if (columns[c].compare(QLatin1String("ZT"), Qt::CaseInsensitive) == 0)
            continue;
        const QVariant& value = values[c];
        text += columns[c].toLower().toUtf8() + '=';
        if (value.typeId() == QMetaType::QDateTime)
            text += value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
        else
            text += value.toString().toUtf8();
        text += '\x1f';
    }
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

VodImportResult ImportVodCharges(CADODatabase& vodDatabase, const VodPosting& posting)
{
    VodImportResult result;
    if (!posting.main || !posting.main->GetConnection())
        return result;
    CADODatabase& main = *posting.main->GetConnection();
    CADODatabase& lockHolder = posting.lockHolder ? *posting.lockHolder : main;
    try {
        if (!tablor::TrySessionLock(lockHolder, kVodImportLock)) {
            result.skipped = true; // another desk is importing
            return result;
        }
    } catch (const CAdoError& error) {
        platform::ReportError(error.Description());
        return result;
    }
    const tablor::SessionLockRelease lock(lockHolder, kVodImportLock);
    std::optional<QHash<QString, QList<int>>> posted = ReadPostedRecords(main);
    if (!posted)
        return result;
    QHash<QString, QList<int>>& records = *posted;
    CADORecordset rs(&vodDatabase);
    bool read = false;
    if (!PayTvCall(posting, [&] { read = rs.Open(QStringLiteral("SELECT * from vjdetail where ZT=1")) == 1; })
        || !read)
        return result;
    result.read = true;

    QStringList columns;
    for (int c = 0; c < rs.FieldCount(); ++c)
        columns << rs.FieldName(c);

    for (; !rs.IsEOF(); rs.MoveNext()) {
        if (posting.stop && posting.stop->load())
            return result; // the records left are for rows not seen this time
        VodCharge charge;
        charge.room = rs.FieldString(QStringLiteral("FJH"));
        charge.title = rs.FieldString(QStringLiteral("JMMC"));
        charge.start = rs.FieldODT(QStringLiteral("KSSJ"));
        charge.fee = rs.FieldString(QStringLiteral("JF"));
        // A row is every column read, each exactly as read: rows alike in
        // all of them are the same charge.
        QVariantList values;
        QVariantList texts; // as earlier versions named it
        for (int c = 0; c < columns.size(); ++c) {
            values << rs.FieldValue(c);
            texts << (columns[c].compare(QLatin1String("KSSJ"), Qt::CaseInsensitive) == 0
                          ? QVariant(charge.start)
                          : QVariant(rs.FieldString(c)));
        }
        const QString identity = VodRowIdentity(columns, values);

        // Posted before, its mark not cleared: clear it, post nothing. A
        // record an earlier version left carries that version's name.
        QList<int>* found = &records[identity];
        if (found->isEmpty()) {
            const auto earlier = records.find(VodRowTextIdentity(columns, texts));
            if (earlier != records.end())
                found = &earlier.value();
        }
        QList<int>& recorded = *found;
        if (!recorded.isEmpty()) {
            const int record = recorded.takeFirst();
            const std::optional<bool> cleared = ClearMark(rs, posting);
            if (!cleared)
                return result;
            if (*cleared) {
                DeleteRecord(main, record);
                ++result.recovered;
            } else {
                result.pending << charge;
            }
            continue;
        }

        const money::ParsedAmount fee = money::ParseAmount(charge.fee, money::kPaymentField);
        if (!fee.ok) {
            // Another system's figure that no desk typed: left pending for
            // the pay-TV system to correct, logged once.
            result.pending << charge;
            if (!posting.refusedLogged || !posting.refusedLogged->contains(identity)) {
                if (posting.main->WriteSystemLog(QStringLiteral("点播费用不符，未入账：") + ChargeText(charge)) == 1
                    && posting.refusedLogged)
                    posting.refusedLogged->insert(identity);
            }
            continue;
        }

        // The line and the record of the row commit together; the mark is
        // cleared after, and the record goes once it is.
        int line = 0;
        std::optional<VodChargeOutcome> outcome;
        try {
            main.RunInTransaction([&] {
                outcome = PostVodCharge(posting, charge.room, charge.title, charge.start, fee.value, &line);
                if (*outcome == VodChargeOutcome::Posted) {
                    CADORecordset record(&main);
                    record.Open(QStringLiteral("insert into tbl_jz_VodPosted (strVodRow, nxfjlsy, dtjlsj) "
                                               "values (?, ?, ?)"),
                                {identity, line, charge.start.addMSecs(-charge.start.time().msec())});
                }
            });
        } catch (const CAdoError& error) {
            platform::ReportError(error.Description());
            result.pending << charge;
            continue;
        }

        if (*outcome == VodChargeOutcome::Unpostable) {
            // Logged before the mark goes, so a charge never ends unseen.
            if (posting.main->WriteSystemLog(QStringLiteral("点播无法入账，已标记：") + ChargeText(charge)) != 1) {
                result.pending << charge;
                continue;
            }
            const std::optional<bool> cleared = ClearMark(rs, posting);
            if (!cleared)
                return result;
            if (!*cleared) {
                result.pending << charge;
                continue;
            }
            result.unpostable << charge;
            continue;
        }

        ++result.posted;
        const std::optional<bool> cleared = ClearMark(rs, posting);
        if (!cleared)
            return result; // the record stays: the next import clears the mark
        if (!*cleared)
            continue; // the record stays: the next import clears the mark
        CADORecordset record(&main);
        if (record.Open(QStringLiteral("select nVodPostedID from tbl_jz_VodPosted where strVodRow=? and nxfjlsy=?"),
                        {identity, line})
            && !record.IsEOF())
            DeleteRecord(main, record.FieldInt(0));
    }

    // Records whose row is no longer pending (the mark was cleared, the
    // record not yet removed) have done their work.
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        for (const int record : it.value())
            DeleteRecord(main, record);
    return result;
}

namespace {

// Without a provider the pay-TV system's own SQL Server is meant.
QString VodEngine(const QString& provider)
{
    return provider.trimmed().isEmpty() ? QStringLiteral("SQLOLEDB") : provider.trimmed();
}

} // namespace

QString VodConnectionString(const CLobbixApp& app, const tablor::DatabaseSettings& section)
{
    tablor::DatabaseSettings vod = section;
    vod.provider = VodEngine(section.provider);
    vod.server = app.m_strVodServer;
    vod.database = app.m_strVodDatabase;
    vod.user = app.m_strVodUser;
    vod.password = app.m_strVodPassword;
    return vod.ConnectionString()
        + QStringLiteral(";Connect Timeout=%1;Command Timeout=%2").arg(kVodLoginTimeout).arg(kVodStatementTimeout);
}

QString PendingVodText(const QList<VodCharge>& pending)
{
    QString text;
    for (const VodCharge& charge : pending) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        const money::ParsedAmount fee = money::ParseAmount(charge.fee, money::kPaymentField);
        // The pay-TV system's texts may be of any length: each is cut to
        // what a line shows.
        text += QStringLiteral("点播未入账: %1 电影(%2) %3 %4")
                    .arg(platform::DisplayText(charge.room), platform::DisplayText(charge.title),
                         platform::FormatDateTime(charge.start),
                         fee.ok ? money::Format(fee.value) : platform::DisplayText(charge.fee));
    }
    return text;
}

// How long ending the board lets a worker that waits on no server finish
// its step (a statement on the suite's own database).
constexpr auto kStopGrace = std::chrono::seconds(2);

struct BoardTimer::ImportControl final : VodCallWatch {
    std::mutex mutex;
    std::condition_variable endedChanged;
    std::atomic<bool> stop = false; // set under `mutex`
    // Under `mutex`:
    bool inCall = false;            // waiting on the pay-TV server ...
    std::chrono::steady_clock::time_point callStart; // ... since
    std::function<void()> cancelVod;                 // gives up on the pay-TV database while it is open
    std::shared_ptr<CADODatabase> lockHolder;        // holds the import's lock on the main database
    bool ended = false;                              // the worker has done its last step
    std::unique_ptr<platform::AbandonedWork> abandoned; // while the worker runs on by itself

    bool Enter() override
    {
        std::lock_guard lock(mutex);
        if (stop)
            return false;
        inCall = true;
        callStart = std::chrono::steady_clock::now();
        return true;
    }
    bool Leave() override
    {
        std::lock_guard lock(mutex);
        inCall = false;
        return !stop;
    }

    // The import stops before its next row or once the call it waits in
    // returns, and touches the suite's database no more. A cancel can wait
    // on the server itself, so it runs on a thread of its own. While the
    // import waits on the pay-TV server it holds no statement of the
    // suite's open: its lock goes now, so that another import may start.
    void GiveUp()
    {
        std::function<void()> cancel;
        {
            std::lock_guard lock(mutex);
            stop = true;
            cancel = cancelVod;
            if (inCall && lockHolder)
                lockHolder->Close();
        }
        if (cancel)
            std::thread([cancel = std::move(cancel), running = std::make_unique<platform::AbandonedWork>()]() mutable {
                cancel();
                cancel = nullptr;
                running.reset();
            }).detach();
    }
};

BoardTimer::BoardTimer(QObject* parent)
    : QObject(parent)
{
    m_timer = new QTimer(this);
    m_timer->setObjectName(QString::number(kTimerId));
    m_timer->setInterval(kPeriod);
    connect(m_timer, &QTimer::timeout, this, &BoardTimer::OnTimer);
    if (const CLobbixApp* app = AfxGetLobbixApp())
        m_vodSection = app->ReadDatabaseSettings(QStringLiteral("VOD"));
}

BoardTimer::~BoardTimer()
{
    StopImport();
}

void BoardTimer::StopImport()
{
    if (!m_worker.joinable())
        return;
    m_control->GiveUp();
    ++m_nGivenUp;
    {
        // A call to the pay-TV server may never return: not waited for.
        std::unique_lock lock(m_control->mutex);
        if (!m_control->inCall)
            m_control->endedChanged.wait_for(lock, kStopGrace, [&] { return m_control->ended; });
    }
    ReleaseWorker();
    m_control.reset();
    m_bVodBusy = false;
}

void BoardTimer::ReleaseWorker()
{
    bool ended = false;
    {
        std::lock_guard lock(m_control->mutex);
        ended = m_control->ended;
        if (!ended)
            m_control->abandoned = std::make_unique<platform::AbandonedWork>();
    }
    if (ended)
        m_worker.join();
    else
        m_worker.detach();
}

bool BoardTimer::GivenUpImportRunning() const
{
    if (!m_givenUp)
        return false;
    std::lock_guard lock(m_givenUp->mutex);
    return !m_givenUp->ended;
}

bool BoardTimer::GiveUpStalledImport()
{
    if (!m_worker.joinable() || GivenUpImportRunning())
        return false;
    {
        std::lock_guard lock(m_control->mutex);
        if (!m_control->inCall || std::chrono::steady_clock::now() - m_control->callStart < m_stallLimit)
            return false;
    }
    m_control->GiveUp();
    ++m_nGivenUp;
    ReleaseWorker();
    m_givenUp = std::move(m_control);
    m_bVodBusy = false;
    return true;
}

void BoardTimer::Start()
{
    m_timer->start();
}

QDateTime BoardTimer::WorkstationNow() const
{
    return m_clock ? m_clock() : platform::WorkstationNow();
}

void BoardTimer::OnTimer()
{
    CLobbixApp* app = AfxGetLobbixApp();
    CADODatabase* db = g_mainGlobal.GetConnection();
    if (!app || !db)
        return;

    // Each tick measures the server's time again, so a workstation clock
    // that drifts is brought back within a minute.
    app->SynchroniseWorkstationClock();
    m_strDueOut = ReadRoomsDueOut(*db, app->m_nVenueKind, WorkstationNow());
    emit DueOutChanged(m_strDueOut);

    if (!Is(app->m_nVenueKind, lobbix::VenueKind::GuestRooms) || app->m_nVodType != 1)
        return;
    // An import still running is left alone, unless it has waited on the
    // pay-TV server too long: then it is given up and a new one starts.
    if (m_bVodBusy && !GiveUpStalledImport())
        return;
    StartImport(*app);
}

void BoardTimer::StartImport(CLobbixApp& app)
{
    if (m_worker.joinable())
        m_worker.join(); // ended already: its outcome was taken in
    m_bVodBusy = true;
    ImportJob job;
    job.vodConnection = VodConnectionString(app, m_vodSection);
    job.mainConnection = g_mainGlobal.ConnectionString();
    job.venueKind = app.m_nVenueKind;
    job.account = g_mainGlobal.m_nzhindex;
    job.refusedLogged = m_refusedLogged;
    job.openFailuresLogged = m_openFailuresLogged;
    m_control = std::make_shared<ImportControl>();
    m_worker = std::thread([this, job = std::move(job), control = m_control]() mutable {
        // Counts this thread as abandoned until its very last step, once
        // the board has let it go.
        std::unique_ptr<platform::AbandonedWork> abandoned;
        {
            const ImportOutcome outcome = RunImport(std::move(job), *control);
            std::lock_guard lock(control->mutex);
            // A board that gave the import up has moved on, or is going:
            // the outcome is not taken in.
            if (!control->stop)
                QMetaObject::invokeMethod(
                    this, [this, control, outcome] { FinishImport(control, outcome); }, Qt::QueuedConnection);
            control->ended = true;
            abandoned = std::move(control->abandoned);
            control->endedChanged.notify_all();
        }
        control.reset();
        job = ImportJob();
    });
}

BoardTimer::ImportOutcome BoardTimer::RunImport(ImportJob job, ImportControl& control)
{
    // No one answers a box on this thread: its reports are kept, and the
    // desk hears of the pay-TV database through the fail count and the
    // operation log.
    platform::ReportCollector quiet;
    ImportOutcome outcome;
    outcome.refusedLogged = job.refusedLogged;
    outcome.openFailuresLogged = job.openFailuresLogged;
    // An outside database, not one of the suite's: a plain connection,
    // which the board cancels when it gives the import up.
    CADODatabase vod;
    const auto lockHolder = std::make_shared<CADODatabase>();
    {
        std::lock_guard lock(control.mutex);
        if (control.stop)
            return outcome;
        control.cancelVod = vod.Canceller();
        control.lockHolder = lockHolder;
    }
    // What the board may touch goes before this thread's own objects do.
    struct Unregister {
        ImportControl& control;
        ~Unregister()
        {
            std::lock_guard lock(control.mutex);
            control.cancelVod = nullptr;
            control.lockHolder.reset();
        }
    } unregister{control};

    bool opened = false;
    if (!control.Enter())
        return outcome;
    opened = vod.Open(job.vodConnection) == 1;
    if (!control.Leave())
        return outcome;
    CGlobal main;
    if (!opened) {
        // Each reason once in the operation log; it never holds the password.
        const QString reason = vod.LastOpenError();
        if (!outcome.openFailuresLogged.contains(reason) && main.InitGlobal(job.mainConnection) == 1) {
            main.m_nzhindex = job.account;
            if (main.WriteSystemLog(QStringLiteral("VOD数据库连接失败：") + reason) == 1)
                outcome.openFailuresLogged.insert(reason);
        }
        return outcome;
    }
    outcome.opened = true;

    if (main.InitGlobal(job.mainConnection) != 1 || lockHolder->Open(job.mainConnection) != 1)
        return outcome;
    main.m_nzhindex = job.account;
    VodPosting posting;
    posting.main = &main;
    posting.venueKind = job.venueKind;
    posting.refusedLogged = &outcome.refusedLogged;
    posting.stop = &control.stop;
    posting.watch = &control;
    posting.lockHolder = lockHolder.get();
    outcome.result = ImportVodCharges(vod, posting);
    outcome.ran = outcome.result.read;
    return outcome;
}

void BoardTimer::FinishImport(const std::shared_ptr<ImportControl>& control, const ImportOutcome& outcome)
{
    if (control != m_control)
        return; // an import given up since
    if (m_worker.joinable())
        m_worker.join();
    m_refusedLogged.unite(outcome.refusedLogged);
    m_openFailuresLogged.unite(outcome.openFailuresLogged);
    if (!outcome.opened) {
        if (++m_nVodFailCount >= kVodFailuresBeforeMessage) {
            // Still busy while the box is open: ticks meanwhile skip the import.
            MessageBox(nullptr, QStringLiteral("VOD数据库初始化失败"), QStringLiteral("错误"), MB_OK);
            m_nVodFailCount = 0;
        }
        m_bVodBusy = false;
        return;
    }
    m_nVodFailCount = 0;
    m_bVodBusy = false;
    if (!outcome.ran)
        return;
    const QString pending = PendingVodText(outcome.result.pending);
    if (pending != m_strPending) {
        m_strPending = pending;
        emit PendingVodChanged(m_strPending);
    }
}

void BoardTimer::WaitForImport()
{
    if (!m_worker.joinable())
        return;
    m_worker.join();
    // The outcome waits in the event queue; take it in now.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}
