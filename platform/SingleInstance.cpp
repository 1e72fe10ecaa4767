#include <platform/ProgramFiles.h>
#include <platform/SingleInstance.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Whether `folder` is one only this user can write: a folder (no link) of
// this user's with no group or other write bit.
bool IsPrivateFolder(const QByteArray& folder)
{
    struct stat st;
    return !folder.isEmpty() && ::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder of the lock and the socket, one only this user can write, so
// no other account can take either name first: the runtime folder when it
// is the user's own, else a folder of the user's own under their cache
// folder, made owner-only. Empty when there is neither.
QString PrivateFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (IsPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return QString();
    const QString folder = cache + QStringLiteral("/venue-suite");
    const int opened = OpenFolderForWriting(folder, true, 0700);
    if (opened < 0)
        return QString();
    struct stat st;
    const bool own = ::fstat(opened, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    ::close(opened);
    return own ? folder : QString();
}

} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(QStringLiteral("%1-%2").arg(name).arg(getuid()))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Acquire()
{
    const QString folder = PrivateFolder();
    if (folder.isEmpty()) {
        // No folder only this user writes: the program runs unguarded
        // rather than let another account's file end every start.
        qWarning("No folder of the user's own for the single-instance lock; starting without it");
        return true;
    }
    const QString socketPath = folder + QLatin1Char('/') + m_name;
    m_lock = std::make_unique<QLockFile>(socketPath + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(100)) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(1000)) {
            socket.write("activate\n");
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
        }
        m_lock.reset();
        return false;
    }
    // A server left over from a crashed copy would block listen().
    QLocalServer::removeServer(socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            emit activationRequested();
        }
    });
    m_server->listen(socketPath);
    return true;
}

void BringToFront(QWidget* window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace platform
