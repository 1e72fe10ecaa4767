#include "BoardTimer.h"

#include <common/AppContext.h>
#include <common/BillLock.h>
#include <common/Codes.h>
#include <common/LobbixApp.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/SessionLock.h>
#include <Varnik/Global.h>

#include <platform/AmountParser.h>
#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/Reporting.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHash>
#include <QTimer>

#include <memory>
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
    line.SetField(QStringLiteral("strdlzh"), posting.accountName);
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

// Clears the row's mark; the row is named by its key or by every column
// read (one of several alike). False, the mark left, when that fails.
bool ClearMark(CADORecordset& rs)
{
    try {
        rs.SetField(QStringLiteral("ZT"), 0);
        rs.Update();
        return true;
    } catch (const CAdoError& error) {
        rs.CancelUpdate();
        platform::ReportError(error.Description());
        return false;
    }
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
    try {
        if (!tablor::TrySessionLock(main, kVodImportLock)) {
            result.skipped = true; // another desk is importing
            return result;
        }
    } catch (const CAdoError& error) {
        platform::ReportError(error.Description());
        return result;
    }
    const tablor::SessionLockRelease lock(main, kVodImportLock);
    std::optional<QHash<QString, QList<int>>> posted = ReadPostedRecords(main);
    if (!posted)
        return result;
    QHash<QString, QList<int>>& records = *posted;
    CADORecordset rs(&vodDatabase);
    if (!rs.Open(QStringLiteral("SELECT * from vjdetail where ZT=1")))
        return result;
    result.read = true;

    QStringList columns;
    for (int c = 0; c < rs.FieldCount(); ++c)
        columns << rs.FieldName(c);

    for (; !rs.IsEOF(); rs.MoveNext()) {
        VodCharge charge;
        charge.room = rs.FieldString(QStringLiteral("FJH"));
        charge.title = rs.FieldString(QStringLiteral("JMMC"));
        charge.start = rs.FieldODT(QStringLiteral("KSSJ"));
        charge.fee = rs.FieldString(QStringLiteral("JF"));
        // A row is every column read, each as text, the start to the
        // millisecond: rows alike in all of them are the same charge.
        QVariantList values;
        for (int c = 0; c < columns.size(); ++c)
            values << (columns[c].compare(QLatin1String("KSSJ"), Qt::CaseInsensitive) == 0
                           ? QVariant(charge.start)
                           : QVariant(rs.FieldString(c)));
        const QString identity = VodRowIdentity(columns, values);

        // Posted before, its mark not cleared: clear it, post nothing.
        QList<int>& recorded = records[identity];
        if (!recorded.isEmpty()) {
            const int record = recorded.takeFirst();
            if (ClearMark(rs)) {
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
            if (posting.main->WriteSystemLog(QStringLiteral("点播无法入账，已标记：") + ChargeText(charge)) != 1
                || !ClearMark(rs)) {
                result.pending << charge;
                continue;
            }
            result.unpostable << charge;
            continue;
        }

        ++result.posted;
        if (!ClearMark(rs))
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

QString VodConnectionString(const CLobbixApp& app, const QString& provider, const QString& driver)
{
    // Without a provider the pay-TV system's own SQL Server is meant.
    const QString engine = provider.trimmed().isEmpty() ? QStringLiteral("SQLOLEDB") : provider.trimmed();
    return tablor::ConnectionString::Build(engine, app.m_strVodServer, app.m_strVodDatabase, app.m_strVodUser,
                                           app.m_strVodPassword, driver);
}

QString PendingVodText(const QList<VodCharge>& pending)
{
    QString text;
    for (const VodCharge& charge : pending) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        const money::ParsedAmount fee = money::ParseAmount(charge.fee, money::kPaymentField);
        text += QStringLiteral("点播未入账: %1 电影(%2) %3 %4")
                    .arg(charge.room, charge.title, platform::FormatDateTime(charge.start),
                         fee.ok ? money::Format(fee.value) : charge.fee);
    }
    return text;
}

BoardTimer::BoardTimer(QObject* parent)
    : QObject(parent)
{
    m_timer = new QTimer(this);
    m_timer->setObjectName(QString::number(kTimerId));
    m_timer->setInterval(kPeriod);
    connect(m_timer, &QTimer::timeout, this, &BoardTimer::OnTimer);
    if (const CLobbixApp* app = AfxGetLobbixApp()) {
        const DatabaseSettings vod = app->ReadDatabaseSettings(QStringLiteral("VOD"));
        m_strVodProvider = vod.provider;
        m_strVodDriver = vod.driver;
    }
}

BoardTimer::~BoardTimer()
{
    if (m_worker.joinable())
        m_worker.join();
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

    if (!Is(app->m_nVenueKind, lobbix::VenueKind::GuestRooms) || m_bVodBusy)
        return;
    if (app->m_nVodType == 1)
        StartImport(*app);
}

void BoardTimer::StartImport(CLobbixApp& app)
{
    if (m_worker.joinable())
        m_worker.join(); // ended already: its outcome was taken in
    m_bVodBusy = true;
    ImportJob job;
    job.vodConnection = VodConnectionString(app, m_strVodProvider, m_strVodDriver);
    job.mainConnection = g_mainGlobal.ConnectionString();
    job.venueKind = app.m_nVenueKind;
    job.account = g_mainGlobal.m_nzhindex;
    job.accountName = g_mainGlobal.GetSystemUserName(job.account);
    job.refusedLogged = &m_refusedLogged;
    m_worker = std::thread([this, job] {
        const ImportOutcome outcome = RunImport(job);
        QMetaObject::invokeMethod(this, [this, outcome] { FinishImport(outcome); }, Qt::QueuedConnection);
    });
}

BoardTimer::ImportOutcome BoardTimer::RunImport(const ImportJob& job)
{
    // No one answers a box on this thread: its reports are kept, and the
    // desk hears of the pay-TV database through the fail count only.
    platform::ReportCollector quiet;
    ImportOutcome outcome;
    // An outside database, not one of the suite's: a plain connection.
    CADODatabase vod;
    if (vod.Open(job.vodConnection) != 1)
        return outcome;
    outcome.opened = true;

    CGlobal main;
    if (main.InitGlobal(job.mainConnection) != 1)
        return outcome;
    main.m_nzhindex = job.account;
    VodPosting posting;
    posting.main = &main;
    posting.venueKind = job.venueKind;
    posting.accountName = job.accountName;
    posting.refusedLogged = job.refusedLogged;
    outcome.result = ImportVodCharges(vod, posting);
    outcome.ran = outcome.result.read;
    return outcome;
}

void BoardTimer::FinishImport(const ImportOutcome& outcome)
{
    if (m_worker.joinable())
        m_worker.join();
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
