// A PostgreSQL DATASERVER that names a folder is the folder of a local
// server's socket (libpq's host): whoever can put a socket there is sent
// the password. The folder passes the program-file rule, as a file a
// setting names does, and a socket is never used under an SSLMODE that
// asks for TLS, which a socket does not carry: each refusal is told in
// Chinese, naming the folder, before anything reaches what listens there.
// A folder that passes is the one reached, also by a new session after it
// was swapped.

#include <DatabaseTest.h>
#include <OtherUser.h>
#include <ServerRefusalCases.h>
#include <TestSupport.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/AdoError.h>
#include <Tablor/ConnectionString.h>

#include <platform/MessageBox.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <ostream>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kPort = 5999;
const char* const kPassword = "desk-password-7";

// A fake database server on the socket `<folder>/.s.PGSQL.<port>` (an
// abstract one for a folder starting with '@'), as another account would
// put one: it asks each connection for the password in clear text, keeps
// all it receives, and closes the connection.
class FakeSocketServer {
public:
    explicit FakeSocketServer(const QString& folder, const QString& port = QString::number(kPort))
    {
        const QByteArray path = QFile::encodeName(folder) + "/.s.PGSQL." + port.toLatin1();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::min(size_t(path.size()), sizeof address.sun_path - 1));
        if (path.startsWith('@'))
            address.sun_path[0] = '\0';
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(path.size()));
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(m_listener, 4) != 0) {
            ADD_FAILURE() << "no fake server at " << path.constData() << ": " << std::strerror(errno);
            return;
        }
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeSocketServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    FakeSocketServer(const FakeSocketServer&) = delete;
    FakeSocketServer& operator=(const FakeSocketServer&) = delete;

    int Connections() const
    {
        std::lock_guard lock(m_mutex);
        return m_connections;
    }
    QByteArray Received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    // `size` bytes from `client` within a few seconds; false when they did not come.
    static bool ReadAll(int client, char* into, size_t size)
    {
        while (size > 0) {
            pollfd ready{client, POLLIN, 0};
            if (::poll(&ready, 1, 5000) <= 0)
                return false;
            const ssize_t got = ::read(client, into, size);
            if (got <= 0)
                return false;
            into += got;
            size -= size_t(got);
        }
        return true;
    }
    static quint32 BigEndian(const char* bytes)
    {
        return quint32(quint8(bytes[0])) << 24 | quint32(quint8(bytes[1])) << 16 | quint32(quint8(bytes[2])) << 8
            | quint32(quint8(bytes[3]));
    }
    // A message of `headerSize` bytes, its length in the last four.
    QByteArray ReadMessage(int client, size_t headerSize)
    {
        QByteArray header(qsizetype(headerSize), '\0');
        if (!ReadAll(client, header.data(), headerSize))
            return {};
        const quint32 length = BigEndian(header.constData() + headerSize - 4);
        if (length < 4 || length > 10000)
            return header;
        QByteArray body(qsizetype(length - 4), '\0');
        if (!ReadAll(client, body.data(), size_t(body.size())))
            return header;
        return header + body;
    }
    void Keep(const QByteArray& bytes)
    {
        std::lock_guard lock(m_mutex);
        m_received += bytes;
    }
    void Serve()
    {
        while (!m_stop) {
            pollfd ready{m_listener, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            {
                std::lock_guard lock(m_mutex);
                ++m_connections;
            }
            QByteArray start = ReadMessage(client, 4);
            Keep(start);
            // A TLS request is declined, as a server without TLS does.
            constexpr quint32 kSslRequest = 80877103;
            if (start.size() == 8 && BigEndian(start.constData() + 4) == kSslRequest) {
                (void)!::write(client, "N", 1);
                Keep(ReadMessage(client, 4));
            }
            const char cleartext[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
            (void)!::write(client, cleartext, sizeof cleartext);
            Keep(ReadMessage(client, 5));
            ::close(client);
        }
    }

    int m_listener = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    int m_connections = 0;
    QByteArray m_received;
};

// A desk's connection string to the socket `host` (DATASERVER as written,
// with the port unless `portless`).
QString SocketConnection(const QString& host, const QString& sslMode = QString(), bool portless = false)
{
    QString text = QStringLiteral("Provider=PostgreSQL;Data Source=%1%2;User ID=venue;Password=%3;"
                                  "Initial Catalog=venue;Connect Timeout=5")
                       .arg(host, portless ? QString() : QStringLiteral(":%1").arg(kPort),
                            QLatin1String(kPassword));
    if (!sslMode.isEmpty())
        text += QStringLiteral(";SSL Mode=") + sslMode;
    return text;
}

bool SetMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The folders of a case: `way` holds `folder`, the socket's, both the test
// account's own and no one else's to write.
class SocketFolders {
public:
    SocketFolders()
        : m_way(QDir(m_top.path()).filePath(QStringLiteral("way")))
        , m_folder(QDir(m_way).filePath(QStringLiteral("socket")))
    {
        EXPECT_TRUE(QDir().mkpath(m_folder));
        EXPECT_TRUE(SetMode(m_top.path(), 0700) && SetMode(m_way, 0700) && SetMode(m_folder, 0700));
    }
    const QString& Way() const { return m_way; }
    const QString& Folder() const { return m_folder; }

private:
    QTemporaryDir m_top;
    QString m_way;
    QString m_folder;
};

// ---- A folder another account could use -------------------------------------------------

struct FolderCase {
    const char* name;
    bool needsAnotherAccount; // a plant of another account's (root only)
    // Makes the folders what the case meets; returns DATASERVER's host.
    QString (*plant)(const SocketFolders& folders);
    tablor::SocketRefusal refusal;
    // The entry the refusal names: the socket's folder, or its way.
    enum Entry { None, Folder, Way, Link } entry;
    bool portless = false; // DATASERVER names no port
};

void PrintTo(const FolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class SocketFolderRefusalTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(SocketFolderRefusalTest, IsToldInChineseAndWhatListensThereGetsNothing)
{
    const FolderCase& c = GetParam();
    if (c.needsAnotherAccount && !testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    SocketFolders folders;
    const FakeSocketServer fake(folders.Folder());
    const QString host = c.plant(folders);
    platform::MessageBoxScript boxes;
    CADODatabase db;
    EXPECT_EQ(db.Open(SocketConnection(host, QString(), c.portless)), 0);
    const QString link = QDir(folders.Way()).filePath(QStringLiteral("link"));
    const QString entry = c.entry == FolderCase::Folder ? folders.Folder()
        : c.entry == FolderCase::Way                    ? folders.Way()
        : c.entry == FolderCase::Link                   ? link
                                                        : QString();
    // The socket as DATASERVER names it (the first of a list that is one).
    const QString socket = host.section(QLatin1Char(','), -1);
    const QString told = tablor::RefusedSocketText(c.refusal, socket, entry);
    EXPECT_EQ(db.LastOpenFailureText(), told);
    EXPECT_EQ(db.LastOpenFailureTextAlone(), told);
    EXPECT_EQ(db.LastOpenRefusal(), tablor::OpenRefusal::None);
    EXPECT_TRUE(told.contains(QStringLiteral("DATASERVER（服务器）")));
    EXPECT_TRUE(told.contains(socket));
    EXPECT_TRUE(testsupport::InChineseAlone(told)) << told.toStdString();
    EXPECT_EQ(fake.Connections(), 0);
    EXPECT_TRUE(fake.Received().isEmpty());
    EXPECT_TRUE(boxes.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SocketFolderRefusalTest,
    ::testing::Values(
        FolderCase{"anotherAccountsFolder", true,
                   [](const SocketFolders& f) {
                       EXPECT_TRUE(testsupport::GiveToAnotherUser(f.Folder()));
                       return f.Folder();
                   },
                   tablor::SocketRefusal::AnotherAccount, FolderCase::Folder},
        FolderCase{"anotherAccountsFolderOnTheWay", true,
                   [](const SocketFolders& f) {
                       EXPECT_TRUE(testsupport::GiveToAnotherUser(f.Way()));
                       return f.Folder();
                   },
                   tablor::SocketRefusal::AnotherAccount, FolderCase::Way},
        FolderCase{"anotherAccountsLink", true,
                   [](const SocketFolders& f) {
                       const QString link = QDir(f.Way()).filePath(QStringLiteral("link"));
                       EXPECT_TRUE(QFile::link(f.Folder(), link));
                       EXPECT_TRUE(testsupport::GiveToAnotherUser(link));
                       return link;
                   },
                   tablor::SocketRefusal::Link, FolderCase::Link},
        FolderCase{"othersMayWrite", false,
                   [](const SocketFolders& f) {
                       EXPECT_TRUE(SetMode(f.Folder(), 01777));
                       return f.Folder();
                   },
                   tablor::SocketRefusal::OthersWrite, FolderCase::None},
        FolderCase{"othersMayRename", false,
                   [](const SocketFolders& f) {
                       EXPECT_TRUE(SetMode(f.Folder(), 0777));
                       return f.Folder();
                   },
                   tablor::SocketRefusal::OthersRename, FolderCase::Folder},
        FolderCase{"othersMayRenameOnTheWay", false,
                   [](const SocketFolders& f) {
                       EXPECT_TRUE(SetMode(f.Way(), 0777));
                       return f.Folder();
                   },
                   tablor::SocketRefusal::OthersRename, FolderCase::Way},
        // In a list of hosts, each socket is judged.
        FolderCase{"inAListOfHosts", false,
                   [](const SocketFolders& f) {
                       EXPECT_TRUE(SetMode(f.Folder(), 01777));
                       return QStringLiteral("127.0.0.1,") + f.Folder();
                   },
                   tablor::SocketRefusal::OthersWrite, FolderCase::None},
        // A ',' before a folder parts the list: it is no port.
        FolderCase{"inAListOfHostsWithoutAPort", false,
                   [](const SocketFolders& f) {
                       EXPECT_TRUE(SetMode(f.Folder(), 01777));
                       return QStringLiteral("127.0.0.1,") + f.Folder();
                   },
                   tablor::SocketRefusal::OthersWrite, FolderCase::None, true},
        FolderCase{"missing", false,
                   [](const SocketFolders& f) { return f.Folder() + QStringLiteral("-missing"); },
                   tablor::SocketRefusal::Missing, FolderCase::None}),
    [](const auto& info) { return std::string(info.param.name); });

// An abstract socket's name is anyone's to take: never used.
TEST(SocketFolderTest, AnAbstractSocketIsNeverUsed)
{
    const QString host = QStringLiteral("@venue-db-%1").arg(::getpid());
    const FakeSocketServer fake(host);
    CADODatabase db;
    EXPECT_EQ(db.Open(SocketConnection(host)), 0);
    const QString told = tablor::RefusedSocketText(tablor::SocketRefusal::Abstract, host);
    EXPECT_EQ(db.LastOpenFailureTextAlone(), told);
    EXPECT_TRUE(testsupport::InChineseAlone(told)) << told.toStdString();
    EXPECT_EQ(fake.Connections(), 0);
}

// ---- TLS --------------------------------------------------------------------------------

struct TlsCase {
    const char* name;
    const char* sslMode;
    bool refused;
    const char* environment = nullptr; // PGSSLMODE while the case runs
};

// Sets the environment variable `name` to `value` (unset for null) while
// it lives, and puts it back after.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const char* value)
        : m_name(name)
        , m_set(qEnvironmentVariableIsSet(name))
        , m_before(qgetenv(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvironmentValue()
    {
        if (m_set)
            qputenv(m_name, m_before);
        else
            qunsetenv(m_name);
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* m_name;
    bool m_set;
    QByteArray m_before;
};

void PrintTo(const TlsCase& c, std::ostream* out)
{
    *out << c.name;
}

class SocketTlsTest : public ::testing::TestWithParam<TlsCase> {};

// A sound folder is used where no TLS is asked for: what listens there is
// the server, and gets the password it asks for. Under a mode that asks
// for TLS the socket is refused before anything is sent, never used
// without it, also where the settings leave the mode to libpq's
// environment.
TEST_P(SocketTlsTest, ASocketIsNeverUsedWhereTlsIsAskedFor)
{
    const TlsCase& c = GetParam();
    const EnvironmentValue environment("PGSSLMODE", c.environment);
    SocketFolders folders;
    const FakeSocketServer fake(folders.Folder());
    CADODatabase db;
    EXPECT_EQ(db.Open(SocketConnection(folders.Folder(), QString::fromLatin1(c.sslMode))), 0);
    if (!c.refused) {
        EXPECT_EQ(fake.Connections(), 1);
        EXPECT_TRUE(fake.Received().contains(QByteArray("user") + '\0' + "venue"));
        EXPECT_TRUE(fake.Received().contains(kPassword));
        return;
    }
    const QString told = tablor::RefusedSocketText(tablor::SocketRefusal::Tls, folders.Folder(), QString(),
                                                   QString::fromLatin1(*c.sslMode ? c.sslMode : c.environment));
    EXPECT_EQ(db.LastOpenFailureText(), told);
    EXPECT_EQ(db.LastOpenFailureTextAlone(), told);
    EXPECT_TRUE(told.contains(QStringLiteral("不能用加密")));
    EXPECT_TRUE(told.contains(QStringLiteral("SSLMODE（加密）")));
    EXPECT_TRUE(told.contains(QStringLiteral("DATASERVER（服务器）")));
    EXPECT_EQ(fake.Connections(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, SocketTlsTest,
                         ::testing::Values(TlsCase{"noMode", "", false}, TlsCase{"disable", "disable", false},
                                           TlsCase{"prefer", "prefer", false}, TlsCase{"require", "require", true},
                                           TlsCase{"verifyCa", "verify-ca", true},
                                           TlsCase{"verifyFull", "verify-full", true},
                                           TlsCase{"requireByTheEnvironment", "", true, "require"},
                                           TlsCase{"settingsOverTheEnvironment", "disable", false, "require"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The test cluster through a sound folder --------------------------------------------

// The test cluster's socket folder (tools/pg-test-cluster.sh writes it
// beside the connection settings); empty when there is none.
QString ClusterSocketFolder()
{
    QByteArray file = qgetenv("SUITE_TEST_PG_FILE");
    if (file.isEmpty())
        file = testsupport::PostgresSettingsFile().toLocal8Bit();
    QFile datadir(QFileInfo(QString::fromLocal8Bit(file)).dir().filePath(QStringLiteral("datadir")));
    if (!datadir.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(datadir.readAll()).trimmed();
}

// The desk reaches the server through a folder of its own account's (the
// cluster's socket linked there), over the socket; a new session after
// the server ended the first goes to the folder that was checked, though
// another has taken its name since, with something else listening there.
TEST(SocketFolderServerTest, ASoundFolderReachesTheServerAndANewSessionTheSameFolder)
{
    const QString server = testsupport::PostgresServer();
    const QString clusterFolder = ClusterSocketFolder();
    if (server.isEmpty() || clusterFolder.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    const auto cluster = tablor::ConnectionString::Parse(server);
    ASSERT_TRUE(cluster);
    const QString port = cluster->Value(QStringLiteral("Data Source")).section(QLatin1Char(':'), -1);
    const QString socketName = QStringLiteral(".s.PGSQL.") + port;
    SocketFolders folders;
    ASSERT_TRUE(QFile::link(QDir(clusterFolder).filePath(socketName), QDir(folders.Folder()).filePath(socketName)));
    QString connection = server + QStringLiteral(";Initial Catalog=postgres");
    connection.replace(QStringLiteral("Data Source=") + cluster->Value(QStringLiteral("Data Source")),
                       QStringLiteral("Data Source=") + folders.Folder() + QLatin1Char(':') + port);

    CADODatabase db;
    ASSERT_EQ(db.Open(connection), 1) << db.LastOpenFailureText().toStdString();
    EXPECT_EQ(testsupport::ReadText(&db, QStringLiteral("select case when inet_client_addr() is null then 'socket' "
                                                         "else 'tcp' end")),
              QStringLiteral("socket"));

    // Another folder at the checked one's name, with another listener.
    const QString moved = folders.Folder() + QStringLiteral("-checked");
    ASSERT_TRUE(QDir().rename(folders.Folder(), moved));
    ASSERT_TRUE(QDir().mkdir(folders.Folder()));
    ASSERT_TRUE(SetMode(folders.Folder(), 0700));
    const FakeSocketServer fake(folders.Folder(), port);

    ASSERT_TRUE(testsupport::EndServerSession(db, server + QStringLiteral(";Initial Catalog=postgres")));
    EXPECT_EQ(testsupport::ReadCount(&db, QStringLiteral("select 1")), 1);
    EXPECT_EQ(fake.Connections(), 0);
}

} // namespace
