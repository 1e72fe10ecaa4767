#include "ProgramUpdate.h"

#include <platform/Profile.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <filesystem>
#include <limits>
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

QString Size(qint64 bytes)
{
    return QStringLiteral("%1 字节").arg(bytes);
}

qint64 FileSystemFreeBytes(const QString& folder)
{
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(folder.toStdString(), error);
    if (error)
        return -1;
    return static_cast<qint64>(std::min<std::uintmax_t>(space.available, std::numeric_limits<qint64>::max()));
}

// What is known of one file before anything is copied.
struct Plan {
    QString name;
    QString source;
    QString reason; // empty: to be copied
    qint64 size = 0;
};

// Refuses a source that is missing, not a file, or above the limit.
void Inspect(Plan& plan, qint64 maxFileBytes)
{
    const QFileInfo info(plan.source);
    if (!info.exists())
        plan.reason = QStringLiteral("源文件不存在：%1").arg(plan.source);
    else if (!info.isFile())
        plan.reason = QStringLiteral("源不是文件：%1").arg(plan.source);
    else if (info.size() > maxFileBytes)
        plan.reason = QStringLiteral("文件太大：%1，超过上限 %2").arg(Size(info.size()), Size(maxFileBytes));
    else
        plan.size = info.size();
}

// Writes a copy of `source` beside the target and renames it over the
// target, so a failure midway never leaves a half-written program file and
// a symbolic link at the target is replaced, not followed. Stops at
// `maxFileBytes`: a source may grow after it was measured.
bool CopyOver(const QString& source, const QString& appDir, const QString& name, qint64 maxFileBytes,
              QString& reason)
{
    const QFileInfo sourceInfo(source);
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
    qint64 copied = 0;
    for (;;) {
        const qint64 got = in.read(buffer, sizeof(buffer));
        if (got < 0) {
            reason = QStringLiteral("无法读取 %1：%2").arg(source, in.errorString());
            return false;
        }
        if (got == 0)
            break;
        copied += got;
        if (copied > maxFileBytes) {
            reason = QStringLiteral("文件太大：超过上限 %1").arg(Size(maxFileBytes));
            return false;
        }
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

qint64 ReadMaxFileBytes(const QString& appDir)
{
    const qint64 megabytes = GetPrivateProfileInt(QStringLiteral("Systemset"), QStringLiteral("MaxFileSize"), 0,
                                                  appDir + QStringLiteral("/global.dll"));
    // Beyond 1 TiB the setting is a typo, not a program file.
    if (megabytes <= 0 || megabytes > (qint64(1) << 20))
        return kDefaultMaxFileBytes;
    return megabytes << 20;
}

UpdateReport UpdateProgramFiles(const QString& serverPath, const QString& appDir, const QStringList& files,
                                const UpdateLimits& limits)
{
    UpdateReport report;
    if (serverPath.isEmpty()) {
        report.failures.push_back({QStringLiteral("ServerPath"), QStringLiteral("global.dll 中没有设置 ServerPath")});
        return report;
    }
    std::vector<Plan> plans;
    qint64 needed = 0;
    for (const QString& name : files) {
        Plan plan{name, serverPath + QLatin1Char('/') + name, {}, 0};
        if (!IsPlainFileName(name))
            plan.reason = QStringLiteral("文件名不允许");
        else
            Inspect(plan, limits.maxFileBytes);
        if (plan.reason.isEmpty())
            needed += plan.size;
        plans.push_back(std::move(plan));
    }
    // Every copy is written whole beside its target before the old file
    // goes, so all of them must fit at once.
    const qint64 free = limits.freeBytes ? limits.freeBytes(appDir) : FileSystemFreeBytes(appDir);
    if (needed > 0 && free >= 0 && free < needed) {
        const QString reason = QStringLiteral("程序目录所在磁盘空间不足：需要 %1，只有 %2 可用，没有复制任何文件")
                                   .arg(Size(needed), Size(free));
        for (Plan& plan : plans) {
            if (plan.reason.isEmpty())
                plan.reason = reason;
        }
    }
    for (const Plan& plan : plans) {
        QString reason = plan.reason;
        if (reason.isEmpty() && CopyOver(plan.source, appDir, plan.name, limits.maxFileBytes, reason)) {
            report.replaced << plan.name;
            continue;
        }
        report.failures.push_back({plan.name, reason});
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
