#pragma once
// A SQLite database held whole by another process, as another workstation's
// long write holds it, and a busy wait short enough for a test to outlast.

#include <Tablor/BusyWait.h>

#include <QString>

#include <functional>
#include <memory>

class QProcess;

namespace testsupport {

// Starts a process (SqliteDatabaseHolder) that holds the write lock of the
// SQLite database `connectionString` names from when the constructor
// returns until `milliseconds` have passed or Release. Fails the test when
// the lock cannot be taken (Holding() is then false).
class SqliteDatabaseHolder {
public:
    SqliteDatabaseHolder(const QString& connectionString, int milliseconds);
    // Releases the lock and waits for the process.
    ~SqliteDatabaseHolder();
    SqliteDatabaseHolder(const SqliteDatabaseHolder&) = delete;
    SqliteDatabaseHolder& operator=(const SqliteDatabaseHolder&) = delete;

    bool Holding() const { return m_holding; }
    // Whether the lock is still held now: taken, and neither released nor
    // let go by the end of its time.
    bool StillHolding();
    // Lets the lock go now (or finds it let go already) and waits until the
    // process has ended.
    void Release();

private:
    std::unique_ptr<QProcess> m_process;
    bool m_holding = false;
    bool m_released = false;
};

// The data layer's busy wait (tablor::DatabaseBusyWait) set for the object's
// lifetime, the one before coming back at its end. Connections opened while
// it lives wait `attemptMilliseconds` a try.
class BusyWaitForTest {
public:
    BusyWaitForTest(int attemptMilliseconds, int totalMilliseconds);
    ~BusyWaitForTest();
    BusyWaitForTest(const BusyWaitForTest&) = delete;
    BusyWaitForTest& operator=(const BusyWaitForTest&) = delete;

private:
    tablor::BusyWait m_before;
};

// Runs `posting` while another process holds the SQLite database
// `connectionString` names, with a short busy wait (a total of 2 s) and a
// hold of twice that: true when `posting` came back while the database was
// still held, so within the one bound of the whole posting, not a bound for
// each of its transactions. The hold is let go before it returns.
bool ReturnsWhileHeld(const QString& connectionString, const std::function<void()>& posting);

} // namespace testsupport
