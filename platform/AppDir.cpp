/*
 * Looks the program folder up afresh at each call, from the environment variable when it holds a
 * text, otherwise from the running executable, and builds file paths on the result.
 */
#include <platform/AppDir.h>

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace platform {

QString ExecutableDir()
{
    char buffer[4096];
    // readlink() writes no terminator, so one byte is kept back for it.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return QDir::currentPath();
    buffer[length] = '\0';
    return QFileInfo(QString::fromLocal8Bit(buffer)).absolutePath();
}

QString AppDir()
{
    const QByteArray configured = qgetenv(kAppDirVariable);
    QString dir = configured.isEmpty() ? ExecutableDir() : QDir(QString::fromLocal8Bit(configured)).absolutePath();
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

QString AppFile(const QString& name)
{
    return AppDir() + QLatin1Char('/') + name;
}

} // namespace platform
