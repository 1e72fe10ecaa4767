// The database context on both engines: login, rights, user names, the
// operation log and the server's clock.

#include "VarnikFixture.h"

#include <DatabaseHolder.h>

#include <platform/Reporting.h>
#include <platform/PasswordHash.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using testsupport::Engine;

namespace {

template <class Case>
std::string EngineCaseName(const ::testing::TestParamInfo<std::tuple<Engine, Case>>& info)
{
    return testsupport::EngineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

class ContextTest : public ::testing::TestWithParam<Engine>, protected VarnikDatabaseTest {
protected:
    void SetUp() override { OpenContext(GetParam()); }
    void TearDown() override { CloseContext(); }
};

// ---------------------------------------------------------------- login

TEST_P(ContextTest, LoginInModeZeroMakesTheAccountTheUser)
{
    AddAccount(7, QStringLiteral("cashier"), QStringLiteral("s3cret"));
    platform::MessageBoxScript boxes;
    EXPECT_EQ(m_global->LogInUser(QStringLiteral("cashier"), QStringLiteral("s3cret"), 0), 1);
    EXPECT_EQ(m_global->m_nzhindex, 7);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_P(ContextTest, LoginInOtherModesConfirmsTheUserAtTheDesk)
{
    AddAccount(7, QStringLiteral("cashier"), QStringLiteral("s3cret"));
    AddAccount(8, QStringLiteral("manager"), QStringLiteral("boss"));
    ASSERT_EQ(m_global->LogInUser(QStringLiteral("cashier"), QStringLiteral("s3cret"), 0), 1);

    platform::MessageBoxScript boxes;
    EXPECT_EQ(m_global->LogInUser(QStringLiteral("cashier"), QStringLiteral("s3cret"), 1), 1);
    EXPECT_TRUE(boxes.Boxes().empty());

    // Another user's correct name and password do not pass for the one at the desk.
    EXPECT_EQ(m_global->LogInUser(QStringLiteral("manager"), QStringLiteral("boss"), 1), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("不是该用户"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(m_global->m_nzhindex, 7);
}

TEST_P(ContextTest, LoginNameWithAQuoteIsLookedUpAsTyped)
{
    AddAccount(9, QStringLiteral("o'neil"), QStringLiteral("pw"));
    AddAccount(10, QStringLiteral("plain"), QStringLiteral("pw"));
    platform::MessageBoxScript boxes;
    EXPECT_EQ(m_global->LogInUser(QStringLiteral("o'neil"), QStringLiteral("pw"), 0), 1);
    EXPECT_EQ(m_global->m_nzhindex, 9);
    // A name that would widen a pasted condition finds nobody.
    EXPECT_EQ(m_global->LogInUser(QStringLiteral("x' or '1'='1"), QStringLiteral("pw"), 0), 0);
    EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{"没有该用户的信息"});
    EXPECT_EQ(m_global->m_nzhindex, 9);
}

// Login names compare without regard to case, and as accounts are made:
// normalised (full-width letters, blanks and invisible characters
// anywhere). Other letters still matter.
TEST_P(ContextTest, LoginNameMatchesWithoutRegardToCaseOrTrailingBlanks)
{
    AddAccount(7, QStringLiteral("Cashier"), QStringLiteral("s3cret"));
    AddAccount(8, QStringLiteral("manager "), QStringLiteral("boss"));
    struct Case {
        const char* typed;
        int account; // 0: nobody
    };
    for (const Case& c : {Case{"cashier", 7}, Case{"CASHIER", 7}, Case{"Cashier  ", 7}, Case{"MANAGER", 8},
                          Case{"manager", 8}, Case{" cashier", 7}, Case{"cash\u200bier", 7},
                          Case{"\uff43\uff41\uff53\uff48\uff49\uff45\uff52", 7}, Case{"man ager", 8},
                          Case{"cashiers", 0}, Case{"cashler", 0}, Case{"\u200b", 0}}) {
        m_global->m_nzhindex = 0;
        platform::MessageBoxScript boxes;
        const QString password = c.account == 8 ? QStringLiteral("boss") : QStringLiteral("s3cret");
        EXPECT_EQ(m_global->LogInUser(QString::fromUtf8(c.typed), password, 0), c.account ? 1 : 0) << c.typed;
        EXPECT_EQ(m_global->m_nzhindex, c.account) << c.typed;
        if (!c.account) {
            EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{"没有该用户的信息"}) << c.typed;
        }
    }
    // Of two accounts that differ only in case, the one written as typed.
    AddAccount(9, QStringLiteral("cashier"), QStringLiteral("other"));
    EXPECT_EQ(m_global->LogInUser(QStringLiteral("cashier"), QStringLiteral("other"), 0), 1);
    EXPECT_EQ(m_global->m_nzhindex, 9);
    EXPECT_EQ(m_global->LogInUser(QStringLiteral("CASHIER"), QStringLiteral("s3cret"), 0), 1);
    EXPECT_EQ(m_global->m_nzhindex, 7);
}

// Accounts stored before logins were normalised keep finding themselves:
// the old comparison (case, trailing blanks) wins over the normalised one.
TEST_P(ContextTest, LoginStoredBeforeNormalisationIsFoundBeforeALookAlike)
{
    AddAccount(11, QStringLiteral("wangli"), QStringLiteral("first"));
    AddAccount(12, QStringLiteral("Wang Li"), QStringLiteral("second"));
    struct Case {
        const char* typed;
        const char* password;
        int account;
    };
    for (const Case& c : {Case{"Wang Li", "second", 12}, Case{"WANG LI ", "second", 12}, Case{"WangLi", "first", 11},
                          Case{"wang\u3000li", "first", 11}, Case{"\uff37ang Li", "first", 11}}) {
        m_global->m_nzhindex = 0;
        platform::MessageBoxScript boxes;
        EXPECT_EQ(m_global->LogInUser(QString::fromUtf8(c.typed), QString::fromUtf8(c.password), 0), 1) << c.typed;
        EXPECT_EQ(m_global->m_nzhindex, c.account) << c.typed;
    }
}

TEST_P(ContextTest, LoginOnAContextWithoutConnectionFindsNoUser)
{
    CGlobal closed;
    ASSERT_EQ(closed.InitGlobal(QStringLiteral("Provider=Oracle;Initial Catalog=x")), 0);
    platform::MessageBoxScript boxes;
    EXPECT_EQ(closed.LogInUser(QStringLiteral("cashier"), QStringLiteral("s3cret"), 0), 0);
    ASSERT_FALSE(boxes.Boxes().empty());
    EXPECT_EQ(boxes.Boxes().back().text, QStringLiteral("没有该用户的信息"));
    EXPECT_EQ(closed.m_nzhindex, 0);
}

// The suite's own databases are never opened through ODBC (a SQL Server
// provider name in the settings): the context says so and stays closed.
TEST(ContextOdbcTest, OwnDatabaseOnAnOdbcProviderIsRefused)
{
    QStringList reported;
    const platform::Reporter before =
        platform::SetReporter([&](const QString& text, const QString&) { reported << text; });
    for (const char* provider : {"SQLOLEDB", "ODBC"}) {
        CGlobal global;
        EXPECT_EQ(global.InitGlobal(QStringLiteral("Provider=%1;Data Source=127.0.0.1;Initial Catalog=jdgl")
                                        .arg(QLatin1String(provider))),
                  0);
        ASSERT_FALSE(reported.isEmpty());
        EXPECT_TRUE(reported.back().contains(QLatin1String(provider)));
    }
    platform::SetReporter(before);
}

struct LoginRefusal {
    const char* name;
    const char* login;
    const char* typed;
    const char* message;
};

class LoginRefusedTest : public ::testing::TestWithParam<std::tuple<Engine, LoginRefusal>>,
                         protected VarnikDatabaseTest {
protected:
    void SetUp() override
    {
        OpenContext(std::get<0>(GetParam()));
        if (IsSkipped() || HasFatalFailure())
            return;
        AddAccount(5, QStringLiteral("front"), QStringLiteral("Desk7"));
        // Kept as the account table always kept it: trailing blanks are not part of it.
        AddAccount(6, QStringLiteral("padded"), QStringLiteral("pass  "));
        // A password left in plain text is no hash and matches nothing.
        AddAccountStoring(12, QStringLiteral("legacy"), QStringLiteral("7305"), QString());
    }
    void TearDown() override { CloseContext(); }
};

TEST_P(LoginRefusedTest, ShowsWhyAndKeepsTheUser)
{
    const LoginRefusal& refusal = std::get<1>(GetParam());
    m_global->m_nzhindex = 3;
    platform::MessageBoxScript boxes;
    EXPECT_EQ(m_global->LogInUser(QString::fromUtf8(refusal.login), QString::fromUtf8(refusal.typed), 0), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QString::fromUtf8(refusal.message));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(m_global->m_nzhindex, 3);
}

const LoginRefusal kLoginRefusals[] = {
    {"unknownName", "nobody", "Desk7", "没有该用户的信息"},
    {"wrongPassword", "front", "desk8", "口令错误，请重新输入"},
    {"passwordInOtherCase", "front", "desk7", "口令错误，请重新输入"},
    {"emptyPassword", "front", "", "口令错误，请重新输入"},
    {"trailingBlanksTyped", "padded", "pass  ", "口令错误，请重新输入"},
    {"plainTextStored", "legacy", "7305", "口令错误，请重新输入"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoginRefusedTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::ValuesIn(kLoginRefusals)),
                         EngineCaseName<LoginRefusal>);

TEST_P(ContextTest, StoredPasswordEndingInBlanksAcceptsItTypedWithout)
{
    AddAccount(6, QStringLiteral("padded"), QStringLiteral("pass  "));
    EXPECT_EQ(m_global->LogInUser(QStringLiteral("padded"), QStringLiteral("pass"), 0), 1);
    EXPECT_EQ(m_global->m_nzhindex, 6);
}

TEST_P(ContextTest, AccountPasswordIsStoredAsAnArgon2idHash)
{
    const QString stored = CGlobal::AccountPasswordHash(QStringLiteral("7305"));
    EXPECT_TRUE(platform::IsPasswordHash(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("7305")));
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("7305"), stored));
}

// ---------------------------------------------------------------- rights

struct RightsCase {
    const char* name;
    int account;
    int right;
    int expected;
};

class RightsTest : public ::testing::TestWithParam<std::tuple<Engine, RightsCase>>, protected VarnikDatabaseTest {
protected:
    void SetUp() override
    {
        OpenContext(std::get<0>(GetParam()));
        if (IsSkipped() || HasFatalFailure())
            return;
        // Account 1 has no row at all.
        AddAccountStoring(2, QStringLiteral("partial"), QString(), QStringLiteral("1011"));
        AddAccountStoring(3, QStringLiteral("empty"), QString(), QString());
        AddAccountStoring(4, QStringLiteral("null"), QString(), QVariant());
        AddAccountStoring(5, QStringLiteral("padded"), QString(), QStringLiteral("01  "));
    }
    void TearDown() override { CloseContext(); }
};

TEST_P(RightsTest, AnswersFromTheRightsText)
{
    const RightsCase& rights = std::get<1>(GetParam());
    platform::MessageBoxScript boxes;
    EXPECT_EQ(m_global->GetUserPodedom(rights.account, rights.right), rights.expected);
    EXPECT_TRUE(boxes.Boxes().empty());
}

const RightsCase kRightsCases[] = {
    {"account1Right1", 1, 1, 1},
    {"account1Right92", 1, 92, 1},
    {"account1Right0", 1, 0, 1},
    {"text1011Right1", 2, 1, 1},
    {"text1011Right2", 2, 2, 0},
    {"text1011Right3", 2, 3, 1},
    {"text1011Right4", 2, 4, 1},
    {"text1011Right5", 2, 5, 0},
    {"text1011Right92", 2, 92, 0},
    {"text1011Right0", 2, 0, 0},
    {"text1011RightNegative", 2, -1, 0},
    {"emptyText", 3, 1, 0},
    {"nullText", 4, 1, 0},
    {"trailingBlanksGrantNothing", 5, 3, 0},
    {"beforeTrailingBlanks", 5, 2, 1},
    {"unknownAccount", 99, 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, RightsTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::ValuesIn(kRightsCases)),
                         EngineCaseName<RightsCase>);

TEST_P(ContextTest, AccountOneHoldsEveryRightWithoutReadingTheDatabase)
{
    tablor::testing::ClearFaults();
    EXPECT_EQ(m_global->GetUserPodedom(1, 42), 1);
    EXPECT_EQ(tablor::testing::StatementsRun(), 0);
}

TEST_P(ContextTest, RightsReadThatFailsIsShownOnceAndRefuses)
{
    AddAccountStoring(2, QStringLiteral("partial"), QString(), QStringLiteral("1011"));
    platform::MessageBoxScript boxes;
    tablor::testing::FailStatement(1);
    EXPECT_EQ(m_global->GetUserPodedom(2, 1), 0);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// ---------------------------------------------------------------- user names

TEST_P(ContextTest, UserNameOfAnAccount)
{
    AddAccountStoring(2, QStringLiteral("前台一"), QString(), QString());
    EXPECT_EQ(m_global->GetSystemUserName(2), QStringLiteral("前台一"));
    platform::MessageBoxScript boxes;
    EXPECT_EQ(m_global->GetSystemUserName(77), QString());
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The name a print shows (收银员, 操作员, 制表人) is never blank: an account
// removed while its desk is logged in fails the print's read as a posting
// of it is refused, and nothing is shown by the read itself.
TEST_P(ContextTest, UserNameReadForAPrintOfAnAccountThatIsGoneFailsIt)
{
    AddAccountStoring(2, QStringLiteral("前台一"), QString(), QString());
    AddAccountStoring(3, QStringLiteral("  "), QString(), QString());
    platform::MessageBoxScript boxes;
    EXPECT_EQ(m_global->ReadSystemUserName(2), QStringLiteral("前台一"));
    // Never made, removed (the administrator), and one that names nobody.
    for (const int gone : {77, 1, 3}) {
        SCOPED_TRACE(gone);
        try {
            const QString name = m_global->ReadSystemUserName(gone);
            ADD_FAILURE() << "read as \"" << name.toStdString() << "\"";
        } catch (const CAdoError& error) {
            EXPECT_EQ(error.Description(), CGlobal::OperatorGoneText());
        }
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// ---------------------------------------------------------------- connection

TEST_P(ContextTest, InitGlobalSwitchesToAnotherDatabase)
{
    AddAccountStoring(2, QStringLiteral("first"), QString(), QString());
    testsupport::ScratchDatabase other(GetParam());
    ASSERT_TRUE(other.Available());
    EXPECT_EQ(m_global->InitGlobal(other.ConnectionString()), 1);
    {
        CADORecordset rs(m_global->GetConnection());
        platform::MessageBoxScript boxes;
        // The new database has no account table.
        EXPECT_EQ(rs.Open(QStringLiteral("select * from tbl_system_zhm")), 0);
    }
    m_global.reset(); // let the other database go before it is dropped
}

#ifdef __GLIBC__
// The C library's heaps the process has (malloc_info's report).
int HeapsOfTheProcess()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* report = open_memstream(&text, &size);
    if (!report)
        return -1;
    malloc_info(0, report);
    std::fclose(report);
    const std::string info(text, size);
    std::free(text);
    int heaps = 0;
    for (size_t at = info.find("<heap nr="); at != std::string::npos; at = info.find("<heap nr=", at + 1))
        ++heaps;
    return heaps;
}
#endif

// Threads that come and go, as reads run on, take no heaps of their own past
// as many as the program has read connections, however many run at once.
TEST_P(ContextTest, ManyThreadsAtOnceShareTheProgramsFewHeaps)
{
#ifdef __GLIBC__
    const int before = HeapsOfTheProcess();
    ASSERT_GT(before, 0);
    constexpr int kThreads = 16;
    std::latch allocated(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&allocated] {
            std::vector<std::unique_ptr<char[]>> blocks;
            for (int b = 0; b < 64; ++b)
                blocks.push_back(std::make_unique<char[]>(1024));
            // Every thread holds its blocks until all have taken theirs.
            allocated.arrive_and_wait();
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(HeapsOfTheProcess(), std::max(before, CGlobal::kServerReadConnections));
#else
    GTEST_SKIP() << "the C library's heaps are glibc's";
#endif
}

TEST_P(ContextTest, InitGlobalFailsSilently)
{
    CGlobal context;
    platform::MessageBoxScript boxes;
    EXPECT_EQ(context.InitGlobal(QStringLiteral("Provider=Oracle;Initial Catalog=x")), 0);
    EXPECT_EQ(context.InitGlobal(QString()), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_NE(context.GetConnection(), nullptr);
}

TEST_P(ContextTest, TransactionsForwardToTheDatabase)
{
    m_global->BeginTrans();
    AddAccountStoring(2, QStringLiteral("undone"), QString(), QString());
    m_global->RollbackTrans();
    EXPECT_EQ(m_global->GetSystemUserName(2), QString());
    m_global->BeginTrans();
    AddAccountStoring(2, QStringLiteral("kept"), QString(), QString());
    m_global->CommitTrans();
    EXPECT_EQ(m_global->GetSystemUserName(2), QStringLiteral("kept"));
}

// ---------------------------------------------------------------- server time

TEST_P(ContextTest, ServerDateIsTheServersClock)
{
    QDateTime time;
    if (IsSqlite()) {
        const QDateTime fixed(QDate(2026, 2, 28), QTime(23, 59, 58));
        tablor::FixServerClock(fixed);
        m_global->GetServerDate(time);
        EXPECT_EQ(time, fixed);
        tablor::AdvanceServerClock(3);
        m_global->GetServerDate(time);
        EXPECT_EQ(time, fixed.addSecs(3));
    } else {
        m_global->GetServerDate(time);
        EXPECT_LE(std::abs(time.secsTo(QDateTime::currentDateTime())), 5);
        EXPECT_EQ(time.time().msec(), 0);
    }
}

TEST_P(ContextTest, ServerDateWorksWhileAScreensRecordsetIsOpen)
{
    AddAccountStoring(2, QStringLiteral("a"), QString(), QString());
    AddAccountStoring(3, QStringLiteral("b"), QString(), QString());
    CADORecordset screen(m_global->GetConnection());
    ASSERT_EQ(screen.Open(QStringLiteral("select * from tbl_system_zhm order by nzhindex")), 1);
    QDateTime time;
    m_global->GetServerDate(time);
    EXPECT_TRUE(time.isValid());
    screen.MoveNext();
    EXPECT_EQ(screen.FieldString(QStringLiteral("strdlzh")), QStringLiteral("b"));
}

TEST_P(ContextTest, ServerDateOnAContextWithoutConnectionLeavesTheTime)
{
    CGlobal closed;
    ASSERT_EQ(closed.InitGlobal(QStringLiteral("Provider=Oracle;Initial Catalog=x")), 0);
    const QDateTime workstation(QDate(2026, 5, 1), QTime(12, 0, 0));
    QDateTime time = workstation;
    platform::MessageBoxScript boxes;
    closed.GetServerDate(time);
    EXPECT_EQ(time, workstation);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A read of the clock that fails gives no date at all: it throws the data
// layer's error, shows nothing (the step that asked tells it) and leaves
// the caller's time as it was, whether the statement fails or the session
// is lost under it.
TEST_P(ContextTest, ServerDateReadThatFailsThrowsAndGivesNoDate)
{
    const QDateTime workstation(QDate(2026, 5, 1), QTime(12, 0, 0));
    platform::MessageBoxScript boxes;
    {
        QDateTime time = workstation;
        tablor::testing::FailStatement(1);
        EXPECT_THROW(m_global->GetServerDate(time), CAdoError);
        EXPECT_EQ(time, workstation);
    }
    {
        QDateTime time = workstation;
        const testsupport::FailFirstStatement lost(QStringLiteral("Select GetDate()"));
        try {
            m_global->GetServerDate(time);
            ADD_FAILURE() << "a lost session gave a date";
        } catch (const CAdoError& error) {
            EXPECT_TRUE(tablor::IsConnectionLost(error));
            EXPECT_EQ(error.Description(), tablor::ConnectionLostText());
        }
        EXPECT_TRUE(lost.Failed());
        EXPECT_EQ(time, workstation);
    }
    EXPECT_TRUE(boxes.Boxes().empty());

    // The next read is the server's again.
    QDateTime time = workstation;
    m_global->GetServerDate(time);
    EXPECT_NE(time, workstation);
    EXPECT_NE(time, CADORecordset::DefaultDate());
}

// A session the server ended while the desk was idle is opened again for
// the next read of the clock, which then gives the server's time.
TEST_P(ContextTest, ServerDateAfterTheServerEndedTheSessionIsReadOnANewOne)
{
    if (IsSqlite())
        GTEST_SKIP() << "SQLite has no server session";
    ASSERT_TRUE(testsupport::EndServerSession(*m_global->GetConnection(), m_scratch->ConnectionString()));
    platform::MessageBoxScript boxes;
    QDateTime time;
    m_global->GetServerDate(time);
    EXPECT_LE(std::abs(time.secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// ---------------------------------------------------------------- operation log

TEST_P(ContextTest, LogRowCarriesTheUserTheServerTimeAndTheTextAsTyped)
{
    AddAccount(7, QStringLiteral("cashier"), QStringLiteral("s3cret"));
    ASSERT_EQ(m_global->LogInUser(QStringLiteral("cashier"), QStringLiteral("s3cret"), 0), 1);
    const QDateTime fixed(QDate(2026, 3, 1), QTime(8, 0, 5));
    if (IsSqlite())
        tablor::FixServerClock(fixed);
    const QString text = QStringLiteral("制房卡O'Brien,'); delete from tbl_system_zhm; --");

    platform::MessageBoxScript boxes;
    EXPECT_EQ(m_global->WriteSystemLog(text), 1);
    EXPECT_TRUE(boxes.Boxes().empty());

    CADORecordset rs(m_global->GetConnection());
    ASSERT_EQ(rs.Open(QStringLiteral("select * from tbl_system_logm")), 1);
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nzhindex")), 7);
    EXPECT_EQ(rs.FieldString(QStringLiteral("strsj")), text);
    const QDateTime written = rs.FieldODT(QStringLiteral("Datecz"));
    if (IsSqlite())
        EXPECT_EQ(written, fixed);
    else
        EXPECT_LE(std::abs(written.secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(m_global->GetSystemUserName(7), QStringLiteral("cashier"));
}

TEST_P(ContextTest, LogInsertThatFailsIsReportedAndWritesNothing)
{
    platform::MessageBoxScript boxes;
    // The clock read is the first statement, the insert the second.
    tablor::testing::FailStatement(2);
    EXPECT_EQ(m_global->WriteSystemLog(QStringLiteral("清空2026-01-01之前的营业数据。")), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].text.contains(QStringLiteral("Injected fault")));
    EXPECT_EQ(LogRowCount(), 0);
}

TEST_P(ContextTest, LogOnAContextWithoutConnectionIsReported)
{
    CGlobal closed;
    ASSERT_EQ(closed.InitGlobal(QStringLiteral("Provider=Oracle;Initial Catalog=x")), 0);
    platform::MessageBoxScript boxes;
    EXPECT_EQ(closed.WriteSystemLog(QStringLiteral("登录")), 0);
}

// A line written on its own that cannot be written gives its reason to a
// caller that asks for it, who tells it with the action: nothing is shown
// and nothing is written, whichever step failed.
struct LogFaultCase {
    std::string name;
    int failStatement; // 1: the clock read, 2: the insert; 0: none
    int failCommit;
};

void PrintTo(const LogFaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class LogFaultTest : public ::testing::TestWithParam<std::tuple<Engine, LogFaultCase>>, protected VarnikDatabaseTest {
protected:
    void SetUp() override { OpenContext(std::get<0>(GetParam())); }
    void TearDown() override { CloseContext(); }
};

TEST_P(LogFaultTest, ALineNotWrittenGivesItsReasonToTheCaller)
{
    const LogFaultCase& fault = std::get<1>(GetParam());
    platform::MessageBoxScript boxes;
    tablor::testing::FailStatement(fault.failStatement);
    tablor::testing::FailCommit(fault.failCommit);
    QString failure;
    EXPECT_EQ(m_global->WriteSystemLog(QStringLiteral("注销房卡1201,202605021400202605041200"), &failure), 0);
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Injected fault"))) << failure.toStdString();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(LogRowCount(), 0);
    EXPECT_EQ(m_global->GetConnection()->TransactionDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, LogFaultTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::Values(LogFaultCase{"ClockRead", 1, 0},
                                                              LogFaultCase{"Insert", 2, 0},
                                                              LogFaultCase{"Commit", 0, 1})),
                         EngineCaseName<LogFaultCase>);

// A line written inside a posting belongs to it: kept when the posting
// commits, undone when it fails, and a line that fails fails the posting.
TEST_P(ContextTest, LogInsideAPostingCommitsAndFailsWithIt)
{
    CADODatabase& db = *m_global->GetConnection();
    platform::MessageBoxScript boxes;
    db.RunInTransaction([&] { EXPECT_EQ(m_global->WriteSystemLog(QStringLiteral("kept")), 1); });
    EXPECT_EQ(LogRowCount(), 1);

    EXPECT_THROW(db.RunInTransaction([&] {
        m_global->WriteSystemLog(QStringLiteral("undone"));
        throw CAdoError(QStringLiteral("the posting's own failure"));
    }),
                 CAdoError);
    EXPECT_EQ(LogRowCount(), 1);

    bool postedAfterTheLine = false;
    tablor::testing::FailStatement(2);
    QString failure;
    EXPECT_THROW(db.RunInTransaction([&] {
        m_global->WriteSystemLog(QStringLiteral("failed"), &failure);
        postedAfterTheLine = true;
    }),
                 CAdoError);
    EXPECT_FALSE(postedAfterTheLine);
    EXPECT_TRUE(boxes.Boxes().empty()) << "the posting's caller tells the failure";
    EXPECT_EQ(LogRowCount(), 1);
}

INSTANTIATE_ON_BOTH_ENGINES(ContextTest);

// ---------------------------------------------------------------- a held database

// On its own a log line waits for a SQLite database another workstation
// holds as a posting waits, not one try of a statement: held shorter than
// the wait it is written once the hold ends; held past it, nothing is
// written and the reason is the busy database's.
struct HoldCase {
    std::string name;
    int holdMilliseconds;
    int waitMilliseconds;
    bool written;
};

void PrintTo(const HoldCase& c, std::ostream* out)
{
    *out << c.name;
}

class HeldDatabaseLogTest : public ::testing::TestWithParam<HoldCase>, protected VarnikDatabaseTest {
protected:
    // Each try waits far less than the hold; the connection takes it when opened.
    HeldDatabaseLogTest()
        : m_busyWait(200, GetParam().waitMilliseconds)
    {
    }
    void SetUp() override { OpenContext(Engine::SQLite); }
    void TearDown() override { CloseContext(); }

    const testsupport::BusyWaitForTest m_busyWait;
};

TEST_P(HeldDatabaseLogTest, ALineOnItsOwnWaitsAsAPostingDoes)
{
    const HoldCase& hold = GetParam();
    platform::MessageBoxScript boxes;
    testsupport::SqliteDatabaseHolder holder(m_scratch->ConnectionString(), hold.holdMilliseconds);
    ASSERT_TRUE(holder.Holding());
    QString failure;
    EXPECT_EQ(m_global->WriteSystemLog(QStringLiteral("制房卡1201,202605011400202605011601"), &failure),
              hold.written ? 1 : 0);
    if (hold.written) {
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        EXPECT_TRUE(boxes.Boxes().empty());
    } else {
        EXPECT_EQ(failure, tablor::DatabaseBusyText());
        EXPECT_TRUE(boxes.Boxes().empty());
        // A caller that does not ask for the reason has it shown.
        EXPECT_EQ(m_global->WriteSystemLog(QStringLiteral("修改密码")), 0);
        EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{tablor::DatabaseBusyText().toStdString()});
    }
    holder.Release();
    EXPECT_EQ(LogRowCount(), hold.written ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldDatabaseLogTest,
                         ::testing::Values(HoldCase{"ShorterThanTheWait", 1500, 30000, true},
                                           HoldCase{"PastTheWait", 120000, 600, false}),
                         [](const ::testing::TestParamInfo<HoldCase>& info) { return info.param.name; });

} // namespace
