#include "ProgramUpdate.h"

#include <platform/Profile.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace fetchel {

namespace {

// An installed program file is writable by its owner only, whatever bits
// the share gives it (a share often makes everything writable by all):
// readable by all, and executable by all when the source is executable.
QFile::Permissions InstalledPermissions(QFile::Permissions source)
{
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
        | QFile::ReadGroup | QFile::ReadOther;
    if (source & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther))
        permissions |= QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    return permissions;
}

bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1String(".."));
}

// Writes a copy of `source` beside the target and renames it over the
// target, so a failure midway never leaves a half-written program file and
// a symbolic link at the target is replaced, not followed.
bool CopyOver(const QString& source, const QString& appDir, const QString& name, QString& reason)
{
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists()) {
        reason = QStringLiteral("源文件不存在：%1").arg(source);
        return false;
    }
    if (!sourceInfo.isFile()) {
        reason = QStringLiteral("源不是文件：%1").arg(source);
        return false;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("无法读取 %1：%2").arg(source, in.errorString());
        return false;
    }
    QTemporaryFile temp(appDir + QStringLiteral("/.") + name + QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        reason = QStringLiteral("无法在程序目录中写入：%1").arg(temp.errorString());
        return false;
    }
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = in.read(buffer, sizeof(buffer));
        if (got < 0) {
            reason = QStringLiteral("无法读取 %1：%2").arg(source, in.errorString());
            return false;
        }
        if (got == 0)
            break;
        if (temp.write(buffer, got) != got) {
            reason = QStringLiteral("写入失败：%1").arg(temp.errorString());
            return false;
        }
    }
    if (!temp.flush() || ::fsync(temp.handle()) != 0) {
        reason = QStringLiteral("写入失败：%1").arg(temp.errorString());
        return false;
    }
    temp.setPermissions(InstalledPermissions(sourceInfo.permissions()));
    std::error_code error;
    std::filesystem::rename(temp.fileName().toStdString(), (appDir + QLatin1Char('/') + name).toStdString(),
                            error);
    if (error) {
        reason = QStringLiteral("无法替换 %1：%2").arg(name, QString::fromStdString(error.message()));
        return false;
    }
    temp.setAutoRemove(false);
    return true;
}

} // namespace

QStringList ProgramFiles()
{
    // The suite's programs and the shared libraries they load. The updater
    // itself, the SMS library and global.dll are not replaced.
    return {QStringLiteral("Spoolet"),      QStringLiteral("Ledgrin"),      QStringLiteral("Lobbix"),
            QStringLiteral("Schemore"),     QStringLiteral("libVarnik.so"), QStringLiteral("libTablor.so"),
            QStringLiteral("libPlatformCore.so"), QStringLiteral("libPlatformUi.so")};
}

QString ReadServerPath(const QString& appDir)
{
    return GetPrivateProfileString(QStringLiteral("Systemset"), QStringLiteral("ServerPath"), QString(),
                                   appDir + QStringLiteral("/global.dll"));
}

UpdateReport UpdateProgramFiles(const QString& serverPath, const QString& appDir, const QStringList& files)
{
    UpdateReport report;
    if (serverPath.isEmpty()) {
        report.failures.push_back({QStringLiteral("ServerPath"), QStringLiteral("global.dll 中没有设置 ServerPath")});
        return report;
    }
    for (const QString& name : files) {
        QString reason;
        if (!IsPlainFileName(name))
            reason = QStringLiteral("文件名不允许");
        else if (CopyOver(serverPath + QLatin1Char('/') + name, appDir, name, reason)) {
            report.replaced << name;
            continue;
        }
        report.failures.push_back({name, reason});
    }
    return report;
}

QString FailureText(const UpdateReport& report)
{
    QString text = QStringLiteral("以下程序文件没有更新：");
    for (const FileFailure& failure : report.failures)
        text += QStringLiteral("\n%1：%2").arg(failure.file, failure.reason);
    return text;
}

} // namespace fetchel
