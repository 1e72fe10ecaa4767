#pragma once
// Refreshing an installation's program files from the shared folder named
// by the setting ServerPath.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace fetchel {

// The program files an update replaces, in copy order.
QStringList ProgramFiles();

// ServerPath of section Systemset in <appDir>/global.dll, unchanged;
// empty when the file or key is missing.
QString ReadServerPath(const QString& appDir);

// The largest program file an update copies when no setting says otherwise:
// the suite's programs are a few MiB, so anything near this is not one.
inline constexpr qint64 kDefaultMaxFileBytes = qint64(256) << 20;

// MaxFileSize (MiB) of section Systemset in <appDir>/global.dll, in bytes;
// kDefaultMaxFileBytes when the key is missing, zero or negative.
qint64 ReadMaxFileBytes(const QString& appDir);

struct UpdateLimits {
    qint64 maxFileBytes = kDefaultMaxFileBytes;
    // Bytes free for an unprivileged writer on the file system of a
    // folder; empty asks the file system. -1 when it cannot be told.
    std::function<qint64(const QString& folder)> freeBytes;
};

struct FileFailure {
    QString file;
    QString reason;
};

struct UpdateReport {
    QStringList replaced;
    std::vector<FileFailure> failures;
    bool Complete() const { return failures.empty(); }
};

// Copies serverPath/<name> over appDir/<name> for every name, in order.
// Targets are written by their owner only (rw-r--r--, rwxr-xr-x when the
// source is executable), whatever the share's bits. A target is replaced
// whole or not at all: a missing source, a name that
// is not a plain file name (empty, with '/' or ".."), a source larger than
// limits.maxFileBytes (also one that grows past it while it is read), or a
// failed copy leaves that target as it was, is listed in the report, and
// the next file follows. Before anything is copied the sizes of all the
// files to copy are checked against the free space of appDir: when they do
// not fit, nothing is copied and every one of them is reported. Nothing
// outside appDir is written. An empty serverPath copies nothing and is
// reported. The failures are listed in file order.
UpdateReport UpdateProgramFiles(const QString& serverPath, const QString& appDir, const QStringList& files,
                                const UpdateLimits& limits = {});

// The operator's text for a report with failures, one line per file.
QString FailureText(const UpdateReport& report);

} // namespace fetchel
