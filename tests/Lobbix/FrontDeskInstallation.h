#pragma once
// The front desk as start-up leaves it, on a temporary installation: the
// application object current with its settings read, both database
// contexts open on the installation, account 1 ("admin") at the desk and,
// when given, a fixed server clock. Everything is undone when it goes.

#include <DatabaseTest.h>
#include <Installation.h>
#include <PostgresProxy.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <tags/DlgCflbdj.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/FaultInjection.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>

#include <platform/Gbk.h>
#include <platform/MessageBox.h>

#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

class FrontDeskInstallation {
public:
    FrontDeskInstallation() = default;
    FrontDeskInstallation(const FrontDeskInstallation&) = delete;
    FrontDeskInstallation& operator=(const FrontDeskInstallation&) = delete;

    // False when the engine is not available here; a failure to make it
    // has then failed the test too.
    bool Make(const testsupport::InstallationSetup& setup, const QDateTime& serverNow = {})
    {
        // g_mainGlobal outlives every test: start with no transaction left
        // open by an earlier one.
        CADODatabase::RollbackThreadTransactions();
        m_installation = std::make_unique<testsupport::TemporaryInstallation>(setup);
        if (!m_installation->Available())
            return false;
        if (serverNow.isValid())
            tablor::FixServerClock(serverNow);
        m_app = std::make_unique<CLobbixApp>();
        m_app->InitAppDir();
        m_app->ReadInstallSettings();
        m_app->ReadSettings();
        SetCurrentLobbixApp(m_app.get());
        if (g_mainGlobal.InitGlobal(m_installation->MainConnectionString()) != 1
            || g_memberGlobal.InitGlobal(m_installation->MemberConnectionString()) != 1) {
            ADD_FAILURE() << "cannot open the databases";
            return false;
        }
        m_app->m_pMainDatabase = g_mainGlobal.GetConnection();
        m_app->m_serverDate = [](QDateTime& moment) { g_memberGlobal.GetServerDate(moment); };
        g_mainGlobal.m_nzhindex = 1;
        return true;
    }

    ~FrontDeskInstallation()
    {
        tablor::testing::ClearFaults();
        CADODatabase::RollbackThreadTransactions();
        SetCurrentLobbixApp(nullptr);
        m_app.reset();
        g_mainGlobal.m_nzhindex = 0;
        g_mainGlobal.GetConnection()->Close();
        g_memberGlobal.GetConnection()->Close();
        tablor::ReleaseServerClock();
    }

    CLobbixApp& App() { return *m_app; }
    testsupport::TemporaryInstallation& Installation() { return *m_installation; }
    CADODatabase* Db() { return g_mainGlobal.GetConnection(); }
    CADODatabase* MemberDb() { return g_memberGlobal.GetConnection(); }
    QString Folder() const { return m_installation->Folder(); }
    QString SettingsPath() const { return m_installation->SettingsPath(); }
    QString MainConnectionString() const { return m_installation->MainConnectionString(); }
    QString MemberConnectionString() const { return m_installation->MemberConnectionString(); }

    // Checks the hand tags `numbers` in on one new bill through the check-in
    // dialog, `persons` on each; the bill number.
    QString CheckInTags(const QStringList& numbers, int persons)
    {
        platform::MessageBoxScript boxes;
        CDlgCflbdj dlg;
        for (const QString& number : numbers) {
            dlg.findChild<QLineEdit*>(QStringLiteral("1149"))->setText(number);
            dlg.findChild<QLineEdit*>(QStringLiteral("1224"))->setText(QString::number(persons));
            dlg.OnAdd();
        }
        dlg.OnSave();
        EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
        return dlg.m_strBillNo;
    }

    // A file in the installation's folder standing in for the receipt printer.
    QString PrinterPath() const { return Folder() + QStringLiteral("/receipt-printer.prn"); }
    // Sends the receipts to PrinterPath(), emptied.
    void UseReceiptFile()
    {
        m_app->m_strReceiptPort = PrinterPath();
        ClearPrinter();
    }
    // What the receipt printer received, as text.
    QString Printed() const
    {
        QFile printer(PrinterPath());
        if (!printer.open(QIODevice::ReadOnly))
            return QString();
        return platform::FromGbk(printer.readAll());
    }
    void ClearPrinter() const
    {
        QFile printer(PrinterPath());
        printer.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }

    // The shared reads and writes, on the main database unless given.
    // Runs a statement that must succeed.
    void Run(const QString& sql, const QVariantList& params = {}, CADODatabase* db = nullptr)
    {
        testsupport::RunStatement(db ? db : Db(), sql, params);
    }
    // The first column of the first row as a number; -1 when there is none.
    int Count(const QString& sql, const QVariantList& params = {}, CADODatabase* db = nullptr)
    {
        return testsupport::ReadCount(db ? db : Db(), sql, params);
    }
    // ... as text; "<none>" when there is none.
    QString Text(const QString& sql, const QVariantList& params = {}, CADODatabase* db = nullptr)
    {
        return testsupport::ReadText(db ? db : Db(), sql, params);
    }
    // ... as an amount; -1 when there is none.
    double Amount(const QString& sql, const QVariantList& params = {}, CADODatabase* db = nullptr)
    {
        return testsupport::ReadAmount(db ? db : Db(), sql, params);
    }
    double Value(const QString& sql, const QVariantList& params = {}, CADODatabase* db = nullptr)
    {
        return Amount(sql, params, db);
    }
    // Every row of a query as "a|b|c": amounts with two decimals, dates as
    // text (testsupport::RowCells::Money).
    QStringList Rows(const QString& sql, const QVariantList& params = {}, CADODatabase* db = nullptr)
    {
        return testsupport::ReadRows(db ? db : Db(), sql, params, testsupport::RowCells::Money);
    }

private:
    std::unique_ptr<testsupport::TemporaryInstallation> m_installation;
    std::unique_ptr<CLobbixApp> m_app;
};

// How a test breaks the read of the operator's login name that a posting
// makes on the main database before it writes.
enum class NameReadFault {
    LostSession, // the read fails as on a lost server session, on either engine
    ProxyReset,  // PostgreSQL: a proxy between the desk and the server resets the connection at the read
};

inline const char* NameReadFaultName(NameReadFault fault)
{
    return fault == NameReadFault::LostSession ? "LostSession" : "ProxyReset";
}

// While it lives, the next read of an operator's login name on the main
// database, once armed, fails as `fault` says. ProxyReset puts a proxy of
// its own between the main context and the server for that time.
class BrokenNameRead {
public:
    BrokenNameRead(FrontDeskInstallation& desk, NameReadFault fault)
        : m_desk(desk)
        , m_lost(kNameRead, false)
    {
        if (fault != NameReadFault::ProxyReset)
            return;
        m_proxy = std::make_unique<testsupport::PostgresProxy>(desk.MainConnectionString());
        EXPECT_EQ(desk.Db()->Open(m_proxy->ConnectionString()), 1);
    }
    ~BrokenNameRead()
    {
        if (!m_proxy)
            return;
        m_desk.Db()->Close();
        m_proxy.reset();
        m_desk.Db()->Open(m_desk.MainConnectionString());
    }
    BrokenNameRead(const BrokenNameRead&) = delete;
    BrokenNameRead& operator=(const BrokenNameRead&) = delete;

    void Arm()
    {
        if (m_proxy)
            m_proxy->Arm(testsupport::PostgresProxy::Fault::Reset, kNameRead);
        else
            m_lost.Arm();
    }
    bool Struck() const { return m_proxy ? m_proxy->Struck() > 0 : m_lost.Failed(); }

private:
    inline static const QString kNameRead = QStringLiteral("select strdlzh from tbl_system_zhm");
    FrontDeskInstallation& m_desk;
    testsupport::FailFirstStatement m_lost;
    std::unique_ptr<testsupport::PostgresProxy> m_proxy;
};
