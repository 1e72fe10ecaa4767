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
#include <Varnik/PressRecord.h>
#include <Varnik/PressSeries.h>
#include <tags/DlgCflbdj.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/FaultInjection.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>

#include <Schemore/SchemaDefinition.h>

#include <platform/Gbk.h>
#include <platform/MessageBox.h>
#include <platform/PrintFrame.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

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
        return Start();
    }

    // The program started anew on the same installation and workstation:
    // the application object made again, its settings read, both database
    // contexts opened again. What the program kept only in memory is gone;
    // what it wrote down on disk stays.
    bool Restart()
    {
        CADODatabase::RollbackThreadTransactions();
        SetCurrentLobbixApp(nullptr);
        m_app.reset();
        g_mainGlobal.GetConnection()->Close();
        g_memberGlobal.GetConnection()->Close();
        return Start();
    }

    ~FrontDeskInstallation()
    {
        tablor::testing::ClearFaults();
        // A press whose outcome a test left unknown belongs to this installation alone.
        ForgetUnknownPresses();
        CADODatabase::RollbackThreadTransactions();
        SetCurrentLobbixApp(nullptr);
        m_app.reset();
        g_mainGlobal.m_nzhindex = 0;
        g_mainGlobal.GetConnection()->Close();
        g_memberGlobal.GetConnection()->Close();
        tablor::ReleaseServerClock();
    }

    // Takes every press out of the workstation's record (the test process's own).
    static void ForgetUnknownPresses()
    {
        QDir record(pressrecord::Folder());
        for (const QString& name : record.entryList(QDir::Files | QDir::Hidden))
            record.remove(name);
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
    bool Start()
    {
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

// Whose clock a step reads: the member database's (the front desk's clock)
// or the main database's (the earlier hand-tag screens).
enum class ClockOf { Member, Main };

// While it lives, the next read of the server's clock on that database,
// once armed, fails as `fault` says (the same faults as a read of the
// operator's name): a lost session on either engine, or on PostgreSQL a
// proxy of its own between the context and the server resetting the
// connection at the read.
class BrokenClockRead {
public:
    BrokenClockRead(FrontDeskInstallation& desk, NameReadFault fault, ClockOf clock)
        : m_db(clock == ClockOf::Member ? desk.MemberDb() : desk.Db())
        , m_connection(clock == ClockOf::Member ? desk.MemberConnectionString() : desk.MainConnectionString())
        , m_lost(kClockRead, false)
    {
        if (fault != NameReadFault::ProxyReset)
            return;
        m_proxy = std::make_unique<testsupport::PostgresProxy>(m_connection);
        EXPECT_EQ(m_db->Open(m_proxy->ConnectionString()), 1);
    }
    ~BrokenClockRead()
    {
        if (!m_proxy)
            return;
        m_db->Close();
        m_proxy.reset();
        m_db->Open(m_connection);
    }
    BrokenClockRead(const BrokenClockRead&) = delete;
    BrokenClockRead& operator=(const BrokenClockRead&) = delete;

    void Arm()
    {
        if (m_proxy)
            m_proxy->Arm(testsupport::PostgresProxy::Fault::Reset, kClockRead);
        else
            m_lost.Arm();
    }
    bool Struck() const { return m_proxy ? m_proxy->Struck() > 0 : m_lost.Failed(); }

private:
    inline static const QString kClockRead = QStringLiteral("Select GetDate()");
    CADODatabase* m_db;
    QString m_connection;
    testsupport::FailFirstStatement m_lost;
    std::unique_ptr<testsupport::PostgresProxy> m_proxy;
};

// Every date kept in either database before `day` (the venue's first
// day): "table.column value" each; none is the answer. The members' own
// dates (joined, valid from, to) are data, not postings, and are left out.
inline QStringList DatesBefore(FrontDeskInstallation& desk, const QDate& day)
{
    QStringList found;
    const auto scan = [&](CADODatabase* db, const std::vector<schemore::TableDefinition>& tables) {
        for (const schemore::TableDefinition& table : tables) {
            if (table.name.compare(QLatin1String("tbl_Member_Manage"), Qt::CaseInsensitive) == 0)
                continue;
            for (const schemore::ColumnDefinition& column : table.columns) {
                if (column.kind != schemore::ColumnKind::DateTime)
                    continue;
                for (const QString& row : testsupport::ReadRows(
                         db, QStringLiteral("select %1 from %2 where %1<?").arg(column.name, table.name),
                         {QDateTime(day, QTime(0, 0))}, testsupport::RowCells::AsStored))
                    found << table.name + QLatin1Char('.') + column.name + QLatin1Char(' ') + row;
            }
        }
    };
    scan(desk.Db(), schemore::MainTables());
    scan(desk.MemberDb(), schemore::MemberTables());
    return found;
}

// Every row of every table of both databases, as "table|cells", in order:
// two readings are equal when nothing was written in between.
inline QStringList EveryRow(FrontDeskInstallation& desk)
{
    QStringList rows;
    const auto read = [&](CADODatabase* db, const std::vector<schemore::TableDefinition>& tables) {
        for (const schemore::TableDefinition& table : tables)
            for (const QString& row :
                 testsupport::ReadRows(db, QStringLiteral("select * from %1").arg(table.name), {},
                                       testsupport::RowCells::AsStored))
                rows << table.name + QLatin1Char('|') + row;
    };
    read(desk.Db(), schemore::MainTables());
    read(desk.MemberDb(), schemore::MemberTables());
    rows.sort();
    return rows;
}

// True when `fault` can be made on `engine`: a proxy resets a network
// connection, which a SQLite database has not.
inline bool ClockFaultPossible(testsupport::Engine engine, NameReadFault fault)
{
    return fault != NameReadFault::ProxyReset || engine == testsupport::Engine::PostgreSQL;
}

// The dialog a posting's press is given, as its own class.
template <class Dialog>
Dialog& As(QDialog& dlg)
{
    return static_cast<Dialog&>(dlg);
}

// A posting of a front-desk dialog, for the tests of a clock that cannot
// be read: whose clock it reads, its dialog opened on the rows made for it,
// the press that posts and the questions it asks before it reads the clock
// (each answered with its first button: yes).
struct ClockReadPosting {
    ClockOf clock = ClockOf::Member;
    std::function<std::unique_ptr<QDialog>()> open;
    std::function<void(QDialog&)> press;
    std::vector<QString> asked = {};
};

// Presses `posting` while the read of the server's clock fails as `fault`
// says: nothing is written in either database, one box after the questions
// asked tells the lost session in its own words ("...没有保存任何内容...",
// caption "错误"), the dialog stays open and no date before `venueDay` is
// kept anywhere. The next press posts at the server's time, told nothing
// more.
inline void ExpectAClockThatCannotBeReadPostsNothing(FrontDeskInstallation& desk, NameReadFault fault,
                                                     const ClockReadPosting& posting, const QDate& venueDay)
{
    QTemporaryDir folder;
    platform::PrintCapture prints(folder.path());
    BrokenClockRead broken(desk, fault, posting.clock);
    const std::unique_ptr<QDialog> dlg = posting.open();
    ASSERT_NE(dlg, nullptr);
    const QStringList before = EveryRow(desk);
    platform::MessageBoxScript boxes;
    const auto told = [&boxes] {
        const std::vector<QString> texts = boxes.Texts();
        return QStringList(texts.begin(), texts.end()).join(QStringLiteral(" / ")).toStdString();
    };
    // The dates kept before the venue's day, one a line.
    const auto early = [&desk, venueDay] { return DatesBefore(desk, venueDay).join(QLatin1Char('\n')).toStdString(); };
    // The rows one reading has and the other has not, for a failure's message.
    const auto changed = [](const QStringList& from, const QStringList& to) {
        QStringList lines;
        for (const QString& row : from)
            if (!to.contains(row))
                lines << QStringLiteral("- ") + row;
        for (const QString& row : to)
            if (!from.contains(row))
                lines << QStringLiteral("+ ") + row;
        return lines.join(QLatin1Char('\n')).toStdString();
    };
    broken.Arm();
    posting.press(*dlg);
    EXPECT_TRUE(broken.Struck()) << "the step read no clock";
    ASSERT_EQ(boxes.Boxes().size(), posting.asked.size() + 1) << told();
    const std::vector<QString> texts = boxes.Texts();
    EXPECT_TRUE(std::vector<QString>(texts.begin(), texts.end() - 1) == posting.asked) << told();
    EXPECT_TRUE(boxes.Boxes().back().text == tablor::ConnectionLostText()) << told();
    EXPECT_TRUE(boxes.Boxes().back().caption == QStringLiteral("错误"));
    EXPECT_NE(dlg->result(), int(QDialog::Accepted));
    const QStringList after = EveryRow(desk);
    EXPECT_TRUE(after == before) << changed(before, after);
    EXPECT_EQ(early(), std::string());

    boxes.Clear();
    posting.press(*dlg);
    EXPECT_TRUE(boxes.Texts() == posting.asked) << told();
    EXPECT_TRUE(EveryRow(desk) != before) << "the next press posted nothing";
    EXPECT_EQ(early(), std::string());
}

// The name of a case of a table of postings whose clock cannot be read:
// the engine, the fault and the case's `name`.
template <class Case>
std::string ClockCaseName(const ::testing::TestParamInfo<std::tuple<testsupport::Engine, NameReadFault, Case>>& info)
{
    return testsupport::EngineName(std::get<0>(info.param)) + NameReadFaultName(std::get<1>(info.param)) + "_"
           + std::get<2>(info.param).name;
}

// Every (engine, fault, case) a table of postings runs: each fault on the
// engines it can be made on, with each case of `cases`.
template <class Cases>
auto ClockReadTable(const Cases& cases)
{
    using Case = std::remove_cvref_t<decltype(*std::begin(cases))>;
    std::vector<std::tuple<testsupport::Engine, NameReadFault, Case>> table;
    for (testsupport::Engine engine : testsupport::AllEngines())
        for (NameReadFault fault : {NameReadFault::LostSession, NameReadFault::ProxyReset})
            if (ClockFaultPossible(engine, fault))
                for (const Case& c : cases)
                    table.emplace_back(engine, fault, c);
    return table;
}

// Runs `Suite`, a test of (engine, fault, case), on both engines, each
// fault the engine can meet and each case of the array `cases`.
#define INSTANTIATE_CLOCK_READ_TABLE(Suite, cases)                                                             \
    INSTANTIATE_TEST_SUITE_P(Postings, Suite, ::testing::ValuesIn(ClockReadTable(cases)),                     \
                             ClockCaseName<std::remove_cvref_t<decltype(cases[0])>>)
