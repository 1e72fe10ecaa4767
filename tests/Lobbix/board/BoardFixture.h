#pragma once
// A temporary installation for the board: both databases made by the schema
// tool's own code (no sample venue), opened on g_mainGlobal and
// g_memberGlobal, an application object of the venue kind made current, a
// fixed server clock, and helpers that insert the rows a board reads.

#include <DatabaseTest.h>
#include <Installation.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>

#include <platform/MessageBox.h>

#include <gtest/gtest.h>

#include <memory>

namespace boardtest {

// The server time of every board test: 14:00, after the shift start of
// 08:00:00, so the business day runs from today 08:00 to tomorrow 08:00.
inline const QDateTime kNow(QDate(2026, 5, 1), QTime(14, 0, 0));

class BoardInstallation {
public:
    bool Make(testsupport::Engine engine, int venueKind)
    {
        testsupport::InstallationSetup setup;
        setup.engine = engine;
        setup.venueKind = venueKind;
        setup.sampleVenue = false;
        m_installation = std::make_unique<testsupport::TemporaryInstallation>(setup);
        if (!m_installation->Available())
            return false;
        if (g_mainGlobal.InitGlobal(m_installation->MainConnectionString()) != 1 ||
            g_memberGlobal.InitGlobal(m_installation->MemberConnectionString()) != 1) {
            ADD_FAILURE() << "cannot open the databases";
            return false;
        }
        tablor::FixServerClock(kNow);
        m_app = std::make_unique<CLobbixApp>();
        m_app->m_nVenueKind = venueKind;
        m_app->m_strShiftStart = QStringLiteral("08:00:00");
        SetCurrentLobbixApp(m_app.get());
        g_mainGlobal.m_nzhindex = 1;
        return true;
    }

    ~BoardInstallation()
    {
        SetCurrentLobbixApp(nullptr);
        m_app.reset();
        g_mainGlobal.m_nzhindex = 0;
        g_mainGlobal.GetConnection()->Close();
        g_memberGlobal.GetConnection()->Close();
        tablor::ReleaseServerClock();
    }

    CLobbixApp& App() { return *m_app; }
    CADODatabase* Db() { return g_mainGlobal.GetConnection(); }

    // Runs a statement that must succeed.
    void Run(const QString& sql, const QVariantList& params = {}) { testsupport::RunStatement(Db(), sql, params); }
    int LastKey(const QString& table, const QString& key)
    {
        CADORecordset rs(Db());
        if (!rs.Open(QStringLiteral("select max(%1) from %2").arg(key, table)) || rs.IsEOF())
            return 0;
        return rs.FieldInt(0);
    }

    // A type of numbers; returns its nlxbh.
    int AddType(const QString& name, int venueKind)
    {
        Run(QStringLiteral("insert into tbl_base_leixing (strlxname, nxtlbIndex) values (?, ?)"), {name, venueKind});
        return LastKey(QStringLiteral("tbl_base_leixing"), QStringLiteral("nlxbh"));
    }
    // A number; returns its nbhIndex.
    int AddNumber(const QString& name, int type, int venueKind, int state, const QString& bill = QString(),
                  const QString& reason = QString())
    {
        Run(QStringLiteral("insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strms, nbhzt, strkdh, "
                           "nxtlbIndex, strBm) values (?, ?, 30, 168, 88, ?, ?, ?, ?, ?)"),
            {name, type, reason, state, bill, venueKind, QStringLiteral("贵宾") + name});
        return LastKey(QStringLiteral("tbl_base_bhsz"), QStringLiteral("nbhIndex"));
    }
    // An open bill with its guest kind and one usage row on `number`.
    void Occupy(int number, const QString& name, int venueKind, const QString& bill, int guestKind,
                const QDateTime& start, int nfs = 0)
    {
        Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, ffkje, nxtlbIndex, nlblx) "
                           "values (?, ?, 0, 500.5, ?, ?)"),
            {bill, start, venueKind, guestKind});
        AddUsage(number, name, venueKind, bill, start, nfs);
    }
    void AddUsage(int number, const QString& name, int venueKind, const QString& bill, const QDateTime& start,
                  int nfs = 0)
    {
        Run(QStringLiteral("insert into tbl_jz_kdbhsyb (strkdh, nbhIndex, strbhname, dtkssj, nztbz, nxtlbIndex, "
                           "strname, fjg, nfs) values (?, ?, ?, ?, 0, ?, '张三', 288, ?)"),
            {bill, number, name, start, venueKind, nfs});
    }
    // A consumption line; returns its nxfjlsy.
    int AddLine(const QString& bill, const QString& number, const QString& item, double price, double quantity,
                const QDateTime& at, int gift, double discount)
    {
        Run(QStringLiteral("insert into tbl_jz_bkxfb (strkdh, strbhname, strxfxmname, fjg, fsm, dtjlsj, nzs, "
                           "strdlzh, nxtlbIndex, fxfzkl) values (?, ?, ?, ?, ?, ?, ?, 'admin', 1, ?)"),
            {bill, number, item, price, quantity, at, gift, discount});
        return LastKey(QStringLiteral("tbl_jz_bkxfb"), QStringLiteral("nxfjlsy"));
    }
    void AddRequest(int line, const QString& text)
    {
        Run(QStringLiteral("insert into tbl_dy_ddkwb (nxfjlsy, strxfkw) values (?, ?)"), {line, text});
    }
    void AddReservation(int number, int venueKind, const QDateTime& keepUntil, const QString& company, int guestKind)
    {
        Run(QStringLiteral("insert into tbl_yd_ydb (dtydsj, dtblsj, nbhIndex, strydr, nzt, nxtlbIndex, strxydw, "
                           "nkrlx, DateKssj) values (?, ?, ?, '李四', 0, ?, ?, ?, ?)"),
            {QDateTime(QDate(2026, 4, 20), QTime(10, 0)), keepUntil, number, venueKind, company, guestKind,
             keepUntil.addSecs(-7200)});
    }
    // An account holding exactly the listed rights; returns its nzhindex.
    int AddAccount(const QString& login, std::initializer_list<int> rights)
    {
        QString text(100, QLatin1Char('0'));
        for (int right : rights)
            text[right - 1] = QLatin1Char('1');
        Run(QStringLiteral("insert into tbl_system_zhm (strdlzh, strdlkl, strName, strqx) values (?, '', ?, ?)"),
            {login, login, text});
        return LastKey(QStringLiteral("tbl_system_zhm"), QStringLiteral("nzhindex"));
    }

private:
    std::unique_ptr<testsupport::TemporaryInstallation> m_installation;
    std::unique_ptr<CLobbixApp> m_app;
};

} // namespace boardtest
