#pragma once
// Points the simulated device libraries at a card file, a call log and a
// failure list of the test's own, and reads back what they recorded.

#include <platform/AppDir.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

class SimDeviceEnvironment {
public:
    SimDeviceEnvironment()
    {
        qputenv("SUITE_SIM_CARD_FILE", CardPath().toLocal8Bit());
        qputenv("SUITE_SIM_LOG_FILE", m_folder.filePath(QStringLiteral("calls.log")).toLocal8Bit());
        qputenv("SUITE_SIM_FAIL_FILE", m_folder.filePath(QStringLiteral("fail.txt")).toLocal8Bit());
        qputenv("SUITE_SIM_FAIL", "");
    }
    ~SimDeviceEnvironment()
    {
        for (const char* name : {"SUITE_SIM_CARD_FILE", "SUITE_SIM_LOG_FILE", "SUITE_SIM_FAIL_FILE", "SUITE_SIM_FAIL"})
            qunsetenv(name);
    }
    SimDeviceEnvironment(const SimDeviceEnvironment&) = delete;
    SimDeviceEnvironment& operator=(const SimDeviceEnvironment&) = delete;

    QString CardPath() const { return m_folder.filePath(QStringLiteral("card.txt")); }

    // Makes the named calls fail ("Name" or "Name=result", comma-separated).
    void Fail(const QByteArray& functions) { qputenv("SUITE_SIM_FAIL", functions); }

    // The calls one library recorded, "Function(arguments) = result".
    QStringList Calls(const QString& library) const
    {
        QFile log(m_folder.filePath(QStringLiteral("calls.log")));
        QStringList calls;
        if (!log.open(QIODevice::ReadOnly))
            return calls;
        const QString prefix = library + QStringLiteral(": ");
        for (const QByteArray& line : log.readAll().split('\n'))
            if (line.startsWith(prefix.toUtf8()))
                calls << QString::fromUtf8(line.mid(prefix.size()));
        return calls;
    }
    void ClearCalls() const { QFile::remove(m_folder.filePath(QStringLiteral("calls.log"))); }

    // The card file as key -> value; empty when there is no card.
    QMap<QString, QString> Card() const
    {
        QMap<QString, QString> card;
        QFile file(CardPath());
        if (!file.open(QIODevice::ReadOnly))
            return card;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                card.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
        }
        return card;
    }
    void PutCard(const QMap<QString, QString>& card) const
    {
        QFile file(CardPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        for (auto it = card.begin(); it != card.end(); ++it)
            file.write((it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n')).toUtf8());
    }

private:
    QTemporaryDir m_folder;
};

// A program folder (SUITE_APP_DIR while it lives) holding a copy of a
// simulated library under a name of its own, as a venue installs its
// vendor's library there: `folderMode` the folder's permissions, and the
// copy given to another account when `givenAway` (root only).
class ProgramFolderLibrary {
public:
    ProgramFolderLibrary(const QString& simulated, const QString& name, mode_t folderMode, bool givenAway)
        : m_folder(m_root.filePath(QStringLiteral("app")))
        , m_library(m_folder + QStringLiteral("/lib") + name + QStringLiteral(".so"))
    {
        const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/lib") + simulated
            + QStringLiteral(".so");
        m_made = ::chmod(QFile::encodeName(m_root.path()).constData(), 0755) == 0 && QDir().mkpath(m_folder)
            && ::chmod(QFile::encodeName(m_folder).constData(), folderMode) == 0 && QFile::copy(built, m_library)
            && ::chmod(QFile::encodeName(m_library).constData(), 0644) == 0
            && (!givenAway || ::lchown(QFile::encodeName(m_library).constData(), 65534, 65534) == 0);
        qputenv(platform::kAppDirVariable, QFile::encodeName(m_folder));
    }
    ~ProgramFolderLibrary() { qunsetenv(platform::kAppDirVariable); }
    ProgramFolderLibrary(const ProgramFolderLibrary&) = delete;
    ProgramFolderLibrary& operator=(const ProgramFolderLibrary&) = delete;

    bool Made() const { return m_made; }
    QString Folder() const { return m_folder; }
    QString Library() const { return m_library; }

private:
    QTemporaryDir m_root;
    QString m_folder;
    QString m_library;
    bool m_made = false;
};
