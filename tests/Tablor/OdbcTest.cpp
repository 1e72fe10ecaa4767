// The ODBC connection kind: the driver's connection text of each provider,
// and a real ODBC driver (odbc-postgresql) against the test cluster:
// reading every column kind, bound values, writing a row back through the
// recordset, transactions, and failures that never show the password.

#include <OtherUser.h>
#include <PayTvServers.h>
#include <TestSupport.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/ExactValue.h>

#include <platform/MessageBox.h>
#include <platform/ProgramFiles.h>
#include <platform/Reporting.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

// ---- Connection texts -----------------------------------------------------------

// What the PostgreSQL driver is given for its socket: the bounds of the
// suite's own connections.
#define PQOPT                                                                                                    \
    ";pqopt=keepalives=1 keepalives_idle=60 keepalives_interval=10 keepalives_count=6 tcp_user_timeout=120000"

struct TextCase {
    const char* name;
    const char* provider;
    const char* server;
    const char* password;
    const char* driver;
    const char* expected;
};

class OdbcConnectionTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(OdbcConnectionTextTest, FromTheSettingsGroup)
{
    const TextCase& c = GetParam();
    const QString text = tablor::ConnectionString::Build(QString::fromUtf8(c.provider), QString::fromUtf8(c.server),
                                                         QStringLiteral("vod"), QStringLiteral("sa"),
                                                         QString::fromUtf8(c.password), QString::fromUtf8(c.driver));
    const auto settings = tablor::ConnectionString::Parse(text);
    ASSERT_TRUE(settings.has_value()) << text.toStdString();
    EXPECT_EQ(settings->ProviderKind(), tablor::Provider::Odbc);
    EXPECT_EQ(settings->OdbcConnectionText(), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Providers, OdbcConnectionTextTest,
    ::testing::Values(
        TextCase{"sqlOledbHostAndPort", "SQLOLEDB", "127.0.0.20,1433", "p4ss", "",
                 "DRIVER=FreeTDS;SERVER=127.0.0.20;PORT=1433;DATABASE=vod;UID=sa;PWD=p4ss"
                 ";TDS_Version=7.4;ClientCharset=UTF-8"},
        TextCase{"sqlServerColonPort", "SQL Server", "vodhost:2433", "p4ss", "",
                 "DRIVER=FreeTDS;SERVER=vodhost;PORT=2433;DATABASE=vod;UID=sa;PWD=p4ss"
                 ";TDS_Version=7.4;ClientCharset=UTF-8"},
        TextCase{"sqlServerDefaultPort", "sqloledb", "vodhost", "p4ss", "",
                 "DRIVER=FreeTDS;SERVER=vodhost;PORT=1433;DATABASE=vod;UID=sa;PWD=p4ss"
                 ";TDS_Version=7.4;ClientCharset=UTF-8"},
        TextCase{"namedInstanceHasNoPort", "SQLOLEDB", "vodhost\\VOD", "p4ss", "",
                 "DRIVER=FreeTDS;SERVER=vodhost\\VOD;DATABASE=vod;UID=sa;PWD=p4ss"
                 ";TDS_Version=7.4;ClientCharset=UTF-8"},
        TextCase{"localIsThisComputer", "SQLOLEDB", "(local)", "p4ss", "",
                 "DRIVER=FreeTDS;SERVER=127.0.0.1;PORT=1433;DATABASE=vod;UID=sa;PWD=p4ss"
                 ";TDS_Version=7.4;ClientCharset=UTF-8"},
        TextCase{"dotIsThisComputer", "SQLOLEDB", ".", "p4ss", "",
                 "DRIVER=FreeTDS;SERVER=127.0.0.1;PORT=1433;DATABASE=vod;UID=sa;PWD=p4ss"
                 ";TDS_Version=7.4;ClientCharset=UTF-8"},
        TextCase{"localNamedInstance", "SQLOLEDB", "(LOCAL)\\VOD", "p4ss", "",
                 "DRIVER=FreeTDS;SERVER=127.0.0.1\\VOD;DATABASE=vod;UID=sa;PWD=p4ss"
                 ";TDS_Version=7.4;ClientCharset=UTF-8"},
        TextCase{"dotNamedInstanceWithPort", "SQLOLEDB", ".\\VOD,1500", "p4ss", "",
                 "DRIVER=FreeTDS;SERVER=127.0.0.1\\VOD;PORT=1500;DATABASE=vod;UID=sa;PWD=p4ss"
                 ";TDS_Version=7.4;ClientCharset=UTF-8"},
        // FreeTDS ends a braced value at its first '}': braces carry ';' and
        // '=' to it, never a '}'.
        TextCase{"freeTdsPasswordWithSemicolonAndEquals", "SQLOLEDB", "vodhost", "a;b=c{d", "",
                 "DRIVER=FreeTDS;SERVER=vodhost;PORT=1433;DATABASE=vod;UID=sa;PWD={a;b=c{d}"
                 ";TDS_Version=7.4;ClientCharset=UTF-8"},
        TextCase{"freeTdsNamedByOdbcGetsTheFixedVersion", "ODBC", "vodhost,1433", "p4ss", "FreeTDS",
                 "DRIVER=FreeTDS;SERVER=vodhost;PORT=1433;DATABASE=vod;UID=sa;PWD=p4ss"
                 ";TDS_Version=7.4;ClientCharset=UTF-8"},
        TextCase{"postgresPasswordDoublesTheClosingBrace", "ODBC", "127.0.0.1:5432", "a;b}c=d", "PostgreSQL Unicode",
                 "DRIVER=PostgreSQL Unicode;SERVER=127.0.0.1;PORT=5432;DATABASE=vod;UID=sa;PWD={a;b}}c=d}" PQOPT},
        TextCase{"standardDriverServerCannotAddAnAttribute", "ODBC", "h};PORT=1", "p4ss", "Vendor ODBC 17",
                 "DRIVER=Vendor ODBC 17;SERVER={h}};PORT=1};DATABASE=vod;UID=sa;PWD=p4ss"},
        TextCase{"odbcWithItsDriver", "ODBC", "127.0.0.1:5432", "p4ss", "PostgreSQL Unicode",
                 "DRIVER=PostgreSQL Unicode;SERVER=127.0.0.1;PORT=5432;DATABASE=vod;UID=sa;PWD=p4ss" PQOPT},
        // An empty server is this computer, whatever the driver.
        TextCase{"emptyServerIsThisComputersSqlServer", "SQLOLEDB", "", "p4ss", "",
                 "DRIVER=FreeTDS;SERVER=127.0.0.1;PORT=1433;DATABASE=vod;UID=sa;PWD=p4ss"
                 ";TDS_Version=7.4;ClientCharset=UTF-8"},
        TextCase{"blankServerIsThisComputersSqlServer", "SQLOLEDB", "  ", "p4ss", "",
                 "DRIVER=FreeTDS;SERVER=127.0.0.1;PORT=1433;DATABASE=vod;UID=sa;PWD=p4ss"
                 ";TDS_Version=7.4;ClientCharset=UTF-8"},
        TextCase{"emptyServerWithAnInstance", "SQLOLEDB", "\\VOD", "p4ss", "",
                 "DRIVER=FreeTDS;SERVER=127.0.0.1\\VOD;DATABASE=vod;UID=sa;PWD=p4ss"
                 ";TDS_Version=7.4;ClientCharset=UTF-8"},
        TextCase{"emptyServerIsThisComputerForAnotherDriver", "ODBC", "", "p4ss", "PostgreSQL Unicode",
                 "DRIVER=PostgreSQL Unicode;SERVER=127.0.0.1;DATABASE=vod;UID=sa;PWD=p4ss" PQOPT}),
    [](const auto& info) { return std::string(info.param.name); });

// Values FreeTDS cannot be given unchanged are refused, naming the
// attribute and never the value.
struct RefusedCase {
    const char* name;
    const char* provider;
    const char* server;
    const char* user;
    const char* password;
    const char* driver;
    const char* attribute;
};

class OdbcRefusedValueTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(OdbcRefusedValueTest, IsNeverPassedOnAltered)
{
    const RefusedCase& c = GetParam();
    QString password = QString::fromUtf8(c.password);
    password.replace(QLatin1Char('0'), QChar(0)); // '0' stands for a NUL character
    const QString text = tablor::ConnectionString::Build(QString::fromUtf8(c.provider), QString::fromUtf8(c.server),
                                                         QStringLiteral("vod"), QString::fromUtf8(c.user), password,
                                                         QString::fromUtf8(c.driver));
    const auto settings = tablor::ConnectionString::Parse(text);
    ASSERT_TRUE(settings.has_value());
    QString refusal;
    EXPECT_EQ(settings->OdbcConnectionText(&refusal), QString());
    EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.attribute))) << refusal.toStdString();
    EXPECT_FALSE(refusal.contains(QStringLiteral("secret"))) << refusal.toStdString();
    // What names the driver is refused in Chinese, as the desk reads it.
    if (qstrcmp(c.attribute, "DRIVER") == 0) {
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("DRIVER（ODBC 驱动程序）写的是"))) << refusal.toStdString();
    } else {
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("ODBC 连接的 %1 中有").arg(QString::fromUtf8(c.attribute))))
            << refusal.toStdString();
    }

    platform::MessageBoxScript boxes;
    CADODatabase db;
    EXPECT_EQ(db.Open(text), 0);
    EXPECT_EQ(db.LastOpenError(), refusal);
    EXPECT_TRUE(boxes.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, OdbcRefusedValueTest,
    ::testing::Values(RefusedCase{"serverThatWouldAddAPort", "SQLOLEDB", "h};PORT=1", "sa", "secret", "", "SERVER"},
                      RefusedCase{"passwordWithClosingBrace", "SQLOLEDB", "h", "sa", "se}cret", "", "PWD"},
                      RefusedCase{"userWithClosingBrace", "SQL Server", "h", "s}a", "secret", "", "UID"},
                      // A driver is named as the system's list has it, never by a path.
                      RefusedCase{"driverByItsAbsolutePath", "ODBC", "h,1433", "sa", "secret}",
                                  "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so", "DRIVER"},
                      RefusedCase{"driverByARelativePath", "ODBC", "h,1433", "sa", "secret", "./libtdsodbc.so",
                                  "DRIVER"},
                      RefusedCase{"driverInAFolderOfTheStartingFolder", "ODBC", "h,1433", "sa", "secret",
                                  "odbc/libtdsodbc.so", "DRIVER"},
                      RefusedCase{"nulCharacterForAnyDriver", "ODBC", "h:5432", "sa", "sec0ret", "Vendor ODBC 17",
                                  "PWD"},
                      RefusedCase{"postgresServerThatWouldAddAPort", "ODBC", "h};PORT=1", "sa", "secret",
                                  "PostgreSQL Unicode", "SERVER"},
                      RefusedCase{"postgresUserWithSemicolon", "ODBC", "h:5432", "s;a", "secret", "PostgreSQL Unicode",
                                  "UID"},
                      // The driver manager reads DRIVER itself, and ends a
                      // braced value at its first '}'.
                      RefusedCase{"driverWithClosingBrace", "ODBC", "h,1433", "sa", "secret", "Vendor}ODBC 17",
                                  "DRIVER"},
                      RefusedCase{"driverThatWouldAddAnAttribute", "ODBC", "h,1433", "sa", "secret",
                                  "Vendor ODBC 17};PWD=x", "DRIVER"},
                      RefusedCase{"driverInBraces", "ODBC", "h,1433", "sa", "secret", "{FreeTDS}", "DRIVER"},
                      RefusedCase{"driverWithOpeningBrace", "ODBC", "h,1433", "sa", "secret", "{Vendor ODBC 17",
                                  "DRIVER"},
                      RefusedCase{"sqlServerDriverWithClosingBrace", "SQLOLEDB", "h", "sa", "secret", "FreeTDS}",
                                  "DRIVER"},
                      RefusedCase{"driverWithAControlCharacter", "ODBC", "h,1433", "sa", "secret", "Vendor\tODBC 17",
                                  "DRIVER"},
                      RefusedCase{"postgresDriverWithSemicolon", "ODBC", "h:5432", "sa", "secret",
                                  "PostgreSQL;Unicode", "DRIVER"}),
    [](const auto& info) { return std::string(info.param.name); });

// A driver given by its path is never loaded, wherever the path leads:
// another account's library there, absolute or from the folder the program
// started in, never runs. The refusal is told in Chinese.
TEST(OdbcConnectionTextTest, ADriverGivenByItsPathIsNeverLoaded)
{
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/platform");
    if (!QFile::exists(built + QStringLiteral("/libvendorother.so")))
        GTEST_SKIP() << "the test library libvendorother.so is not built";
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(built));
    struct Back {
        QString folder;
        ~Back() { QDir::setCurrent(folder); }
    } back{before};
    qunsetenv("SUITE_VENDOR_OTHER_RAN");
    for (const QString& driver : {QDir(built).absoluteFilePath(QStringLiteral("libvendorother.so")),
                                  QStringLiteral("./libvendorother.so")}) {
        platform::MessageBoxScript boxes;
        CADODatabase db;
        EXPECT_EQ(db.Open(tablor::ConnectionString::Build(QStringLiteral("ODBC"), QStringLiteral("127.0.0.1,1433"),
                                                          QStringLiteral("vod"), QStringLiteral("sa"),
                                                          QStringLiteral("secret"), driver)),
                  0);
        EXPECT_TRUE(db.LastOpenError().startsWith(QStringLiteral("DRIVER（ODBC 驱动程序）写的是文件路径 ") + driver))
            << db.LastOpenError().toStdString();
        EXPECT_TRUE(boxes.Boxes().empty());
    }
    EXPECT_FALSE(qEnvironmentVariableIsSet("SUITE_VENDOR_OTHER_RAN"));
}

// A data source is named to the driver manager as a driver is: a brace
// in its name is refused in Chinese, never passed on.
TEST(OdbcConnectionTextTest, ADataSourceNameWithABraceIsRefused)
{
    for (const char* dsn : {"venue}", "{venue}", "ven};DRIVER=x"}) {
        const auto settings = tablor::ConnectionString::Parse(
            QStringLiteral("Provider=ODBC;DSN=\"%1\";Data Source=h;Password=secret").arg(QString::fromUtf8(dsn)));
        ASSERT_TRUE(settings.has_value()) << dsn;
        QString refusal;
        EXPECT_EQ(settings->OdbcConnectionText(&refusal), QString()) << dsn;
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("DSN（ODBC 数据源）写的是 ") + QString::fromUtf8(dsn)))
            << refusal.toStdString();
        EXPECT_FALSE(refusal.contains(QStringLiteral("secret"))) << refusal.toStdString();
    }
}

TEST(OdbcConnectionTextTest, AnOdbcTextWithoutADriverDoesNotOpen)
{
    platform::MessageBoxScript boxes;
    CADODatabase db;
    EXPECT_EQ(db.Open(QStringLiteral("Provider=ODBC;Data Source=127.0.0.1;Initial Catalog=vod")), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    QString error;
    EXPECT_FALSE(tablor::CreateDatabase(QStringLiteral("Provider=SQLOLEDB;Data Source=h;Initial Catalog=vod"), error));
}

// ---- Lists the environment places ----------------------------------------------

// Places the driver manager's lists as ODBCSYSINI, ODBCINSTINI and ODBCINI
// say while it lives (a null value: unset), and puts them back after.
class OdbcListPlaces {
public:
    OdbcListPlaces(const QString& system, const QString& drivers, const QString& user)
    {
        const std::pair<const char*, const QString*> places[]
            = {{"ODBCSYSINI", &system}, {"ODBCINSTINI", &drivers}, {"ODBCINI", &user}};
        for (const auto& [name, value] : places) {
            m_before.push_back({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
            if (value->isNull())
                qunsetenv(name);
            else
                qputenv(name, QFile::encodeName(*value));
        }
    }
    ~OdbcListPlaces()
    {
        for (const auto& [name, value] : m_before) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    OdbcListPlaces(const OdbcListPlaces&) = delete;
    OdbcListPlaces& operator=(const OdbcListPlaces&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_before;
};

void WriteList(const QString& path, const QByteArray& text, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(text), text.size());
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

void MakeFolder(const QString& path, mode_t mode)
{
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

const QByteArray kDriverList = "[Vendor ODBC]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n";
const QByteArray kSourceList = "[venue]\nDriver=Vendor ODBC\n";

// Where the environment places the lists, and the list a refusal names.
struct ListPlaces {
    QString system;
    QString drivers;
    QString user;
    QString named;
};

// A list that another account could write, or could put in place.
struct ListCase {
    const char* name;
    bool dataSource; // the connection names a data source, whose lists are read too
    bool needsOtherUser;
    // Makes the lists under `root`, a folder of the test's own (0755).
    std::function<ListPlaces(const QString& root)> make;
};

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

// The system's lists in `folder` (made with `mode`), the driver list with
// `listMode`.
ListPlaces SystemLists(const QString& folder, mode_t mode, mode_t listMode)
{
    MakeFolder(folder, mode);
    WriteList(folder + QStringLiteral("/odbcinst.ini"), kDriverList, listMode);
    return {folder, QString(), QString(), folder + QStringLiteral("/odbcinst.ini")};
}

const ListCase kListCases[] = {
    {"driverListOthersMayWrite", false, false,
     [](const QString& root) { return SystemLists(root + QStringLiteral("/odbc"), 0755, 0666); }},
    {"driverListItsSharedGroupMayWrite", false, true,
     [](const QString& root) {
         ListPlaces places = SystemLists(root + QStringLiteral("/odbc"), 0755, 0664);
         // The group "users" of Debian's base system.
         EXPECT_EQ(::chown(QFile::encodeName(places.named).constData(), uid_t(-1), 100), 0);
         return places;
     }},
    {"driverListOfAnotherAccount", false, true,
     [](const QString& root) {
         ListPlaces places = SystemLists(root + QStringLiteral("/odbc"), 0755, 0644);
         EXPECT_TRUE(testsupport::GiveToAnotherUser(places.named));
         return places;
     }},
    {"driverListALinkOfAnotherAccountLeadsTo", false, true,
     [](const QString& root) {
         SystemLists(root + QStringLiteral("/real"), 0755, 0644);
         const QString folder = root + QStringLiteral("/odbc");
         MakeFolder(folder, 0755);
         const QString link = folder + QStringLiteral("/odbcinst.ini");
         EXPECT_TRUE(QFile::link(root + QStringLiteral("/real/odbcinst.ini"), link));
         EXPECT_TRUE(testsupport::GiveToAnotherUser(link));
         return ListPlaces{folder, QString(), QString(), link};
     }},
    {"driverListInAFolderOthersMayWrite", false, false,
     [](const QString& root) { return SystemLists(root + QStringLiteral("/odbc"), 0777, 0644); }},
    // Others may not rename it there, but may put theirs in place of one
    // removed, or of one not there yet.
    {"driverListInAStickyFolderOthersMayWrite", false, false,
     [](const QString& root) { return SystemLists(root + QStringLiteral("/odbc"), 01777, 0644); }},
    {"noDriverListYetInAFolderOthersMayWrite", false, false,
     [](const QString& root) {
         const QString folder = root + QStringLiteral("/odbc");
         MakeFolder(folder, 0777);
         return ListPlaces{folder, QString(), QString(), folder + QStringLiteral("/odbcinst.ini")};
     }},
    {"noDriverListFolderYetInAFolderOthersMayWrite", false, false,
     [](const QString& root) {
         MakeFolder(root + QStringLiteral("/shared"), 0777);
         const QString folder = root + QStringLiteral("/shared/odbc");
         return ListPlaces{folder, QString(), QString(), folder + QStringLiteral("/odbcinst.ini")};
     }},
    // Others may rename the list's folder away and put their own there.
    {"driverListBelowAFolderOthersMayWrite", false, false,
     [](const QString& root) {
         MakeFolder(root + QStringLiteral("/shared"), 0777);
         return SystemLists(root + QStringLiteral("/shared/odbc"), 0755, 0644);
     }},
    {"driverListOdbcinstiniNames", false, false,
     [](const QString& root) {
         const QString folder = root + QStringLiteral("/odbc");
         MakeFolder(folder, 0755);
         WriteList(folder + QStringLiteral("/odbcinst.ini"), kDriverList, 0644);
         WriteList(folder + QStringLiteral("/drivers.ini"), kDriverList, 0666);
         return ListPlaces{folder, QStringLiteral("drivers.ini"), QString(), folder + QStringLiteral("/drivers.ini")};
     }},
    {"dataSourceListOthersMayWrite", true, false,
     [](const QString& root) {
         ListPlaces places = SystemLists(root + QStringLiteral("/odbc"), 0755, 0644);
         places.named = places.system + QStringLiteral("/odbc.ini");
         WriteList(places.named, kSourceList, 0666);
         return places;
     }},
    {"usersDataSourceListOthersMayWrite", true, false,
     [](const QString& root) {
         MakeFolder(root + QStringLiteral("/home"), 0755);
         const QString user = root + QStringLiteral("/home/odbc.ini");
         WriteList(user, kSourceList, 0666);
         return ListPlaces{QString(), QString(), user, user};
     }},
};

class OdbcListTest : public ::testing::TestWithParam<ListCase> {};

// A list the environment places, that another account could have written
// or could put in place, refuses the connection, naming it, before
// anything is read from it; the password is never shown.
TEST_P(OdbcListTest, AListAnotherAccountCouldWriteRefusesTheConnection)
{
    const ListCase& c = GetParam();
    if (c.needsOtherUser && !testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const ListPlaces places = c.make(root.path());
    if (HasFailure())
        return;
    const OdbcListPlaces placed(places.system, places.drivers, places.user);
    platform::MessageBoxScript boxes;
    const QString settings = c.dataSource
        ? QStringLiteral("Provider=ODBC;DSN=venue;Data Source=h,1433;Initial Catalog=vod;User ID=sa;Password=secret")
        : tablor::ConnectionString::Build(QStringLiteral("ODBC"), QStringLiteral("h,1433"), QStringLiteral("vod"),
                                          QStringLiteral("sa"), QStringLiteral("secret"),
                                          QStringLiteral("Vendor ODBC"));
    QString refusal;
    EXPECT_EQ(tablor::ConnectionString::Parse(settings)->OdbcConnectionText(&refusal), QString());
    EXPECT_TRUE(refusal.contains(places.named)) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("未连接"))) << refusal.toStdString();
    EXPECT_FALSE(refusal.contains(QStringLiteral("secret"))) << refusal.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Places, OdbcListTest, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lists of the account's own, in folders no one else may write, are read
// as the driver manager reads them: a driver and a data source by name.
TEST(OdbcListTest, ListsOfTheAccountsOwnAreRead)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("odbc"));
    MakeFolder(folder, 0755);
    WriteList(folder + QStringLiteral("/odbcinst.ini"), kDriverList, 0644);
    WriteList(folder + QStringLiteral("/odbc.ini"), kSourceList, 0644);
    WriteList(root.filePath(QStringLiteral("user.ini")), kSourceList, 0600);
    const OdbcListPlaces placed(folder, QString(), root.filePath(QStringLiteral("user.ini")));
    platform::MessageBoxScript boxes;
    for (const QString& settings :
         {QStringLiteral("Provider=ODBC;DRIVER=Vendor ODBC;Data Source=h,1433;User ID=sa;Password=secret"),
          QStringLiteral("Provider=ODBC;DSN=venue;Data Source=h,1433;User ID=sa;Password=secret")}) {
        QString refusal;
        EXPECT_FALSE(tablor::ConnectionString::Parse(settings)->OdbcConnectionText(&refusal).isEmpty())
            << settings.toStdString();
        EXPECT_EQ(refusal, QString()) << refusal.toStdString();
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Where reports are kept, as on the import's worker, a list the check
// refuses is refused naming the reason, and so again after the reason was
// told once.
TEST(OdbcListTest, AListTheCheckRefusesNamesTheReasonWhereReportsAreKept)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const ListPlaces places = SystemLists(root.filePath(QStringLiteral("odbc")), 0755, 0666);
    const OdbcListPlaces placed(places.system, QString(), QString());
    platform::MessageBoxScript boxes;
    const platform::ReportCollector quiet;
    const QString settings = tablor::ConnectionString::Build(QStringLiteral("ODBC"), QStringLiteral("h,1433"),
                                                             QStringLiteral("vod"), QStringLiteral("sa"),
                                                             QStringLiteral("secret"), QStringLiteral("Vendor ODBC"));
    for (int run = 0; run < 2; ++run) {
        QString refusal;
        EXPECT_EQ(tablor::ConnectionString::Parse(settings)->OdbcConnectionText(&refusal), QString());
        EXPECT_TRUE(refusal.contains(platform::RefusedSettingsText(places.named))) << run << refusal.toStdString();
        EXPECT_FALSE(refusal.contains(QStringLiteral("原因已在提示中说明"))) << refusal.toStdString();
    }
    EXPECT_TRUE(quiet.Texts().isEmpty()) << quiet.Texts().join(u'\n').toStdString();
    EXPECT_TRUE(boxes.Boxes().empty());
}

// In a process of its own, where the driver manager first reads its lists
// where this places them: a driver list others may write refuses the
// connection and its driver never runs; a new list put in its place is
// read, and its driver loaded. The number of checks that failed.
int CheckTheDriverOfARefusedListIsNeverLoaded(const QString& library)
{
    int failed = 0;
    const auto check = [&](bool ok, const QString& what) {
        if (!ok) {
            ++failed;
            fprintf(stderr, "failed: %s\n", qPrintable(what));
        }
    };
    QTemporaryDir folder;
    const QString list = folder.filePath(QStringLiteral("odbcinst.ini"));
    const QByteArray text = "[Vendor ODBC]\nDriver=" + QFile::encodeName(library) + "\n";
    WriteList(list, text, 0666);
    qputenv("ODBCSYSINI", QFile::encodeName(folder.path()));
    qunsetenv("SUITE_VENDOR_OTHER_RAN");
    platform::MessageBoxScript boxes;
    const QString settings = tablor::ConnectionString::Build(QStringLiteral("ODBC"), QStringLiteral("127.0.0.1,1"),
                                                             QStringLiteral("vod"), QStringLiteral("sa"),
                                                             QStringLiteral("secret"), QStringLiteral("Vendor ODBC"));
    CADODatabase refused;
    check(refused.Open(settings) == 0, QStringLiteral("opened through a list others may write"));
    check(refused.LastOpenError().contains(list) && refused.LastOpenError().contains(QStringLiteral("未连接")),
          refused.LastOpenError());
    check(!qEnvironmentVariableIsSet("SUITE_VENDOR_OTHER_RAN"), QStringLiteral("the refused list's driver ran"));

    check(QFile::remove(list), QStringLiteral("remove ") + list);
    WriteList(list, text, 0644);
    CADODatabase read;
    // The library is no driver: the opening fails after it was loaded.
    check(read.Open(settings) == 0, QStringLiteral("opened with a library that is no driver"));
    check(qEnvironmentVariableIsSet("SUITE_VENDOR_OTHER_RAN"),
          QStringLiteral("a new list was not read: ") + read.LastOpenError());
    return failed;
}

TEST(OdbcListTest, TheDriverOfARefusedListIsNeverLoaded)
{
    const QString library = QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/platform/libvendorother.so");
    if (!QFile::exists(library))
        GTEST_SKIP() << "the test library libvendorother.so is not built";
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CheckTheDriverOfARefusedListIsNeverLoaded(QDir::cleanPath(library))),
                ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// ---- A real driver against the test cluster --------------------------------------

bool HasPostgresOdbcDriver()
{
    QFile drivers(QStringLiteral("/etc/odbcinst.ini"));
    return drivers.open(QIODevice::ReadOnly) && drivers.readAll().contains("[PostgreSQL Unicode]");
}

class OdbcPostgresTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server = testsupport::PostgresServer();
        if (m_server.isEmpty())
            GTEST_SKIP() << "no PostgreSQL test cluster";
        if (!HasPostgresOdbcDriver())
            GTEST_SKIP() << "the odbc-postgresql driver is not installed";
        m_catalogue = QStringLiteral("odbc_%1").arg(QCoreApplication::applicationPid());
        QString error;
        ASSERT_TRUE(tablor::CreateDatabase(Native(), error)) << error.toStdString();
        ASSERT_EQ(m_native.Open(Native()), 1);
        RunNative(QStringLiteral("create table vjdetail (id serial primary key, fjh varchar(50), jmmc varchar(100), "
                                 "kssj timestamp(0), jf double precision, zt integer, pic bytea)"));
    }
    void TearDown() override
    {
        if (m_catalogue.isEmpty())
            return;
        m_native.Close();
        QString error;
        EXPECT_TRUE(tablor::DropDatabase(Native(), error)) << error.toStdString();
    }

    QString Native() const { return m_server + QStringLiteral(";Initial Catalog=") + m_catalogue; }
    // The same database through unixODBC and the PostgreSQL driver.
    QString Odbc(const QString& password = QString()) const
    {
        auto settings = tablor::ConnectionString::Parse(m_server);
        const QString typed = password.isEmpty() ? settings->Value(QStringLiteral("Password")) : password;
        return tablor::ConnectionString::Build(QStringLiteral("ODBC"), settings->Value(QStringLiteral("Data Source")),
                                               m_catalogue, settings->Value(QStringLiteral("User ID")), typed,
                                               QStringLiteral("PostgreSQL Unicode"));
    }
    void RunNative(const QString& sql, const QVariantList& params = {})
    {
        CADORecordset rs(&m_native);
        ASSERT_EQ(rs.Open(sql, params), 1) << sql.toStdString();
    }

    QString m_server;
    QString m_catalogue;
    CADODatabase m_native;
};

TEST_F(OdbcPostgresTest, ReadsEveryKindAndWritesARowBackByItsKey)
{
    const QDateTime start(QDate(2026, 5, 1), QTime(13, 0, 5));
    RunNative(QStringLiteral("insert into vjdetail (fjh, jmmc, kssj, jf, zt, pic) values (?, ?, ?, ?, ?, ?)"),
              {QStringLiteral("101"), QStringLiteral("星际穿越"), start, 12.5, 1, QByteArray("\x00\x01\xff", 3)});
    RunNative(QStringLiteral("insert into vjdetail (fjh, jmmc, kssj, jf, zt) values (?, ?, null, ?, ?)"),
              {QStringLiteral("102"), QStringLiteral("O'Brien"), 8.0, 1});
    RunNative(QStringLiteral("insert into vjdetail (fjh, jmmc, kssj, jf, zt) values ('103', 'posted', null, 6, 0)"));

    platform::MessageBoxScript boxes;
    CADODatabase db;
    ASSERT_EQ(db.Open(Odbc()), 1);
    CADORecordset rs(&db);
    ASSERT_EQ(rs.Open(QStringLiteral("SELECT * from vjdetail where ZT=? order by id"), {1}), 1);
    ASSERT_EQ(rs.GetRecordCount(), 2);
    EXPECT_EQ(rs.FieldString(QStringLiteral("FJH")), QStringLiteral("101"));
    EXPECT_EQ(rs.FieldString(QStringLiteral("JMMC")), QStringLiteral("星际穿越"));
    EXPECT_EQ(rs.FieldODT(QStringLiteral("KSSJ")), start);
    EXPECT_EQ(rs.FieldFloat(QStringLiteral("JF")), 12.5);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("ZT")), 1);
    // The pay-TV import's step: mark the row posted and move on.
    rs.SetField(QStringLiteral("ZT"), 0);
    ASSERT_EQ(rs.Update(), 1);
    rs.MoveNext();
    EXPECT_EQ(rs.FieldString(QStringLiteral("JMMC")), QStringLiteral("O'Brien"));
    EXPECT_EQ(rs.FieldString(QStringLiteral("KSSJ")), QString()); // NULL
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text.toStdString();

    // A value is a value: the quote finds its row, the injection none.
    CADORecordset quoted(&db);
    ASSERT_EQ(quoted.Open(QStringLiteral("select fjh from vjdetail where jmmc=?"), {QStringLiteral("O'Brien")}), 1);
    EXPECT_EQ(quoted.GetRecordCount(), 1);
    ASSERT_EQ(quoted.Open(QStringLiteral("select fjh from vjdetail where jmmc=?"), {QStringLiteral("x' or '1'='1")}), 1);
    EXPECT_EQ(quoted.GetRecordCount(), 0);

    CADORecordset check(&m_native);
    ASSERT_EQ(check.Open(QStringLiteral("select zt from vjdetail order by id")), 1);
    QList<int> states;
    for (; !check.IsEOF(); check.MoveNext())
        states << check.FieldInt(0);
    EXPECT_EQ(states, QList<int>({0, 1, 0}));
}

TEST_F(OdbcPostgresTest, ARolledBackTransactionLeavesNothing)
{
    CADODatabase db;
    ASSERT_EQ(db.Open(Odbc()), 1);
    db.BeginTrans();
    CADORecordset rs(&db);
    ASSERT_EQ(rs.Open(QStringLiteral("insert into vjdetail (fjh, zt) values (?, ?)"), {QStringLiteral("201"), 1}), 1);
    db.RollbackTrans();
    db.BeginTrans();
    ASSERT_EQ(rs.Open(QStringLiteral("insert into vjdetail (fjh, zt) values (?, ?)"), {QStringLiteral("202"), 1}), 1);
    db.CommitTrans();
    CADORecordset check(&m_native);
    ASSERT_EQ(check.Open(QStringLiteral("select fjh from vjdetail order by id")), 1);
    ASSERT_EQ(check.GetRecordCount(), 1);
    EXPECT_EQ(check.FieldString(0), QStringLiteral("202"));
}

TEST_F(OdbcPostgresTest, FailuresNeverShowThePassword)
{
    platform::MessageBoxScript boxes;
    const QString wrong = QStringLiteral("Wr0ngPassw0rdMark");
    CADODatabase refused;
    EXPECT_EQ(refused.Open(Odbc(wrong)), 0);

    CADODatabase db;
    ASSERT_EQ(db.Open(Odbc()), 1);
    CADORecordset rs(&db);
    EXPECT_EQ(rs.Open(QStringLiteral("select * from no_such_table")), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const QString password = tablor::ConnectionString::Parse(m_server)->Value(QStringLiteral("Password"));
    for (const platform::RecordedMessageBox& box : boxes.Boxes()) {
        EXPECT_FALSE(box.text.contains(password));
        EXPECT_FALSE(box.text.contains(wrong));
    }
}

// Reads a column of every row of `sql` on the native connection, as text.
QStringList NativeColumn(CADODatabase& db, const QString& sql)
{
    QStringList values;
    CADORecordset rs(&db);
    EXPECT_EQ(rs.Open(sql), 1) << sql.toStdString();
    for (; !rs.IsEOF(); rs.MoveNext())
        values << rs.FieldString(0);
    return values;
}

TEST_F(OdbcPostgresTest, DateTimesKeepTheirMillisecondsBothWays)
{
    RunNative(QStringLiteral("create table vjkeyed (id serial primary key, kssj timestamp(3), zt integer)"));
    RunNative(QStringLiteral("insert into vjkeyed (kssj, zt) values (timestamp '2026-05-01 13:00:05.123', 1)"));

    CADODatabase db;
    ASSERT_EQ(db.Open(Odbc()), 1);
    CADORecordset rs(&db);
    ASSERT_EQ(rs.Open(QStringLiteral("select * from vjkeyed")), 1);
    const QDateTime read = rs.FieldODT(QStringLiteral("kssj"));
    EXPECT_EQ(read, QDateTime(QDate(2026, 5, 1), QTime(13, 0, 5, 123)));
    // Written back as read, and a new value with its own milliseconds.
    CADORecordset write(&db);
    ASSERT_EQ(write.Open(QStringLiteral("insert into vjkeyed (kssj, zt) values (?, 1), (?, 1)"),
                         {read, QDateTime(QDate(2026, 5, 1), QTime(23, 59, 59, 999))}),
              1);
    EXPECT_EQ(NativeColumn(m_native, QStringLiteral("select to_char(kssj, 'YYYY-MM-DD HH24:MI:SS.MS') from vjkeyed "
                                                     "order by id")),
              QStringList({QStringLiteral("2026-05-01 13:00:05.123"), QStringLiteral("2026-05-01 13:00:05.123"),
                           QStringLiteral("2026-05-01 23:59:59.999")}));
    // The value read finds its row.
    CADORecordset find(&db);
    ASSERT_EQ(find.Open(QStringLiteral("select id from vjkeyed where kssj=?"), {read}), 1);
    EXPECT_EQ(find.GetRecordCount(), 2);
}

// A table without a key, rows alike in every column, and rows told apart
// only by milliseconds: each update names one row and changes one row.
TEST_F(OdbcPostgresTest, KeylessRowsAreMarkedOneByOne)
{
    RunNative(QStringLiteral("create table vjplain (fjh varchar(50), kssj timestamp(3), jf double precision, "
                             "zt integer)"));
    RunNative(QStringLiteral("insert into vjplain values ('101', timestamp '2026-05-01 13:00:05.123', 12.5, 1), "
                             "('101', timestamp '2026-05-01 13:00:05.123', 12.5, 1), "
                             "('101', timestamp '2026-05-01 13:00:05.124', 12.5, 1)"));
    CADODatabase db;
    ASSERT_EQ(db.Open(Odbc()), 1);
    CADORecordset rs(&db);
    ASSERT_EQ(rs.Open(QStringLiteral("SELECT * from vjplain where zt=1")), 1);
    ASSERT_EQ(rs.GetRecordCount(), 3);
    const QString marks = QStringLiteral("select to_char(kssj, 'SS.MS') || ' ' || zt from vjplain order by kssj, zt");
    QStringList expected = {QStringLiteral("05.123 0"), QStringLiteral("05.123 1"), QStringLiteral("05.124 1")};
    for (int row = 0; row < 3; ++row, rs.MoveNext()) {
        const QDateTime start = rs.FieldODT(QStringLiteral("kssj"));
        rs.SetField(QStringLiteral("zt"), 0);
        ASSERT_EQ(rs.Update(), 1) << "row " << row;
        if (row == 1)
            expected = {QStringLiteral("05.123 0"), QStringLiteral("05.123 0"), QStringLiteral("05.124 1")};
        if (row == 2)
            expected = {QStringLiteral("05.123 0"), QStringLiteral("05.123 0"), QStringLiteral("05.124 0")};
        EXPECT_EQ(NativeColumn(m_native, marks), expected) << "row " << row << " "
                                                          << start.toString(Qt::ISODateWithMs).toStdString();
    }
}

// Values a double or a millisecond cannot hold (a decimal, a
// single-precision number, microseconds) are kept as the driver gave them:
// the readers see the number or the date-time, and a keyless row is found
// again by them, one of two alike at a time.
struct ExactCase {
    const char* name;
    const char* type;    // the column's type
    const char* literal; // the value stored, as SQL
    const char* shown;   // FieldString
    bool exact;          // FieldValue is an ExactValue ...
    tablor::ExactValue::Kind kind;
    const char* text;    // ... with this text
};

void PrintTo(const ExactCase& c, std::ostream* out)
{
    *out << c.name;
}

class OdbcExactValueTest : public OdbcPostgresTest, public ::testing::WithParamInterface<ExactCase> {};

TEST_P(OdbcExactValueTest, FindsItsKeylessRowAgain)
{
    const ExactCase& c = GetParam();
    // Test constants, not outside values.
    RunNative(QStringLiteral("create table vjexact (v %1, zt integer)").arg(QLatin1String(c.type)));
    RunNative(QStringLiteral("insert into vjexact values (%1, 1), (%1, 1)").arg(QLatin1String(c.literal)));

    platform::MessageBoxScript boxes;
    CADODatabase db;
    ASSERT_EQ(db.Open(Odbc()), 1);
    CADORecordset rs(&db);
    ASSERT_EQ(rs.Open(QStringLiteral("select * from vjexact where zt=1")), 1);
    ASSERT_EQ(rs.GetRecordCount(), 2);
    for (int row = 0; row < 2; ++row, rs.MoveNext()) {
        EXPECT_EQ(rs.FieldString(QStringLiteral("v")), QString::fromUtf8(c.shown)) << "row " << row;
        const QVariant value = rs.FieldValue(0);
        const tablor::ExactValue* exact = tablor::AsExactValue(value);
        ASSERT_EQ(exact != nullptr, c.exact) << value.typeName();
        if (exact) {
            EXPECT_EQ(exact->kind, c.kind);
            EXPECT_EQ(exact->text, QString::fromUtf8(c.text));
        }
        rs.SetField(QStringLiteral("zt"), 0);
        ASSERT_EQ(rs.Update(), 1) << "row " << row;
        EXPECT_EQ(NativeColumn(m_native, QStringLiteral("select count(*) from vjexact where zt=0")),
                  QStringList({QString::number(row + 1)}));
    }
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OdbcExactValueTest,
    ::testing::Values(
        ExactCase{"numericTwoPlaces", "numeric(10,2)", "8.10", "8.1", true, tablor::ExactValue::Kind::Decimal, "8.10"},
        ExactCase{"numericFourPlaces", "numeric(18,4)", "8.1", "8.1", true, tablor::ExactValue::Kind::Decimal,
                  "8.1000"},
        ExactCase{"negativeNumeric", "numeric(10,2)", "-0.05", "-0.05", true, tablor::ExactValue::Kind::Decimal,
                  "-0.05"},
        ExactCase{"real", "real", "8.1", "8.1", true, tablor::ExactValue::Kind::Real, "8.1"},
        ExactCase{"doublePrecisionOfSeventeenDigits", "double precision", "0.1::float8 + 0.2::float8", "0.3", false,
                  tablor::ExactValue::Kind::Decimal, ""},
        ExactCase{"microseconds", "timestamp(6)", "timestamp '2026-05-01 13:00:05.123456'", "2026-05-01 13:00:05", true,
                  tablor::ExactValue::Kind::DateTime, "2026-05-01 13:00:05.123456"},
        ExactCase{"wholeMilliseconds", "timestamp(6)", "timestamp '2026-05-01 13:00:05.120'", "2026-05-01 13:00:05",
                  false, tablor::ExactValue::Kind::DateTime, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OdbcPostgresTest, ExactValuesReadAsTheirNumberOrMoment)
{
    RunNative(QStringLiteral("create table vjexact (d numeric(10,2), r real, t timestamp(6))"));
    RunNative(QStringLiteral("insert into vjexact values (12.50, 8.1, timestamp '2026-05-01 13:00:05.123456')"));
    CADODatabase db;
    ASSERT_EQ(db.Open(Odbc()), 1);
    CADORecordset rs(&db);
    ASSERT_EQ(rs.Open(QStringLiteral("select * from vjexact")), 1);
    EXPECT_EQ(rs.FieldFloat(QStringLiteral("d")), 12.5);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("d")), 12); // halves to even
    EXPECT_EQ(rs.FieldFloat(QStringLiteral("r")), 8.1);
    EXPECT_EQ(rs.FieldODT(QStringLiteral("t")), QDateTime(QDate(2026, 5, 1), QTime(13, 0, 5, 123)));
    // Filters and sorts see the numbers.
    EXPECT_EQ(rs.Filter(QStringLiteral("d > 9")), 1);
    EXPECT_EQ(rs.GetRecordCount(), 1);
}

// Waits until a session of the test database waits on a lock; false when
// none does within a generous while.
bool SomeoneWaitsOnALock(CADODatabase& db)
{
    for (int attempt = 0; attempt < 1200; ++attempt) {
        CADORecordset rs(&db);
        if (rs.Open(QStringLiteral("select count(*) from pg_stat_activity where datname=current_database() and "
                                   "wait_event_type='Lock'"))
            && rs.FieldInt(0) > 0)
            return true;
        QThread::msleep(50);
    }
    return false;
}

// Another thread gives up on a database whose statement waits on a row
// another session holds: the statement ends, and nothing more runs on it.
TEST_F(OdbcPostgresTest, CancelEndsAWaitingStatementAndEveryLaterOne)
{
    RunNative(QStringLiteral("insert into vjdetail (fjh, zt) values ('101', 1)"));
    CADODatabase locker;
    ASSERT_EQ(locker.Open(Native()), 1);
    locker.BeginTrans();
    ASSERT_EQ(tablor::Execute(locker, QStringLiteral("update vjdetail set zt=2 where fjh=?"), {QStringLiteral("101")}),
              1);

    CADODatabase db;
    ASSERT_EQ(db.Open(Odbc()), 1);
    std::optional<CAdoError> failure;
    std::thread waiting([&] {
        try {
            tablor::Execute(db, QStringLiteral("update vjdetail set zt=0 where fjh=?"), {QStringLiteral("101")});
        } catch (const CAdoError& error) {
            failure = error;
        }
    });
    const bool waits = SomeoneWaitsOnALock(m_native);
    db.Cancel();
    waiting.join();
    locker.RollbackTrans();
    locker.Close();
    ASSERT_TRUE(waits);
    ASSERT_TRUE(failure.has_value());

    // Every later statement fails at once, and so does opening it again.
    EXPECT_THROW(tablor::Execute(db, QStringLiteral("select 1")), CAdoError);
    EXPECT_EQ(db.Open(Odbc()), 0);
    EXPECT_EQ(db.LastOpenError(), tablor::CancelledText());
    EXPECT_EQ(NativeColumn(m_native, QStringLiteral("select zt from vjdetail")), QStringList({QStringLiteral("1")}));
}

// Why an opening failed, as a box and the log may show it.
struct OpenFailureCase {
    const char* name;
    const char* message;
    const char* user;
    const char* password;
    bool replaced;
};

void PrintTo(const OpenFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class OpenFailureTextTest : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailureTextTest, HoldsNoPasswordNorMask)
{
    const OpenFailureCase& c = GetParam();
    const QString message = QString::fromUtf8(c.message);
    const QString text = tablor::OpenFailureText(QStringLiteral("ODBC"), message, QStringLiteral("28000"),
                                                 QString::fromUtf8(c.user), QString::fromUtf8(c.password));
    if (c.replaced)
        EXPECT_EQ(text, QStringLiteral("ODBC 28000: the connection failed; the driver's message is not shown because "
                                       "it holds the password."));
    else
        EXPECT_EQ(text, message);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, OpenFailureTextTest,
    ::testing::Values(
        OpenFailureCase{"notInTheMessage", "FATAL: password authentication failed for user \"paytv\"", "paytv",
                        "Wr0ng!pw", false},
        OpenFailureCase{"noPassword", "Login failed for user 'sa'.", "sa", "", false},
        OpenFailureCase{"aWordOfItsOwn", "FATAL: password authentication failed", "suite", "password", true},
        OpenFailureCase{"aLongWordOfItsOwn", "Login failed for user 'longpassword1'.", "x", "longpassword1", true},
        OpenFailureCase{"insideAWord", "Connection refused", "sa", "on", true},
        OpenFailureCase{"inOtherCase", "Login failed for user 'PAYTV'.", "paytv", "PayTv", true},
        OpenFailureCase{"theUserIsThePasswordNotNamed", "Server is unavailable or does not exist", "paytv7", "paytv7",
                        true},
        OpenFailureCase{"theUserIsThePasswordInOtherCase", "Adaptive Server connection failed", "PayTv7", "paytv7",
                        true}),
    [](const auto& info) { return std::string(info.param.name); });

// A server's or driver's message that holds the password anywhere, or
// names a user who is also the password, is replaced whole: a mask over it
// would still tell the password. On both connection kinds to PostgreSQL:
// the suite's own and the ODBC driver's.
struct PasswordCase {
    const char* name;
    const char* user;     // empty: the cluster's own user
    const char* password;
    bool replaced;        // the whole message replaced
};

void PrintTo(const std::tuple<PasswordCase, bool>& c, std::ostream* out)
{
    *out << std::get<0>(c).name << (std::get<1>(c) ? "_odbc" : "_native");
}

class PasswordInMessageTest : public OdbcPostgresTest,
                              public ::testing::WithParamInterface<std::tuple<PasswordCase, bool>> {};

TEST_P(PasswordInMessageTest, IsNeverShownNorMasked)
{
    const auto& [c, odbc] = GetParam();
    const auto cluster = tablor::ConnectionString::Parse(m_server);
    const QString user = *c.user ? QString::fromUtf8(c.user) : cluster->Value(QStringLiteral("User ID"));
    const QString password = QString::fromUtf8(c.password);
    const QString server = cluster->Value(QStringLiteral("Data Source"));
    platform::MessageBoxScript boxes;
    CADODatabase db;
    ASSERT_EQ(db.Open(odbc ? tablor::ConnectionString::Build(QStringLiteral("ODBC"), server, m_catalogue, user,
                                                             password, QStringLiteral("PostgreSQL Unicode"))
                           : tablor::ConnectionString::Build(QStringLiteral("PostgreSQL"), server, m_catalogue, user,
                                                             password)),
              0);
    const QString error = db.LastOpenError();
    if (c.replaced) {
        const QRegularExpression plain(
            (odbc ? QStringLiteral("^ODBC [0-9A-Z]{5}") : QStringLiteral("^PostgreSQL 08001"))
            + QStringLiteral(": the connection failed; the driver's message is not shown because it holds the "
                             "password\\.$"));
        EXPECT_TRUE(plain.match(error).hasMatch()) << error.toStdString();
    } else {
        EXPECT_TRUE(error.contains(QStringLiteral("password authentication failed"))) << error.toStdString();
        EXPECT_FALSE(error.contains(password, Qt::CaseInsensitive)) << error.toStdString();
    }
    EXPECT_FALSE(error.contains(QStringLiteral("***"))) << error.toStdString();
    EXPECT_TRUE(boxes.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, PasswordInMessageTest,
    ::testing::Combine(
        ::testing::Values(PasswordCase{"shortPassword", "", "e", true},
                          // "FATAL: password authentication failed ...": the password is a word of it.
                          PasswordCase{"aWordOfTheMessage", "", "password", true},
                          PasswordCase{"aWordInOtherCase", "", "AUTHENTICATION", true},
                          PasswordCase{"insideAWord", "xlongpassword1x", "longpassword1", true},
                          PasswordCase{"insideAWordInOtherCase", "xLongPassword1x", "longpassword1", true},
                          // 'for user "longpassword1"': the user is the password.
                          PasswordCase{"theUserIsThePassword", "longpassword1", "longpassword1", true},
                          PasswordCase{"notInTheMessage", "", "Wr0ngPassw0rdMark", false}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_odbc" : "_native");
    });

// A password holding braces, ';' and '=' reaches the PostgreSQL driver as
// it is: the server accepts the login. A user or catalogue that driver
// would read with its braces is refused, not sent altered.
TEST_F(OdbcPostgresTest, EveryValueReachesTheDriverUnchanged)
{
    const QString user = QStringLiteral("odbc_u_%1").arg(QCoreApplication::applicationPid());
    const QString password = QStringLiteral("p}w;d={x=1}}");
    const auto settings = tablor::ConnectionString::Parse(m_server);
    const QString server = settings->Value(QStringLiteral("Data Source"));
    // Test constants, not outside values: the role's DDL takes no parameters.
    RunNative(QStringLiteral("create role %1 login password 'p}w;d={x=1}}'").arg(user));

    platform::MessageBoxScript boxes;
    const auto open = [&](const QString& catalogue, const QString& login, const QString& secret, CADODatabase& db) {
        return db.Open(tablor::ConnectionString::Build(QStringLiteral("ODBC"), server, catalogue, login, secret,
                                                       QStringLiteral("PostgreSQL Unicode")));
    };
    {
        CADODatabase db;
        ASSERT_EQ(open(m_catalogue, user, password, db), 1) << db.LastOpenError().toStdString();
        CADORecordset rs(&db);
        ASSERT_EQ(rs.Open(QStringLiteral("select current_user, current_database()")), 1);
        EXPECT_EQ(rs.FieldString(0), user);
        EXPECT_EQ(rs.FieldString(1), m_catalogue);
    }
    {
        CADODatabase refused;
        EXPECT_EQ(open(m_catalogue, user, password + QLatin1Char('}'), refused), 0);
        EXPECT_FALSE(refused.LastOpenError().contains(password));
    }
    for (const auto& [catalogue, login, attribute] :
         {std::tuple{m_catalogue + QStringLiteral(";x=1"), user, "DATABASE"},
          std::tuple{m_catalogue, QStringLiteral("{") + user + QStringLiteral("}"), "UID"}}) {
        CADODatabase refused;
        EXPECT_EQ(open(catalogue, login, password, refused), 0);
        EXPECT_TRUE(refused.LastOpenError().contains(QLatin1String(attribute))) << refused.LastOpenError().toStdString();
        EXPECT_FALSE(refused.LastOpenError().contains(password));
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    RunNative(QStringLiteral("drop role %1").arg(user));
}

// ---- A server that accepts and never answers -------------------------------------

// A listening socket on 127.0.0.1 whose connections the kernel completes
// and nobody ever reads from or answers.
class SilentServer {
public:
    SilentServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(m_socket, 8) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

bool HasFreeTdsDriver()
{
    QFile drivers(QStringLiteral("/etc/odbcinst.ini"));
    return drivers.open(QIODevice::ReadOnly) && drivers.readAll().contains("[FreeTDS]");
}

TEST(OdbcSilentServerTest, FreeTdsOpeningGivesUpAtItsLoginTimeout)
{
    if (!HasFreeTdsDriver())
        GTEST_SKIP() << "the FreeTDS driver is not installed";
    SilentServer server;
    ASSERT_GT(server.Port(), 0);
    platform::MessageBoxScript boxes;
    CADODatabase db;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(db.Open(tablor::ConnectionString::Build(QStringLiteral("SQLOLEDB"),
                                                      QStringLiteral("127.0.0.1,%1").arg(server.Port()),
                                                      QStringLiteral("vod"), QStringLiteral("sa"),
                                                      QStringLiteral("secret"))
                      + QStringLiteral(";Connect Timeout=2")),
              0);
    // It returns: the bound is generous, only a wait without limit fails it.
    EXPECT_LT(clock.elapsed(), 120 * 1000);
    EXPECT_FALSE(db.LastOpenError().contains(QStringLiteral("secret")));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The socket of this process connected to 127.0.0.1:`port`; -1 when none.
int SocketToPort(int port)
{
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET
            && ntohs(peer.sin_port) == port)
            return fd;
    }
    return -1;
}

int SocketOption(int fd, int level, int option)
{
    int value = -1;
    socklen_t length = sizeof value;
    return getsockopt(fd, level, option, &value, &length) == 0 ? value : -1;
}

// The driver's socket to an outside server gives up on a server gone away
// as the suite's own connections do: keep-alive probes, and a bound on
// data left unacknowledged. FreeTDS against a server that takes its login,
// the PostgreSQL driver through a relay to the test cluster.
class OdbcSocketTest : public ::testing::TestWithParam<bool> {};

TEST_P(OdbcSocketTest, IsBoundedAsTheSuitesOwnConnections)
{
    const bool freeTds = GetParam();
    std::unique_ptr<testsupport::LoopbackServer> server;
    QString connection;
    if (freeTds) {
        if (!HasFreeTdsDriver())
            GTEST_SKIP() << "the FreeTDS driver is not installed";
        server = std::make_unique<testsupport::SilentTdsServer>(QStringLiteral("vjdetail"));
        ASSERT_TRUE(server->Listen());
        connection = tablor::ConnectionString::Build(QStringLiteral("SQLOLEDB"),
                                                     QStringLiteral("127.0.0.1,%1").arg(server->Port()),
                                                     QStringLiteral("vod"), QStringLiteral("sa"),
                                                     QStringLiteral("secret"));
    } else {
        const auto cluster = tablor::ConnectionString::Parse(testsupport::PostgresServer());
        if (!cluster || cluster->values.isEmpty())
            GTEST_SKIP() << "no PostgreSQL test cluster";
        if (!HasPostgresOdbcDriver())
            GTEST_SKIP() << "the odbc-postgresql driver is not installed";
        const int port = cluster->Value(QStringLiteral("Data Source")).section(QLatin1Char(':'), 1).toInt();
        server = std::make_unique<testsupport::SilentAfterRelay>(port, QByteArray("never sent"), 0);
        ASSERT_TRUE(server->Listen());
        connection = tablor::ConnectionString::Build(
            QStringLiteral("ODBC"), QStringLiteral("127.0.0.1:%1").arg(server->Port()), QStringLiteral("postgres"),
            cluster->Value(QStringLiteral("User ID")), cluster->Value(QStringLiteral("Password")),
            QStringLiteral("PostgreSQL Unicode"));
    }
    CADODatabase db;
    ASSERT_EQ(db.Open(connection + QStringLiteral(";Connect Timeout=5")), 1) << db.LastOpenError().toStdString();
    const int fd = SocketToPort(server->Port());
    ASSERT_GE(fd, 0) << "the driver's socket is not found";
    EXPECT_EQ(SocketOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 60);
    EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 10);
    EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 6);
    EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), 120000);
}

INSTANTIATE_TEST_SUITE_P(Drivers, OdbcSocketTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "freeTds" : "postgres"); });

} // namespace

namespace {

// An opening given up on before it starts fails at once, on any engine.
TEST(CancelTest, ADatabaseGivenUpOnNeitherOpensNorRuns)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString connection = tablor::ConnectionString::Build(QString(), folder.path(), QStringLiteral("cancelled"),
                                                               QString(), QString());
    QString error;
    ASSERT_TRUE(tablor::CreateDatabase(connection, error)) << error.toStdString();

    CADODatabase open;
    ASSERT_EQ(open.Open(connection), 1);
    open.Cancel();
    EXPECT_THROW(tablor::Execute(open, QStringLiteral("create table t (a integer)")), CAdoError);

    CADODatabase later;
    later.Cancel();
    EXPECT_EQ(later.Open(connection), 0);
    EXPECT_EQ(later.LastOpenError(), tablor::CancelledText());
}

// The Driver entry of `section` in an odbcinst.ini text; empty when none.
QString DriverEntry(const QString& ini, const QString& section)
{
    bool inSection = false;
    for (const QString& raw : ini.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inSection = line.compare(QLatin1Char('[') + section + QLatin1Char(']'), Qt::CaseInsensitive) == 0;
        else if (inSection && line.startsWith(QLatin1String("Driver"), Qt::CaseInsensitive)
                 && line.section(QLatin1Char('='), 0, 0).trimmed().compare(QLatin1String("Driver"),
                                                                          Qt::CaseInsensitive)
                        == 0)
            return line.section(QLatin1Char('='), 1).trimmed();
    }
    return QString();
}

// Registers FreeTDS as "SQL Server", and the PostgreSQL driver as "FreeTDS"
// and (by its path) as "Vendor ODBC 17"; FreeTDS as a renamed copy
// ("Copied") and as a link under the PostgreSQL driver's file name
// ("Linked"), and the PostgreSQL driver as a copy under FreeTDS's file name
// ("Disguised"), in an odbcinst.ini of its own, then checks how values are
// written for each; the number of checks that failed.
int CheckDriversKnownByTheirLibrary(const QString& freeTds, const QString& postgres)
{
    const QString drivers = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/");
    QTemporaryDir folder;
    const QString copied = folder.filePath(QStringLiteral("libvendorodbc.so"));
    const QString linked = folder.filePath(QStringLiteral("links/") + postgres);
    const QString disguised = folder.filePath(freeTds);
    if (!QFile::copy(drivers + freeTds, copied) || !QDir(folder.path()).mkdir(QStringLiteral("links"))
        || !QFile::link(drivers + freeTds, linked) || !QFile::copy(drivers + postgres, disguised))
        return 1;
    QFile ini(folder.filePath(QStringLiteral("drivers.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write(QStringLiteral("[SQL Server]\nDriver=%1\n\n[FreeTDS]\nDriver=%2\n\n[Vendor ODBC 17]\nDriver=%3\n\n"
                             "[Copied]\nDriver=%4\n\n[Linked]\nDriver=%5\n\n[Disguised]\nDriver=%6\n\n"
                             "[Relative]\nDriver=./%1\n")
                  .arg(freeTds, postgres, drivers + postgres, copied, linked, disguised)
                  .toUtf8());
    ini.close();
    QFile sources(folder.filePath(QStringLiteral("odbc.ini")));
    if (!sources.open(QIODevice::WriteOnly))
        return 1;
    sources.write(QStringLiteral("[ByPath]\nDriver=%1\n\n[ByName]\nDriver=FreeTDS\n").arg(copied).toUtf8());
    sources.close();
    qputenv("ODBCSYSINI", folder.path().toUtf8());
    qputenv("ODBCINSTINI", "drivers.ini");

    int failed = 0;
    const auto check = [&](bool ok, const QString& what) {
        if (!ok) {
            ++failed;
            fprintf(stderr, "failed: %s\n", qPrintable(what));
        }
    };
    QString refusal;
    const auto text = [&](const char* driver, const char* server, const char* password) {
        return tablor::ConnectionString::Parse(
                   tablor::ConnectionString::Build(QStringLiteral("ODBC"), QString::fromUtf8(server),
                                                   QStringLiteral("vod"), QStringLiteral("sa"),
                                                   QString::fromUtf8(password), QString::fromUtf8(driver)))
            ->OdbcConnectionText(&refusal);
    };
    check(tablor::OdbcDriverLibrary(QStringLiteral("SQL Server")) == freeTds,
          tablor::OdbcDriverLibrary(QStringLiteral("SQL Server")));
    const QString tds = text("SQL Server", "vodhost,1433", "a;b=c{d");
    check(tds == QStringLiteral("DRIVER=SQL Server;SERVER=vodhost;PORT=1433;DATABASE=vod;UID=sa;PWD={a;b=c{d}"
                                ";TDS_Version=7.4;ClientCharset=UTF-8"),
          tds);
    // FreeTDS's reading of braces: a '}' cannot be given to it.
    check(text("SQL Server", "h};PORT=1", "p4ss").isEmpty() && refusal.contains(QStringLiteral("SERVER")), refusal);
    check(text("SQL Server", "h,1433", "se}cret").isEmpty() && refusal.contains(QStringLiteral("PWD")), refusal);
    // The name "FreeTDS" does not make the PostgreSQL driver FreeTDS.
    const QString named = text("FreeTDS", "127.0.0.1:5432", "a;b}c=d");
    check(named == QStringLiteral("DRIVER=FreeTDS;SERVER=127.0.0.1;PORT=5432;DATABASE=vod;UID=sa;PWD={a;b}}c=d}" PQOPT),
          named);
    // FreeTDS is what its library is, whatever the file or the link is called.
    for (const char* name : {"Copied", "Linked"}) {
        const QString version = text(name, "vodhost,1433", "p4ss");
        check(version.endsWith(QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8")), version);
        check(text(name, "h};PORT=1", "p4ss").isEmpty() && refusal.contains(QStringLiteral("SERVER")),
              QString::fromUtf8(name) + QStringLiteral(": ") + refusal);
    }
    const QString disguise = text("Disguised", "127.0.0.1:5432", "a;b}c=d");
    check(disguise == QStringLiteral("DRIVER=Disguised;SERVER=127.0.0.1;PORT=5432;DATABASE=vod;UID=sa;"
                                     "PWD={a;b}}c=d}" PQOPT),
          disguise);
    check(text("Vendor ODBC 17", "h};PORT=1", "p4ss").isEmpty() && refusal.contains(QStringLiteral("SERVER")),
          QStringLiteral("the PostgreSQL driver by its path: ") + refusal);
    // A driver registered under a relative path, or a data source whose
    // driver is a path, would be loaded from wherever that leads.
    check(text("Relative", "vodhost,1433", "p4ss").isEmpty() && refusal.contains(QStringLiteral("相对路径")),
          QStringLiteral("registered under a relative path: ") + refusal);
    const auto source = [&](const char* dsn) {
        return tablor::ConnectionString::Parse(QStringLiteral("Provider=ODBC;DSN=%1;Data Source=vodhost,1433;"
                                                              "Initial Catalog=vod;User ID=sa;Password=p4ss")
                                                   .arg(QString::fromUtf8(dsn)))
            ->OdbcConnectionText(&refusal);
    };
    check(source("ByPath").isEmpty() && refusal.contains(QStringLiteral("文件路径")),
          QStringLiteral("a data source whose driver is a path: ") + refusal);
    check(source("ByName").startsWith(QStringLiteral("DSN=ByName;")), QStringLiteral("a data source by name: ") + refusal);

    // FreeTDS under another driver's file name opens with its fixed
    // protocol version, so a server that never answers lets it go at its
    // login timeout. Without it the opening would wait for good: the alarm
    // ends this process then, and the test fails with what was found so far.
    ::alarm(600);
    SilentServer server;
    CADODatabase db;
    check(db.Open(tablor::ConnectionString::Build(QStringLiteral("ODBC"),
                                                  QStringLiteral("127.0.0.1,%1").arg(server.Port()),
                                                  QStringLiteral("vod"), QStringLiteral("sa"), QStringLiteral("secret"),
                                                  QStringLiteral("Linked"))
                  + QStringLiteral(";Connect Timeout=2"))
              == 0,
          QStringLiteral("opening"));
    check(!db.LastOpenError().contains(QStringLiteral("secret")), db.LastOpenError());
    return failed;
}

// unixODBC reads where its settings are once per process, so the test runs
// the checks in a process of its own: the test program again, for this
// test alone (a "death test" expected to end with 0).
TEST(OdbcDriverByLibraryTest, FreeTdsUnderAnotherNameIsStillFreeTds)
{
    QFile system(QStringLiteral("/etc/odbcinst.ini"));
    ASSERT_TRUE(system.open(QIODevice::ReadOnly));
    const QString drivers = QString::fromUtf8(system.readAll());
    const QString freeTds = DriverEntry(drivers, QStringLiteral("FreeTDS"));
    const QString postgres = DriverEntry(drivers, QStringLiteral("PostgreSQL Unicode"));
    if (freeTds.isEmpty() || postgres.isEmpty())
        GTEST_SKIP() << "the FreeTDS and odbc-postgresql drivers are not both installed";

    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CheckDriversKnownByTheirLibrary(freeTds, postgres)), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
