#include "BoardTimer.h"

#include <common/AppContext.h>
#include <common/BillLock.h>
#include <common/Codes.h>
#include <common/LobbixApp.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/ConnectionString.h>
#include <Varnik/Global.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>

#include <QTimer>

#include <memory>

namespace {

// Consecutive failed openings of the pay-TV database before the desk is told.
constexpr int kVodFailuresBeforeMessage = 100;

// Posts one charge; a database error passes to the caller (inside the
// caller's transaction). False when the charge has nowhere to go.
bool PostCharge(const VodPosting& posting, const QString& room, const QString& title, const QDateTime& start,
                double fee)
{
    CADODatabase* db = posting.mainDatabase;
    CADORecordset rs(db);
    if (!rs.Open(QStringLiteral("select * from tbl_base_bhsz where strbhname=? and nbhzt=1 and nxtlbIndex=?"),
                 {room, posting.venueKind})
        || rs.IsEOF())
        return false;
    const int roomIndex = rs.FieldInt(QStringLiteral("nbhIndex"));
    const QString bill = rs.FieldString(QStringLiteral("strkdh"));

    // Under the bill's lock the room must still be on the open bill.
    if (!lobbix::LockOpenBill(*db, bill))
        return false;
    if (!rs.Open(QStringLiteral("select nbhIndex from tbl_base_bhsz where nbhIndex=? and nbhzt=1 and strkdh=?"),
                 {roomIndex, bill})
        || rs.IsEOF())
        return false;

    if (!rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where strkdh=? and strbhname=? and nztbz=0 and "
                                "dtkssj<?"),
                 {bill, room, start})
        || rs.IsEOF())
        return false;

    int kind = 0;
    if (rs.Open(QStringLiteral("select * from tbl_base_xflx where nxtlbIndex=? and strxflxName=?"),
                {posting.venueKind, QStringLiteral("电影")})
        && !rs.IsEOF())
        kind = rs.FieldInt(QStringLiteral("nxfIndex"));

    CADORecordset line(db);
    if (!line.Open(QStringLiteral("select * from tbl_jz_bkxfb where nxfjlsy=NULL")))
        return false;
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
    line.SetField(QStringLiteral("dtjlsj"), start);
    line.SetField(QStringLiteral("nzs"), 0);
    line.SetField(QStringLiteral("nzhindex"), posting.account);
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
    return true;
}

// Clears the busy mark of the import however the import ends.
class BusyMark {
public:
    explicit BusyMark(bool& busy)
        : m_busy(busy)
    {
        m_busy = true;
    }
    ~BusyMark() { m_busy = false; }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;

private:
    bool& m_busy;
};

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

bool PostVodCharge(const VodPosting& posting, const QString& room, const QString& title, const QDateTime& start,
                   double fee)
{
    if (!posting.mainDatabase)
        return false;
    bool posted = false;
    try {
        posting.mainDatabase->RunInTransaction([&] { posted = PostCharge(posting, room, title, start, fee); });
    } catch (const CAdoError&) {
        return false;
    }
    return posted;
}

VodImportResult ImportVodCharges(CADODatabase& vodDatabase, const VodPosting& posting)
{
    VodImportResult result;
    if (!posting.mainDatabase)
        return result;
    CADORecordset rs(&vodDatabase);
    if (!rs.Open(QStringLiteral("SELECT * from vjdetail where ZT=1")))
        return result;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        VodCharge charge;
        charge.room = rs.FieldString(QStringLiteral("FJH"));
        charge.title = rs.FieldString(QStringLiteral("JMMC"));
        charge.start = rs.FieldODT(QStringLiteral("KSSJ"));
        charge.fee = rs.FieldFloat(QStringLiteral("JF"));

        // The line and the row's mark go together: a row is marked posted
        // only when its line is in the bill, and stays pending otherwise.
        bool posted = false;
        bool marked = false;
        try {
            posting.mainDatabase->RunInTransaction([&] {
                posted = PostCharge(posting, charge.room, charge.title, charge.start, charge.fee);
                if (posted && !marked) {
                    rs.SetField(QStringLiteral("ZT"), 0);
                    rs.Update();
                    marked = true;
                }
            });
        } catch (const CAdoError&) {
            posted = false;
            try {
                rs.CancelUpdate();
                if (marked) {
                    // The line was rolled back after the row was marked.
                    rs.SetField(QStringLiteral("ZT"), 1);
                    rs.Update();
                }
            } catch (const CAdoError&) {
                rs.CancelUpdate();
            }
        }
        if (posted)
            ++result.posted;
        else
            result.pending << charge;
    }
    return result;
}

QString VodConnectionString(const CLobbixApp& app, const QString& provider, const QString& driver)
{
    return tablor::ConnectionString::Build(provider, app.m_strVodServer, app.m_strVodDatabase, app.m_strVodUser,
                                           app.m_strVodPassword, driver);
}

QString PendingVodText(const QList<VodCharge>& pending)
{
    QString text;
    for (const VodCharge& charge : pending) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QStringLiteral("点播未入账: %1 电影(%2) %3 %4")
                    .arg(charge.room, charge.title, platform::FormatDateTime(charge.start),
                         money::Format(charge.fee));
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

BoardTimer::~BoardTimer() = default;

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
    BusyMark busy(m_bVodBusy);
    if (app->m_nVodType == 1)
        ImportVod(*app);
}

void BoardTimer::ImportVod(CLobbixApp& app)
{
    // An outside database, not one of the suite's: a plain connection.
    CADODatabase vod;
    if (vod.Open(VodConnectionString(app, m_strVodProvider, m_strVodDriver)) != 1) {
        if (++m_nVodFailCount >= kVodFailuresBeforeMessage) {
            MessageBox(nullptr, QStringLiteral("VOD数据库初始化失败"), QStringLiteral("错误"), MB_OK);
            m_nVodFailCount = 0;
        }
        return;
    }
    m_nVodFailCount = 0;

    VodPosting posting;
    posting.mainDatabase = g_mainGlobal.GetConnection();
    posting.venueKind = app.m_nVenueKind;
    posting.account = g_mainGlobal.m_nzhindex;
    posting.accountName = g_mainGlobal.GetSystemUserName(posting.account);
    const VodImportResult result = ImportVodCharges(vod, posting);

    const QString pending = PendingVodText(result.pending);
    if (pending != m_strPending) {
        m_strPending = pending;
        emit PendingVodChanged(m_strPending);
    }
}
