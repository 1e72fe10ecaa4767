#pragma once
// PostgreSQL servers a test cannot have of the shared test cluster: a
// cluster of its own (tools/pg-test-cluster.sh with its options), stopped
// when the object goes, and one filled to its connection limit.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class CADODatabase;

namespace testsupport {

class OwnPostgresCluster {
public:
    // Starts the cluster with the script's `options` ("--tls",
    // "--max-connections", "4").
    explicit OwnPostgresCluster(const QStringList& options = {});
    ~OwnPostgresCluster();
    OwnPostgresCluster(const OwnPostgresCluster&) = delete;
    OwnPostgresCluster& operator=(const OwnPostgresCluster&) = delete;

    bool Started() const { return !m_connection.isEmpty(); }
    // Why it did not start.
    QString Failure() const { return m_failure; }
    // The script's state folder (root.crt of a TLS cluster).
    QString Folder() const { return m_state.path(); }
    // Its connection string without a catalogue, as the script writes it.
    QString Connection() const { return m_connection; }

private:
    QTemporaryDir m_state;
    QString m_connection;
    QString m_failure;
};

// A server at its connection limit: a cluster of its own with few sessions,
// every one held by this object, so any connection to it is refused
// ("sorry, too many clients already", SQLSTATE 53300) before a log-in is
// even looked at.
class FullPostgresServer {
public:
    FullPostgresServer();
    ~FullPostgresServer();

    // Started and filled; Failure() says why not.
    bool Full() const { return m_full; }
    QString Failure() const { return m_failure; }
    // Its connection string without a catalogue.
    QString Connection() const { return m_cluster.Connection(); }
    // Its address as DATASERVER holds it ("127.0.0.1:port").
    QString DataServer() const;

private:
    OwnPostgresCluster m_cluster;
    std::vector<std::unique_ptr<CADODatabase>> m_held;
    bool m_full = false;
    QString m_failure;
};

// Sets an environment variable for the object's life (unsets it for a
// null `value`), then puts back what was there.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const QByteArray& value);
    ~EnvironmentScope();
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    QByteArray m_name;
    QByteArray m_before;
    bool m_was = false;
};

} // namespace testsupport
