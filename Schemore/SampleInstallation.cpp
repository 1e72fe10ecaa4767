#include <Schemore/SampleInstallation.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <platform/PasswordHash.h>
#include <platform/Profile.h>

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <memory>

namespace schemore {
namespace {

QStringList SectionStatements(const QString& dataFile, const QString& section, QString& error)
{
    QFile file(dataFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("Cannot read %1").arg(dataFile);
        return {};
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QStringList statements;
    QString current;
    QString active;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1String("-- @"))) {
            active = line.mid(4).trimmed();
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1String("--")) || active != section)
            continue;
        current += current.isEmpty() ? line : QLatin1Char(' ') + line;
        if (line.endsWith(QLatin1Char(';'))) {
            current.chop(1);
            statements << current;
            current.clear();
        }
    }
    if (!current.isEmpty())
        statements << current;
    return statements;
}

ConnectionSettings LocalDatabase(const ConnectionSettings& given, const QString& folder, const char* catalogue)
{
    ConnectionSettings settings = given;
    if (settings.provider.isEmpty())
        settings.provider = QStringLiteral("SQLite");
    if (settings.provider.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0 && settings.server.isEmpty())
        settings.server = folder;
    if (settings.database.isEmpty())
        settings.database = QString::fromLatin1(catalogue);
    return settings;
}

QString FailureText(const PrepareReport& report)
{
    if (!report.connected)
        return QStringLiteral("The database cannot be created or opened.");
    QStringList lines;
    for (const StepFailure& failure : report.failures)
        lines << failure.step + QStringLiteral(": ") + failure.error;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

bool LoadSampleData(const QString& dataFile, const QString& section, const QString& connectionString,
                    QString& error)
{
    const QStringList statements = SectionStatements(dataFile, section, error);
    if (!error.isEmpty())
        return false;
    CADODatabase database;
    if (!database.Open(connectionString)) {
        error = QStringLiteral("Cannot open the %1 database").arg(section);
        return false;
    }
    try {
        database.RunInTransaction([&] {
            for (const QString& statement : statements)
                std::unique_ptr<CADORecordset>(database.Query(statement));
        });
    } catch (const CAdoError& failure) {
        error = failure.Description();
        return false;
    }
    return true;
}

bool MakeInstallation(const QString& folder, const InstallationOptions& options, QString& error)
{
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("Cannot make %1").arg(folder);
        return false;
    }
    const QString settingsFile = QDir(folder).filePath(QStringLiteral("global.dll"));
    const ConnectionSettings main = LocalDatabase(options.main, folder, "jdglsystem");
    const ConnectionSettings member = LocalDatabase(options.member, folder, "hygl_vovu");

    bool written = WriteConnectionSettings(settingsFile, QStringLiteral("jdgl"), main)
                   && WriteConnectionSettings(settingsFile, QStringLiteral("hygl"), member);
    const auto write = [&](const char* section, const char* key, const QString& value) {
        written = WritePrivateProfileString(QString::fromLatin1(section), QString::fromLatin1(key), value,
                                            settingsFile, ProfileAccess::OwnerOnly)
                  && written;
    };
    write("Install", "VenueName", options.venueName);
    write("Install", "VenueKind", QString::number(options.venueKind));
    write("Install", "MemberDbLocal", QStringLiteral("0"));
    // Receipts of the sample go to a file in the folder, not to a printer.
    write("CTRL", "LPTEx", QDir(folder).filePath(QStringLiteral("receipt-printer.prn")));
    if (!written) {
        error = QStringLiteral("Cannot write %1").arg(settingsFile);
        return false;
    }

    PrepareReport report;
    if (!PrepareMainDatabase(ConnectionStringOf(main), report, options.prepare)) {
        error = FailureText(report);
        return false;
    }
    report = {};
    if (!PrepareMemberDatabase(ConnectionStringOf(member), report, options.prepare)) {
        error = FailureText(report);
        return false;
    }
    if (options.sampleData.isEmpty())
        return true;
    if (!LoadSampleData(options.sampleData, QStringLiteral("main"), ConnectionStringOf(main), error)
        || !LoadSampleData(options.sampleData, QStringLiteral("member"), ConnectionStringOf(member), error))
        return false;

    // Member card passwords are stored hashed, never as typed.
    CADODatabase database;
    if (!database.Open(ConnectionStringOf(member))) {
        error = QStringLiteral("Cannot open the member database");
        return false;
    }
    try {
        database.RunInTransaction([&] {
            // One hash per card: each gets its own salt.
            std::unique_ptr<CADORecordset> members(
                database.Query(QStringLiteral("select nMemberID from tbl_Member_Manage order by nMemberID")));
            QList<int> ids;
            for (; members && !members->IsEOF(); members->MoveNext())
                ids << members->FieldInt(QStringLiteral("nMemberID"));
            for (int id : ids)
                std::unique_ptr<CADORecordset>(database.Query(
                    QStringLiteral("update tbl_Member_Manage set strMemberPassword=? where nMemberID=?"),
                    {platform::HashPassword(options.memberPassword), id}));
        });
    } catch (const CAdoError& failure) {
        error = failure.Description();
        return false;
    }
    return true;
}

} // namespace schemore
