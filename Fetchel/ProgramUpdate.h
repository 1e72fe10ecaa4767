#pragma once
// Refreshing an installation's program files from the shared folder named
// by the setting ServerPath.

#include <QString>
#include <QStringList>

#include <vector>

namespace fetchel {

// The program files an update replaces, in copy order.
QStringList ProgramFiles();

// ServerPath of section Systemset in <appDir>/global.dll, unchanged;
// empty when the file or key is missing.
QString ReadServerPath(const QString& appDir);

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
// is not a plain file name (empty, with '/' or ".."), or a failed copy
// leaves that target as it was, is listed in the report, and the next
// file follows. Nothing outside appDir is written. An empty serverPath
// copies nothing and is reported.
UpdateReport UpdateProgramFiles(const QString& serverPath, const QString& appDir, const QStringList& files);

// The operator's text for a report with failures, one line per file.
QString FailureText(const UpdateReport& report);

} // namespace fetchel
