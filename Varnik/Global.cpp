#include <Varnik/Global.h>
#include <Varnik/DatabaseIdentity.h>
#include <Varnik/LoginName.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/DatabaseSettings.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/Gbk.h>
#include <platform/Reporting.h>
#include <platform/PasswordHash.h>
#include <platform/ProgramFiles.h>

#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <optional>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <locale.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const QString kErrorCaption = QStringLiteral("错误");

// An account's login name.
const QString kUserNameSelect = QStringLiteral("select strdlzh from tbl_system_zhm where nzhindex=?");

// The sections of global.dll that hold the suite's two databases.
const char* const kDatabaseSections[] = {"jdgl", "hygl"};

// How a section's settings are mended.
QString SaveInSchemoreText()
{
    return QStringLiteral("请运行数据库更新程序 Schemore（命令 schemore，或菜单中的“数据库更新”），填写后按“保存信息”。");
}

// Moves `accounts` (in key order) to the account of `loginName`: one written
// exactly as typed, else the first that matches as the database always
// compared names (case and trailing blanks), else the first whose
// normalised login matches. Accounts stored before logins were normalised
// thus keep finding themselves. False when none matches.
bool FindAccount(CADORecordset& accounts, const QString& loginName)
{
    const QString legacy = varnik::LegacyLoginKey(loginName);
    const QString key = varnik::LoginKey(loginName);
    long legacyRow = -1;
    long keyRow = -1;
    for (long row = 0; !accounts.IsEOF(); accounts.MoveNext(), ++row) {
        const QString stored = accounts.FieldString(QStringLiteral("strdlzh"));
        if (stored == loginName)
            return true;
        if (legacyRow < 0 && varnik::LegacyLoginKey(stored) == legacy)
            legacyRow = row;
        if (keyRow < 0 && !key.isEmpty() && varnik::LoginKey(stored) == key)
            keyRow = row;
    }
    const long found = legacyRow >= 0 ? legacyRow : keyRow;
    if (found < 0)
        return false;
    accounts.Move(found, posFirst);
    return true;
}

// The password as the account table keeps it: trailing white space is not
// part of it (the column never kept it).
QString WithoutTrailingSpace(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Initials of the GB2312 level-1 characters, in the order they are tested.
struct InitialRange {
    unsigned short from;
    unsigned short to;
    char initial;
};

constexpr InitialRange kInitialRanges[] = {
    {0xB0A1, 0xB0C4, 'a'}, {0xB0C5, 0xB2C0, 'b'}, {0xB2C1, 0xB4ED, 'c'}, {0xB4EE, 0xB6E9, 'd'},
    {0xB6EA, 0xB7A1, 'e'}, {0xB7A2, 0xB8C0, 'f'}, {0xB8C1, 0xB9FD, 'g'}, {0xB9FE, 0xBBF6, 'h'},
    {0xBBF7, 0xBFA5, 'j'}, {0xBFA6, 0xC0AB, 'k'}, {0xC0AC, 0xC2E7, 'l'}, {0xC2E8, 0xC4C2, 'm'},
    {0xC4C3, 0xC5B5, 'n'}, {0xC5B6, 0xC5BD, 'o'}, {0xC5BE, 0xC6D9, 'p'}, {0xC6DA, 0xC8BA, 'q'},
    {0xC8BB, 0xC8F5, 'r'}, {0xC8F6, 0xCBF0, 's'}, {0xCBFA, 0xCDD9, 't'}, {0xCDDA, 0xCEF3, 'w'},
    {0xCEF4, 0xD188, 'x'}, {0xD1B9, 0xD4D0, 'y'}, {0xD4D1, 0xD7F9, 'z'},
};

// The "C" locale, so a decimal point is '.' whatever the user's locale says.
locale_t ClassicLocale()
{
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

// How long a context keeps a read connection no read has used
// (testing::ReadConnectionIdleTime).
std::atomic<qint64> g_readIdleMilliseconds{60000};

std::chrono::milliseconds ReadIdleTime()
{
    return std::chrono::milliseconds(g_readIdleMilliseconds.load());
}

// How long a new read connection is asked again after the server refused
// it for its connection limit, when a kept one was just closed to make its
// room: the server ends that session a moment later.
constexpr std::chrono::milliseconds kRoomMadePatience{2000};

// The cap a test sets on every engine (testing::ReadConnectionCap); -1:
// the program's own.
std::atomic<int> g_readCapForTests{-1};

// Whether a connection of `connection` has a session on a database server.
bool OnServer(const QString& connection)
{
    const auto settings = tablor::ConnectionString::Parse(connection);
    const auto provider = settings ? settings->ProviderKind() : std::nullopt;
    return provider && *provider != tablor::Provider::SQLite;
}

} // namespace

namespace varnik {

struct ReadConnections;

namespace {

// A read connection a context keeps for the next read.
struct KeptReadConnection {
    std::unique_ptr<CADODatabase> db;
    QString connection; // what it was opened to
    bool onServer = false;
    std::chrono::steady_clock::time_point since; // idle since
};

// A read waiting its turn for a read connection the cap counts.
struct ReadTicket {
    bool small = false;
};

// What every context of a program shares: one lock over all their read
// connections, and their count against the program's cap.
struct ReadConnectionPool {
    std::mutex mutex;
    // A read connection let go or closed, a context gone, a cap changed, a
    // waiting read served or given up.
    std::condition_variable wake;
    int open = 0;      // read connections open or opening, lent or kept
    int onServers = 0; // of them, to a database server
    int longLent = 0;  // of those the cap counts, lent to long reads
    std::vector<ReadConnections*> contexts; // every context alive
    std::list<ReadTicket*> waiting;         // reads the cap counts, in the order they came

    // The cap: the program's own on servers, or a test's on every engine.
    static int Cap()
    {
        const int cap = g_readCapForTests.load();
        return cap >= 0 ? cap : CGlobal::kServerReadConnections;
    }
    // Whether the cap counts a read connection of this kind.
    static bool Capped(bool onServer) { return g_readCapForTests.load() >= 0 || onServer; }
    // Long reads leave one of the cap to small ones (all of a cap of one).
    static int LongCap()
    {
        const int cap = Cap();
        return cap > 1 ? cap - 1 : cap;
    }
    // Whether one more read connection may open.
    bool HasRoom(bool onServer) const
    {
        if (g_readCapForTests.load() >= 0)
            return open < Cap();
        return !onServer || onServers < CGlobal::kServerReadConnections;
    }
    // Whether a read of `ticket`'s size may have one more connection.
    bool SizeHasRoom(const ReadTicket& ticket) const { return ticket.small || longLent < LongCap(); }
    // Whether `ticket` is the read to serve now: its size has room, and no
    // read that came before it and whose size has room still waits. Small
    // reads pass long ones that wait for a long one's end; each size is
    // served in the order it came.
    bool Turn(const ReadTicket& ticket) const
    {
        if (!SizeHasRoom(ticket))
            return false;
        for (const ReadTicket* before : waiting) {
            if (before == &ticket)
                return true;
            if (SizeHasRoom(*before))
                return false;
        }
        return true;
    }
    void Opening(bool onServer)
    {
        ++open;
        if (onServer)
            ++onServers;
    }
    void Closed(bool onServer)
    {
        --open;
        if (onServer)
            --onServers;
        wake.notify_all();
    }
    // Takes out the kept connection idle the longest of any context (to a
    // server, with `onServer`); false when none keeps one.
    bool TakeIdlest(KeptReadConnection& idlest, bool onServer);
};

// A program's read connections live as long as any read may hand one back,
// after the program's end too.
ReadConnectionPool& Pool()
{
    static auto* pool = new ReadConnectionPool;
    return *pool;
}

// Closes `kept` outside the lock and counts it closed.
void CloseKept(std::vector<KeptReadConnection> kept)
{
    for (KeptReadConnection& connection : kept) {
        connection.db.reset();
        std::lock_guard lock(Pool().mutex);
        Pool().Closed(connection.onServer);
    }
}

} // namespace

struct ReadConnections {
    struct Lent {
        QString connection; // what it was opened to
        bool onServer = false;
        bool longCounted = false; // counted among the pool's long reads
    };
    // Under Pool().mutex.
    QString connection; // the context's present connection string
    bool contextGone = false;
    std::map<const CADODatabase*, Lent> lent;
    std::vector<KeptReadConnection> kept; // idle the longest first
    std::thread closer; // closes kept connections once idle; ends with the context

    ReadConnections()
    {
        std::lock_guard lock(Pool().mutex);
        Pool().contexts.push_back(this);
    }

    // A read connection to `connection` for one read: one kept, else a new
    // one once the program has room for it (CGlobal::TakeReadConnection).
    std::unique_ptr<CADODatabase> Take(const QString& connection, QString& error, tablor::OpenRefusal* refusal,
                                       const CGlobal::GivenUp& givenUp, const CGlobal::Waiting& waiting,
                                       CGlobal::ReadSize size)
    {
        error.clear();
        if (refusal)
            *refusal = tablor::OpenRefusal::None;
        ReadConnectionPool& pool = Pool();
        const bool onServer = OnServer(connection);
        bool told = false;
        // Told outside the lock: what hears it may wait on locks of its own.
        const auto tell = [&](bool now) {
            if (waiting && told != now) {
                told = now;
                waiting(now);
            }
        };
        std::unique_lock lock(pool.mutex);
        // A read the cap counts waits its turn among the others.
        const bool capped = ReadConnectionPool::Capped(onServer);
        ReadTicket ticket{size == CGlobal::ReadSize::Small};
        std::optional<std::list<ReadTicket*>::iterator> queued;
        if (capped)
            queued = pool.waiting.insert(pool.waiting.end(), &ticket);
        // Out of the line, under the lock; the next in line looks again.
        const auto leave = [&] {
            if (!queued)
                return;
            pool.waiting.erase(*queued);
            queued.reset();
            pool.wake.notify_all();
        };
        const bool counted = capped && !ticket.small;
        bool madeRoom = false;
        for (;;) {
            if (contextGone || connection.isEmpty()) {
                error = contextGone ? QStringLiteral("No connection.") : QStringLiteral("No connection string.");
                leave();
                lock.unlock();
                tell(false);
                return nullptr;
            }
            // Kept ones of another database never serve again.
            std::vector<KeptReadConnection> stale;
            for (auto it = kept.begin(); it != kept.end();) {
                if (it->connection != connection) {
                    stale.push_back(std::move(*it));
                    it = kept.erase(it);
                } else {
                    ++it;
                }
            }
            if (!stale.empty()) {
                lock.unlock();
                CloseKept(std::move(stale));
                lock.lock();
                continue;
            }
            const bool turn = !capped || pool.Turn(ticket);
            if (turn && !kept.empty()) {
                KeptReadConnection last = std::move(kept.back());
                kept.pop_back();
                leave();
                if (counted)
                    ++pool.longLent;
                lock.unlock();
                // One whose session ended while kept is never lent again:
                // a new one opens in its place, which tells why when it
                // cannot (a full server by its max_connections).
                if (!last.db->SessionEnded())
                    return Lend(std::move(last.db), connection, onServer, counted, tell);
                last.db.reset();
                return OpenInPlace(connection, onServer, counted, error, refusal, tell);
            }
            if (turn && pool.HasRoom(onServer)) {
                pool.Opening(onServer);
                leave();
                if (counted)
                    ++pool.longLent;
                lock.unlock();
                return OpenInPlace(connection, onServer, counted, error, refusal, tell, madeRoom, givenUp);
            }
            // The program holds all it may: an idle one of any context
            // makes room rather than be waited for.
            KeptReadConnection idlest;
            if (turn && pool.TakeIdlest(idlest, g_readCapForTests.load() < 0)) {
                madeRoom = idlest.onServer;
                lock.unlock();
                std::vector<KeptReadConnection> closing;
                closing.push_back(std::move(idlest));
                CloseKept(std::move(closing));
                lock.lock();
                continue;
            }
            if (givenUp && givenUp()) {
                error = tablor::CancelledText();
                leave();
                lock.unlock();
                tell(false);
                return nullptr;
            }
            if (waiting && !told) {
                lock.unlock();
                tell(true);
                lock.lock();
                continue;
            }
            // Looked at now and then: what gives up cannot wake the wait.
            pool.wake.wait_for(lock, std::chrono::milliseconds(20));
        }
    }

    // A read connection let go: kept when it is open to the database of the
    // present connection string, its session there, with no transaction
    // open, else closed, outside the lock.
    void Return(std::unique_ptr<CADODatabase> database)
    {
        if (!database)
            return;
        // Looked at on the thread that let it go, which alone uses it.
        const bool ended = database->SessionEnded();
        ReadConnectionPool& pool = Pool();
        std::unique_lock lock(pool.mutex);
        Lent was;
        if (const auto it = lent.find(database.get()); it != lent.end()) {
            was = it->second;
            lent.erase(it);
        } else {
            was.onServer = database->ProviderKind() != tablor::Provider::SQLite;
        }
        if (was.longCounted) {
            --pool.longLent;
            pool.wake.notify_all();
        }
        const bool keep = !ended && database->TransactionDepth() == 0 && !contextGone && !connection.isEmpty()
                          && was.connection == connection
                          && kept.size() < size_t(CGlobal::kServerReadConnections);
        if (keep) {
            kept.push_back({std::move(database), was.connection, was.onServer, std::chrono::steady_clock::now()});
            if (!closer.joinable())
                closer = std::thread([this] { CloseWhenIdle(); });
            pool.wake.notify_all();
            return;
        }
        lock.unlock();
        database.reset();
        lock.lock();
        pool.Closed(was.onServer);
    }

    // The context is gone: what it keeps is handed to the caller to close,
    // and its closer stops. Reads that end later close their own.
    std::vector<KeptReadConnection> Leave(std::thread& stopping)
    {
        ReadConnectionPool& pool = Pool();
        std::lock_guard lock(pool.mutex);
        contextGone = true;
        pool.contexts.erase(std::remove(pool.contexts.begin(), pool.contexts.end(), this), pool.contexts.end());
        stopping = std::move(closer);
        pool.wake.notify_all();
        return std::exchange(kept, {});
    }

private:
    // `db`, open to `connection`, lent to the caller; `longCounted`: the
    // pool counts it among its long reads.
    template <class Tell>
    std::unique_ptr<CADODatabase> Lend(std::unique_ptr<CADODatabase> db, const QString& connection, bool onServer,
                                       bool longCounted, const Tell& tell)
    {
        {
            std::lock_guard lock(Pool().mutex);
            lent[db.get()] = {connection, onServer, longCounted};
        }
        tell(false);
        return db;
    }

    // A new connection to `connection` in the room counted for it; the
    // room (and the long read's count) goes back when it cannot be opened.
    // `afterRoomMade`: a kept session was just closed to make this room.
    // The server ends such a session a moment after the program lets it
    // go, so a refusal for its connection limit then is asked again for a
    // short while, unless the read is given up.
    template <class Tell>
    std::unique_ptr<CADODatabase> OpenInPlace(const QString& connection, bool onServer, bool longCounted,
                                              QString& error, tablor::OpenRefusal* refusal, const Tell& tell,
                                              bool afterRoomMade = false,
                                              const CGlobal::GivenUp& givenUp = CGlobal::GivenUp())
    {
        auto own = std::make_unique<CADODatabase>();
        const auto patience = std::chrono::steady_clock::now() + kRoomMadePatience;
        while (own->Open(connection) != 1 && afterRoomMade
               && own->LastOpenRefusal() == tablor::OpenRefusal::ServerFull
               && std::chrono::steady_clock::now() < patience && !(givenUp && givenUp()))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (own->IsOpen())
            return Lend(std::move(own), connection, onServer, longCounted, tell);
        // A refusal that names a setting, or the server's connection
        // limit, in the programs' own words alone.
        error = own->LastOpenFailureTextAlone();
        if (refusal)
            *refusal = own->LastOpenRefusal();
        own.reset();
        {
            std::lock_guard lock(Pool().mutex);
            if (longCounted)
                --Pool().longLent;
            Pool().Closed(onServer);
        }
        tell(false);
        return nullptr;
    }

    // The closer's work: each kept connection goes once idle, outside the
    // lock, until the context is gone.
    void CloseWhenIdle()
    {
        ReadConnectionPool& pool = Pool();
        std::unique_lock lock(pool.mutex);
        while (!contextGone) {
            if (kept.empty()) {
                pool.wake.wait(lock);
                continue;
            }
            const auto idleEnd = kept.front().since + ReadIdleTime();
            if (std::chrono::steady_clock::now() < idleEnd) {
                pool.wake.wait_until(lock, idleEnd);
                continue;
            }
            std::vector<KeptReadConnection> idle;
            idle.push_back(std::move(kept.front()));
            kept.erase(kept.begin());
            lock.unlock();
            CloseKept(std::move(idle));
            lock.lock();
        }
    }
};

namespace {

bool ReadConnectionPool::TakeIdlest(KeptReadConnection& idlest, bool onServer)
{
    std::vector<KeptReadConnection>* holder = nullptr;
    std::vector<KeptReadConnection>::iterator found;
    for (ReadConnections* context : contexts)
        for (auto it = context->kept.begin(); it != context->kept.end(); ++it)
            if ((!onServer || it->onServer) && (!holder || it->since < found->since)) {
                holder = &context->kept;
                found = it;
            }
    if (!holder)
        return false;
    idlest = std::move(*found);
    holder->erase(found);
    return true;
}

} // namespace

} // namespace varnik

using varnik::ReadConnections;

CGlobal::CGlobal()
    : m_pDatabase(std::make_unique<CADODatabase>())
    , m_reads(std::make_shared<ReadConnections>())
{
}

CGlobal::~CGlobal()
{
    std::thread closer;
    std::vector<varnik::KeptReadConnection> kept = m_reads->Leave(closer);
    if (closer.joinable())
        closer.join();
    varnik::CloseKept(std::move(kept));
    if (m_pDatabase)
        m_pDatabase->Close();
}

namespace {

// A context's reads run on threads that come and go, and the C library
// gives a new thread a heap of its own until there are eight a core, each
// keeping the pages a read left there: over a day of reads the program
// held ever more of them. Set before the first read, the program's
// threads share as many heaps as it has read connections.
void ShareFewHeaps()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_ARENA_MAX, CGlobal::kServerReadConnections); });
#endif
}

} // namespace

int CGlobal::InitGlobal(const QString& connectionString)
{
    ShareFewHeaps();
    m_strConnection = connectionString;
    {
        std::lock_guard lock(varnik::Pool().mutex);
        m_reads->connection = connectionString;
    }
    if (!m_pDatabase)
        return 0;
    // The suite's own databases live on SQLite or PostgreSQL; an outside
    // server reached through ODBC (the pay-TV system's) holds none of them.
    const auto settings = tablor::ConnectionString::Parse(connectionString);
    if (settings && settings->ProviderKind() == tablor::Provider::Odbc) {
        platform::ReportError(QStringLiteral("The suite's databases run on SQLite or PostgreSQL; \"%1\" is not one of them.")
                                  .arg(settings->Value(QStringLiteral("provider"))));
        return 0;
    }
    // A connection without its database or user would go elsewhere than
    // the settings mean (libpq logs in as the computer's user): not tried,
    // InitFailureText names the key.
    if (!tablor::MissingDatabaseKeys(connectionString).isEmpty()) {
        m_pDatabase->Close();
        return 0;
    }
    if (!m_pDatabase->Open(connectionString))
        return 0;
    // Known from the start, so no press reads it; one that cannot be read
    // now is read when a press needs it.
    try {
        varnik::DatabaseIdentity(*m_pDatabase);
    } catch (const CAdoError&) {
    }
    return 1;
}

QString CGlobal::InitFailureText(const QString& message, const QString& database, const QString& settingsFile,
                                 const QString& section) const
{
    // Refused, the file reads as if it were missing, which says nothing
    // of the databases: its refusal, told once already, is the reason.
    if (platform::CheckProgramFile(settingsFile, platform::kSettingsFileLimit, platform::ProgramFileKind::Settings)
        == platform::FileState::Refused)
        return {};
    QString text = message + QLatin1Char('\n') + database;
    if (!tablor::DatabaseSettings::IsWritten(settingsFile, section)) {
        // A file that holds the other database's section lost this one;
        // before the schema tool has run, it names no database at all.
        const bool otherWritten = std::any_of(std::begin(kDatabaseSections), std::end(kDatabaseSections),
                                              [&](const char* other) {
                                                  return section.compare(QLatin1String(other), Qt::CaseInsensitive)
                                                      && tablor::DatabaseSettings::IsWritten(settingsFile,
                                                                                            QLatin1String(other));
                                              });
        if (otherWritten)
            return text + QStringLiteral("：") + MissingSectionText(section);
        return text + QStringLiteral("：global.dll 中还没有设置数据库\n") + NoDatabaseYetText();
    }
    const QStringList missing = tablor::MissingDatabaseKeys(m_strConnection);
    if (!missing.isEmpty())
        return text + QStringLiteral("：") + MissingSettingsText(missing);
    const auto settings = tablor::ConnectionString::Parse(m_strConnection);
    if (settings)
        text += QStringLiteral("：") + settings->Location();
    // A refusal that names a key of the section is told in Chinese, with
    // how to mend the section; one that names the server's own setting
    // (its connection limit) cannot be mended there.
    switch (m_pDatabase ? m_pDatabase->LastOpenRefusal() : tablor::OpenRefusal::None) {
    case tablor::OpenRefusal::PasswordWanted: return text + QLatin1Char('\n') + PasswordWantedText();
    case tablor::OpenRefusal::PasswordRefused: return text + QLatin1Char('\n') + PasswordRefusedText();
    case tablor::OpenRefusal::ServerUnreachable:
    case tablor::OpenRefusal::TlsRefused:
        return text + QLatin1Char('\n') + m_pDatabase->LastOpenFailureText() + QLatin1Char('\n')
            + SaveInSchemoreText();
    case tablor::OpenRefusal::ServerFull:
    case tablor::OpenRefusal::ServerStarting:
    case tablor::OpenRefusal::ServerStopping:
    case tablor::OpenRefusal::ServerRecovering:
    case tablor::OpenRefusal::ServerRefused: return text + QLatin1Char('\n') + m_pDatabase->LastOpenFailureText();
    // These name keys of the section among what may be wrong.
    case tablor::OpenRefusal::AccessRefused:
    case tablor::OpenRefusal::ConnectionClosed:
    case tablor::OpenRefusal::ServerSilent:
        return text + QLatin1Char('\n') + m_pDatabase->LastOpenFailureText() + QLatin1Char('\n')
            + SaveInSchemoreText();
    case tablor::OpenRefusal::NoDatabase:
    case tablor::OpenRefusal::None: break;
    }
    // A server's database not made yet is told in Chinese alone; the
    // location above names the DATA it lacks. A file's reason stays.
    const bool noDatabase = m_pDatabase && m_pDatabase->LastOpenFoundNoDatabase();
    if (noDatabase && settings && settings->ProviderKind() == tablor::Provider::PostgreSQL)
        return text + QLatin1Char('\n') + NoDatabaseYetText();
    const QString reason = m_pDatabase ? m_pDatabase->LastOpenError() : QString();
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    if (noDatabase)
        text += QLatin1Char('\n') + NoDatabaseYetText();
    return text;
}

QString CGlobal::MissingSettingsText(const QStringList& keys)
{
    QStringList named;
    for (const QString& key : keys) {
        if (key == QLatin1String("DATASERVER"))
            named << QStringLiteral("DATASERVER（服务器）");
        else if (key == QLatin1String("DATA"))
            named << QStringLiteral("DATA（数据库）");
        else if (key == QLatin1String("USER"))
            named << QStringLiteral("USER（用户）");
        else if (key == QLatin1String("PASSWORD"))
            named << QStringLiteral("PASSWORD（口令）");
        else
            named << key;
    }
    return QStringLiteral("global.dll 中没有设置 ") + named.join(QStringLiteral("、")) + QLatin1Char('\n')
        + SaveInSchemoreText();
}

QString CGlobal::MissingSectionText(const QString& section)
{
    return QStringLiteral("global.dll 中没有 [%1] 这一节（DATASERVER、DATA、USER、PASSWORD 都没有设置）\n").arg(section)
        + SaveInSchemoreText();
}

QString CGlobal::PasswordWantedText()
{
    return tablor::OpenRefusalText(tablor::OpenRefusal::PasswordWanted, false) + QLatin1Char('\n')
        + SaveInSchemoreText();
}

QString CGlobal::PasswordRefusedText()
{
    return tablor::OpenRefusalText(tablor::OpenRefusal::PasswordRefused, false) + QLatin1Char('\n')
        + SaveInSchemoreText();
}

QString CGlobal::NoDatabaseYetText()
{
    return QStringLiteral("数据库还没有建立。请先运行数据库更新程序 Schemore（命令 schemore，或菜单中的“数据库更新”）："
                          "在“基础数据库”和“会员数据库”两组中选择类型，填写服务器、数据库、用户和口令，"
                          "各按一次“更新”，再按“保存信息”。");
}

CADODatabase* CGlobal::GetConnection()
{
    return m_pDatabase.get();
}

void CGlobal::ReadConnectionReturn::operator()(CADODatabase* database) const
{
    std::unique_ptr<CADODatabase> returned(database);
    if (m_reads)
        m_reads->Return(std::move(returned));
}

CGlobal::ReadConnection CGlobal::TakeReadConnection(QString& error, tablor::OpenRefusal* refusal,
                                                    const GivenUp& givenUp, const Waiting& waiting, ReadSize size)
{
    return ReadConnectionTaker(size)(error, refusal, givenUp, waiting);
}

CGlobal::ReadConnectionTake CGlobal::ReadConnectionTaker(ReadSize size) const
{
    return [reads = m_reads, connection = m_strConnection, size](QString& error, tablor::OpenRefusal* refusal,
                                                                 const GivenUp& givenUp, const Waiting& waiting) {
        ReadConnection taken(nullptr);
        taken.get_deleter().m_reads = reads;
        taken.reset(reads->Take(connection, error, refusal, givenUp, waiting, size).release());
        return taken;
    };
}

void CGlobal::BeginTrans()
{
    if (m_pDatabase)
        m_pDatabase->BeginTrans();
}

void CGlobal::CommitTrans()
{
    if (m_pDatabase)
        m_pDatabase->CommitTrans();
}

void CGlobal::RollbackTrans()
{
    if (m_pDatabase)
        m_pDatabase->RollbackTrans();
}

int CGlobal::LogInUser(const QString& loginName, const QString& password, int mode)
{
    CADORecordset rs(m_pDatabase.get());
    // A failed statement has shown its message and counts as no such user.
    if (!rs.Open(QStringLiteral("select * from tbl_system_zhm order by nzhindex")) || !FindAccount(rs, loginName)) {
        platform::Report(QStringLiteral("没有该用户的信息"), kErrorCaption);
        return 0;
    }
    if (!platform::VerifyPassword(password, rs.FieldString(QStringLiteral("strdlkl")))) {
        platform::Report(QStringLiteral("口令错误，请重新输入"), kErrorCaption);
        return 0;
    }
    const int account = rs.FieldInt(QStringLiteral("nzhindex"));
    if (mode == 0) {
        m_nzhindex = account;
        return 1;
    }
    if (account == m_nzhindex)
        return 1;
    platform::Report(QStringLiteral("不是该用户"), kErrorCaption);
    return 0;
}

namespace {

// Whether an account's rights text (strqx) grants right number `right`.
bool RightsHold(const QString& rights, int right)
{
    return right >= 1 && rights.size() >= right && rights.at(right - 1) == QLatin1Char('1');
}

} // namespace

int CGlobal::GetUserPodedom(int account, int right)
{
    if (account == 1)
        return 1;
    if (right < 1)
        return 0;
    QString rights;
    CADORecordset rs(m_pDatabase.get());
    if (rs.Open(QStringLiteral("select * from tbl_system_zhm where nzhindex=?"), {account}) && !rs.IsEOF())
        rights = rs.FieldString(QStringLiteral("strqx"));
    return RightsHold(rights, right) ? 1 : 0;
}

bool CGlobal::ReadUserPodedom(CADODatabase& db, int account, int right)
{
    const std::unique_ptr<CADORecordset> rs(
        db.Query(QStringLiteral("select strdlzh, strqx from tbl_system_zhm where nzhindex=?"), {account}));
    if (!rs || rs->IsEOF() || rs->FieldString(0).trimmed().isEmpty())
        throw CAdoError(OperatorGoneText());
    return account == 1 || RightsHold(rs->FieldString(1), right);
}

QString CGlobal::NoRightText()
{
    return QStringLiteral("当前用户没有此项权限");
}

QString CGlobal::GetSystemUserName(int account)
{
    CADORecordset rs(m_pDatabase.get());
    if (!rs.Open(kUserNameSelect, {account}) || rs.IsEOF())
        return {};
    return rs.FieldString(QStringLiteral("strdlzh"));
}

namespace {

// The login name of `account` read through `db`; empty when there is no
// such account. A failed read throws CAdoError.
QString ReadLoginName(CADODatabase& db, int account)
{
    const std::unique_ptr<CADORecordset> rs(db.Query(kUserNameSelect, {account}));
    if (!rs || rs->IsEOF())
        return {};
    return rs->FieldString(QStringLiteral("strdlzh"));
}

} // namespace

QString CGlobal::ReadSystemUserName(int account)
{
    return ReadOperatorName(*m_pDatabase, account);
}

QString CGlobal::ReadSystemUserName(CADODatabase& db, int account)
{
    return ReadOperatorName(db, account);
}

QString CGlobal::ReadOperatorName(CADODatabase& db, int account)
{
    QString name = ReadLoginName(db, account);
    // An account removed in the back office while its desk is logged in:
    // what it would post would name nobody.
    if (name.trimmed().isEmpty())
        throw CAdoError(OperatorGoneText());
    return name;
}

QString CGlobal::OperatorGoneText()
{
    return QStringLiteral("当前登录的操作员账号已不存在，这一步没有完成。请重新登录后再操作。");
}

QString CGlobal::AccountPasswordHash(const QString& password)
{
    return platform::HashPassword(WithoutTrailingSpace(password));
}

int CGlobal::WriteSystemLog(const QString& text, QString* failure)
{
    const auto writeLine = [&] {
        QDateTime now = platform::WorkstationNow();
        GetServerDate(now);
        CADORecordset rs(m_pDatabase.get());
        rs.Open(QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) values (?,?,?)"),
                {m_nzhindex, platform::FormatDateTime(now), text});
    };
    // A line of the caller's posting commits or fails with it: inside the
    // posting a failed statement throws.
    if (m_pDatabase->InGuardedTransaction()) {
        writeLine();
        return 1;
    }
    try {
        // On its own the line waits for a database another workstation
        // holds as long as a posting waits, rather than the one try of a
        // single statement.
        m_pDatabase->RunInTransaction(writeLine);
    } catch (const CAdoError& error) {
        if (failure)
            *failure = error.Description();
        else
            platform::ReportError(error.Description());
        return 0;
    }
    return 1;
}

QString CGlobal::LogNotWrittenText(const QString& done, const QString& reason)
{
    QString why = reason;
    if (reason == tablor::ConnectionLostText())
        why = QStringLiteral("与数据库的连接中断");
    else if (reason == tablor::ConnectionLostOutcomeUnknownText())
        why = QStringLiteral("与数据库的连接中断，不能确定操作日志是否已经写入");
    return done + QStringLiteral("，但操作日志没有写入：") + why;
}

void CGlobal::GetServerDate(QDateTime& time)
{
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        return;
    time = ReadServerDate(*m_pDatabase);
}

QDateTime CGlobal::ReadServerDate(CADODatabase& db)
{
    // A failed read passes to the caller untold: the step that wanted the
    // time decides what it says, and no date stands in for the server's.
    const std::unique_ptr<CADORecordset> rs(db.Query(QStringLiteral("Select GetDate() as ServerDateTime")));
    QDateTime server;
    QString unread;
    if (rs && !rs->IsEOF()) {
        const platform::ReportCollector reports;
        server = rs->FieldODT(QStringLiteral("ServerDateTime"));
        if (!reports.Texts().isEmpty())
            unread = reports.Texts().front();
    }
    if (!unread.isEmpty() || !server.isValid() || server == CADORecordset::DefaultDate())
        throw CAdoError(unread.isEmpty() ? tablor::TypeMismatchText() : unread);
    return server;
}

QString CGlobal::GetJp(const QString& text)
{
    const QByteArray bytes = platform::ToGbk(text);
    const qsizetype codes = std::min<qsizetype>(bytes.size() / 2, 254);
    QString initials;
    for (qsizetype i = 0; i < codes; ++i) {
        const auto high = static_cast<unsigned char>(bytes.at(2 * i));
        const auto low = static_cast<unsigned char>(bytes.at(2 * i + 1));
        const char initial = convert(static_cast<unsigned short>(high * 256 + low));
        if (initial == 0)
            break;
        initials += QLatin1Char(initial);
    }
    return initials;
}

char CGlobal::convert(unsigned short code)
{
    for (const InitialRange& range : kInitialRanges) {
        if (In(range.from, range.to, code))
            return range.initial;
    }
    return 0;
}

bool CGlobal::In(unsigned short low, unsigned short high, unsigned short code)
{
    return low <= code && code <= high;
}

QString CGlobal::Afx_GetGUIDStr()
{
    const QUuid guid = QUuid::createUuid();
    const auto group = [&guid](int first) {
        return static_cast<quint32>(guid.data4[first]) | static_cast<quint32>(guid.data4[first + 1]) << 8
               | static_cast<quint32>(guid.data4[first + 2]) << 16
               | static_cast<quint32>(guid.data4[first + 3]) << 24;
    };
    return QStringLiteral("%1%2%3%4%5")
        .arg(guid.data1, 8, 16, QLatin1Char('0'))
        .arg(guid.data2, 4, 16, QLatin1Char('0'))
        .arg(guid.data3, 4, 16, QLatin1Char('0'))
        .arg(group(0), 8, 16, QLatin1Char('0'))
        .arg(group(4), 8, 16, QLatin1Char('0'));
}

QByteArray CGlobal::MemFile2SafeArray(QByteArray* file)
{
    if (!file || file->isEmpty())
        return {};
    QByteArray bytes = std::move(*file);
    file->clear();
    return bytes;
}

int CGlobal::SafeArray2MemFile(const QByteArray& bytes, QByteArray* file, int count)
{
    if (!file || bytes.isNull() || count < 0)
        return 0;
    if (count == 0)
        count = static_cast<int>(bytes.size());
    // Never read past the array's end.
    if (count > bytes.size())
        return 0;
    *file = bytes.left(count);
    return 1;
}

float CGlobal::StringTofloat(const QString& text)
{
    const QByteArray latin = text.toLatin1();
    return static_cast<float>(strtod_l(latin.constData(), nullptr, ClassicLocale()));
}

namespace varnik::testing {

ReadConnectionIdleTime::ReadConnectionIdleTime(std::chrono::milliseconds idle)
    : m_before(g_readIdleMilliseconds.exchange(idle.count()))
{
}

ReadConnectionIdleTime::~ReadConnectionIdleTime()
{
    g_readIdleMilliseconds = m_before.count();
}

ReadConnectionCap::ReadConnectionCap(int connections)
    : m_before(g_readCapForTests.exchange(connections))
{
}

ReadConnectionCap::~ReadConnectionCap()
{
    g_readCapForTests = m_before;
    std::lock_guard lock(Pool().mutex);
    Pool().wake.notify_all();
}

int ReadConnectionsHeld()
{
    std::lock_guard lock(Pool().mutex);
    return Pool().open;
}

void CloseKeptReadConnections()
{
    std::vector<KeptReadConnection> kept;
    {
        std::lock_guard lock(Pool().mutex);
        for (KeptReadConnection idle; Pool().TakeIdlest(idle, false);)
            kept.push_back(std::move(idle));
    }
    CloseKept(std::move(kept));
}

} // namespace varnik::testing
