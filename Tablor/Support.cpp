/*
 * Keeps the process-wide state behind fault injection, statement observers and the fixable clock,
 * each group under its own mutex, together with small helpers for names and SQL text. The Check
 * functions count statements and commits and throw when a count reaches an armed number; the
 * functions in `testing` arm those numbers relative to the counts so far. CheckCommitAnswerFault
 * counts nothing itself, so CheckCommitFault has to run first for the same commit.
 */
#include <Tablor/FaultInjection.h>
#include <Tablor/ServerClock.h>
#include <Tablor/StatementObserver.h>
#include <Tablor/detail/Connection.h>

#include <QRegularExpression>

#include <atomic>
#include <mutex>
#include <set>

namespace tablor {

namespace {

std::mutex g_faultMutex;
int g_statementsRun = 0;
int g_failStatementAt = 0; // absolute statement number that fails; 0 none
int g_commitsRun = 0;
std::set<int> g_failCommitsAt; // absolute commit numbers that fail
int g_loseCommitAnswerAt = 0;   // absolute commit number whose answer is lost; 0 none

std::mutex g_observerMutex;
std::atomic<bool> g_observing = false;
StatementObserver g_observer;
ConnectionStatementObserver g_connectionObserver;

std::mutex g_clockMutex;
bool g_clockFixed = false;
QDateTime g_fixedMoment;

} // namespace

int TableInfo::TextSize(const QString& column) const
{
    // Bounded by both lists, since textSizes may be shorter than columns; a column without a size
    // gives 0, as an unknown one does.
    for (size_t i = 0; i < columns.size() && i < textSizes.size(); ++i)
        if (columns[i].compare(column, Qt::CaseInsensitive) == 0)
            return textSizes[i];
    return 0;
}

// A quote inside the name is doubled so that it cannot end the identifier: a"b becomes "a""b".
QString Connection::QuoteName(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void CheckStatementFault()
{
    std::lock_guard lock(g_faultMutex);
    ++g_statementsRun;
    if (g_failStatementAt != 0 && g_statementsRun == g_failStatementAt) {
        // Disarmed before the throw, so one arming fails one statement.
        g_failStatementAt = 0;
        throw CAdoError(QStringLiteral("Injected fault: statement %1 failed.").arg(g_statementsRun),
                        QStringLiteral("FAULT"));
    }
}

void NotifyStatement(const void* connection, const QString& sql, const QVariantList& params)
{
    // Without observers each statement costs one atomic read and no lock.
    if (!g_observing.load(std::memory_order_relaxed))
        return;
    // Copied under the lock and called outside it: an observer may run statements itself, which
    // come back here and would deadlock on the held mutex.
    StatementObserver observer;
    ConnectionStatementObserver connectionObserver;
    {
        std::lock_guard lock(g_observerMutex);
        observer = g_observer;
        connectionObserver = g_connectionObserver;
    }
    // The connection's observer first: a statement the other one fails on
    // purpose was still sent by the connection's work.
    if (connectionObserver)
        connectionObserver(connection, sql, params);
    if (observer)
        observer(sql, params);
}

StatementObserver SetStatementObserver(StatementObserver observer)
{
    std::lock_guard lock(g_observerMutex);
    StatementObserver previous = std::move(g_observer);
    g_observer = std::move(observer);
    // Worked out from both observers, so removing one doesn't silence the other.
    g_observing = g_observer || g_connectionObserver;
    return previous;
}

ConnectionStatementObserver SetConnectionStatementObserver(ConnectionStatementObserver observer)
{
    std::lock_guard lock(g_observerMutex);
    ConnectionStatementObserver previous = std::move(g_connectionObserver);
    g_connectionObserver = std::move(observer);
    g_observing = g_observer || g_connectionObserver;
    return previous;
}

void CheckCommitFault()
{
    std::lock_guard lock(g_faultMutex);
    ++g_commitsRun;
    // Erasing the number both tests and disarms it; several commits can be armed at once.
    if (g_failCommitsAt.erase(g_commitsRun) != 0) {
        throw CAdoError(QStringLiteral("Injected fault: commit %1 failed.").arg(g_commitsRun),
                        QStringLiteral("FAULT"));
    }
}

void CheckCommitAnswerFault()
{
    std::lock_guard lock(g_faultMutex);
    // Compares with the count CheckCommitFault has already raised for this commit.
    if (g_loseCommitAnswerAt == 0 || g_commitsRun != g_loseCommitAnswerAt)
        return;
    g_loseCommitAnswerAt = 0;
    throw CAdoError(ConnectionLostOutcomeUnknownText(), QStringLiteral("08006"));
}

bool IsSchemaStatement(const QString& sql)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*(create|alter|drop)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Finds a schema command later in a batch, as in "DELETE FROM t; DROP TABLE u", which the
    // first pattern misses.
    static const QRegularExpression anywhere(QStringLiteral(R"(;\s*(create|alter|drop)\b)"),
                                             QRegularExpression::CaseInsensitiveOption);
    return pattern.match(sql).hasMatch() || anywhere.match(sql).hasMatch();
}

void FixServerClock(const QDateTime& moment)
{
    std::lock_guard lock(g_clockMutex);
    g_clockFixed = true;
    g_fixedMoment = moment;
}

void AdvanceServerClock(qint64 seconds)
{
    std::lock_guard lock(g_clockMutex);
    // A clock that isn't fixed stays as it is.
    if (g_clockFixed)
        g_fixedMoment = g_fixedMoment.addSecs(seconds);
}

void ReleaseServerClock()
{
    std::lock_guard lock(g_clockMutex);
    g_clockFixed = false;
}

QDateTime ServerClockNow()
{
    std::lock_guard lock(g_clockMutex);
    QDateTime now = g_clockFixed ? g_fixedMoment : QDateTime::currentDateTime();
    // Cuts the milliseconds off rather than rounding: 12:34:56.789 gives 12:34:56.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

namespace testing {

void FailStatement(int n)
{
    std::lock_guard lock(g_faultMutex);
    // With 10 statements run, n = 3 arms number 13; zero or less disarms.
    g_failStatementAt = n > 0 ? g_statementsRun + n : 0;
}

void FailCommit(int n)
{
    std::lock_guard lock(g_faultMutex);
    // Adds to the commits already armed, where FailStatement replaces its single number.
    if (n > 0)
        g_failCommitsAt.insert(g_commitsRun + n);
    else
        g_failCommitsAt.clear();
}

void LoseCommitAnswer(int n)
{
    std::lock_guard lock(g_faultMutex);
    g_loseCommitAnswerAt = n > 0 ? g_commitsRun + n : 0;
}

void ClearFaults()
{
    // Counts and armed numbers go together: an absolute number left armed would hit a different
    // statement or commit once the counts restart.
    std::lock_guard lock(g_faultMutex);
    g_loseCommitAnswerAt = 0;
    g_statementsRun = 0;
    g_failStatementAt = 0;
    g_commitsRun = 0;
    g_failCommitsAt.clear();
}

int StatementsRun()
{
    std::lock_guard lock(g_faultMutex);
    return g_statementsRun;
}

} // namespace testing

} // namespace tablor
