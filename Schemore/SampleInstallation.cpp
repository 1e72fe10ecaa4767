#include <Schemore/SampleInstallation.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <platform/PasswordHash.h>
#include <platform/Profile.h>
#include <platform/ProgramFiles.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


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

tablor::DatabaseSettings LocalDatabase(const tablor::DatabaseSettings& given, const QString& folder, const char* catalogue)
{
    tablor::DatabaseSettings settings = given;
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

// Writes a copy of the file `from` at `target`, replacing what is there,
// as every file of the programs is written: never through a link or into
// a file another user put there.
bool CopyInto(const QString& from, const QString& target, QFileDevice::Permissions permissions)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    return platform::SaveFileAtomically(
        target,
        [&source](QFile& copy) {
            char buffer[64 * 1024];
            for (;;) {
                const qint64 got = source.read(buffer, sizeof buffer);
                if (got <= 0)
                    return got == 0;
                if (copy.write(buffer, got) != got)
                    return false;
            }
        },
        permissions);
}

// Copies every file of `from` into `folder`, replacing what is there.
bool CopySampleFiles(const QString& from, const QString& folder, QString& error)
{
    const QDir source(from);
    if (!source.exists()) {
        error = QStringLiteral("Cannot read %1").arg(from);
        return false;
    }
    for (const QString& name : source.entryList(QDir::Files)) {
        if (!CopyInto(source.filePath(name), QDir(folder).filePath(name),
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)) {
            error = QStringLiteral("Cannot copy %1").arg(name);
            return false;
        }
    }
    return true;
}

// The region table goes in as IDC.db, readable by everyone and written by
// no program.
bool CopyRegionData(const QString& from, int folderFd, const QString& folder, QString& error)
{
    const QString target = QDir(folder).filePath(QStringLiteral("IDC.db"));
    // A copy made before is read-only: it goes first, if it is one (a
    // file of the user's own), from the folder opened for the installation.
    struct stat before {};
    if (::fstatat(folderFd, "IDC.db", &before, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(before.st_mode)
        && before.st_uid == ::geteuid())
        ::unlinkat(folderFd, "IDC.db", 0);
    if (!CopyInto(from, target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther)) {
        error = QStringLiteral("Cannot copy %1").arg(from);
        return false;
    }
    return true;
}

// A guest who came two days ago at 14:00 and leaves tomorrow at 12:00, in
// the sample's room 201. The bill is numbered on a business day that has
// passed, so no check-in of today can be given its number.
void AddTryOutStay(CADODatabase& database)
{
    const QDate today = QDate::currentDate();
    const QDateTime arrival(today.addDays(-2), QTime(14, 0));
    const QDateTime departure(today.addDays(1), QTime(12, 0));
    const QString bill = arrival.date().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("01000001");
    const QString room = QString::fromLatin1(kTryOutRoom);
    const auto run = [&](const char* sql, const QVariantList& values) {
        std::unique_ptr<CADORecordset>(database.Query(QString::fromUtf8(sql), values));
    };
    run("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nlxbh, fzk, strzkyy, fkh, strdjh, dtjzsj, nzhindex, "
        "strdlzh, strywy, strydr, strbz, nxtlbIndex, fyj, ndycs) "
        "values (?, ?, 0, 0, 1, '', '', '', ?, 1, 'admin', '', '', '', 1, 0, 0)",
        {bill, arrival, arrival});
    run("insert into tbl_jz_kdbhsyb (nlxbh, strkdh, nbhIndex, strbhname, dtkssj, dtjssj, nbossbz, nztbz, "
        "nxtlbIndex, strname, strzjhm, nfs, fjg, nddrs) "
        "select 0, ?, nbhIndex, strbhname, ?, ?, 0, 0, 1, '王五', '', 0, fytjg, 1 from tbl_base_bhsz "
        "where strbhname=? and nxtlbIndex=1",
        {bill, arrival, departure, room});
    run("update tbl_base_bhsz set nbhzt=1, strkdh=? where strbhname=? and nxtlbIndex=1", {bill, room});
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
    // Made by the programs' file rule, for its owner alone whatever the
    // umask: the databases' folder may not be one others can write.
    const int opened = platform::OpenFolderForWriting(folder, true, kInstallationFolderMode);
    if (opened < 0) {
        error = QStringLiteral("Cannot make %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const auto closeFolder = qScopeGuard([opened] { ::close(opened); });
    const QString settingsFile = QDir(folder).filePath(QStringLiteral("global.dll"));
    const tablor::DatabaseSettings main = LocalDatabase(options.main, folder, "jdglsystem");
    const tablor::DatabaseSettings member = LocalDatabase(options.member, folder, "hygl_vovu");
    // Both databases first: a folder or a file there that the rule refuses
    // stops the installation before anything is written.
    for (const tablor::DatabaseSettings* database : {&main, &member}) {
        if (!tablor::CreateDatabase(database->ConnectionString(), error))
            return false;
    }

    bool written = main.Write(settingsFile, QStringLiteral("jdgl"))
                   && member.Write(settingsFile, QStringLiteral("hygl"));
    const auto write = [&](const char* section, const char* key, const QString& value) {
        written = WritePrivateProfileString(QString::fromLatin1(section), QString::fromLatin1(key), value,
                                            settingsFile, ProfileAccess::OwnerOnly)
                  && written;
    };
    write("Install", "VenueName", options.venueName);
    write("Install", "VenueKind", QString::number(options.venueKind));
    write("Install", "MemberDbLocal", QStringLiteral("0"));
    // Receipts of the sample go to a file in the folder, not to a printer.
    const QString receiptFile = QDir(folder).filePath(QStringLiteral("receipt-printer.prn"));
    write("CTRL", "LPTEx", receiptFile);
    write("Install", "BroadcastAddress", options.broadcastAddress);
    write("Install", "BroadcastListenAddress", options.broadcastAddress);
    if (options.tryOut) {
        // The simulated encoder service of lock kind 1 is on this computer.
        write("mensuo", "ldms", QStringLiteral("1"));
        write("mensuo", "server", QStringLiteral("(local)"));
        write("Systemset", "HYKLB", QStringLiteral("1"));
        write("Systemset", "HYXTLB", QString::number(kTryOutCardCode));
        // The board's commands (F9 消费登记 and the others) start on the
        // selected room or tag.
        write("CTRL", "Dbbh", QStringLiteral("1"));
    }
    if (!written) {
        error = QStringLiteral("Cannot write %1").arg(settingsFile);
        return false;
    }
    // The printer opens only an existing device, so the file that stands for
    // it is made here; receipts hold guests' names, so it is the owner's only.
    if (!platform::MakeOwnerOnly(receiptFile)) {
        error = QStringLiteral("Cannot make %1").arg(receiptFile);
        return false;
    }
    if (options.tryOut) {
        // Without a printer set up, a newcomer sees the printed forms on screen.
        const QString printSettings = QDir(folder).filePath(QStringLiteral("kflbdjprint.ini"));
        if (!WritePrivateProfileString(QStringLiteral("SYSTEM"), QStringLiteral("preview"), QStringLiteral("1"),
                                       printSettings)) {
            error = QStringLiteral("Cannot write %1").arg(printSettings);
            return false;
        }
    }

    PrepareReport report;
    if (!PrepareMainDatabase(main.ConnectionString(), report, options.prepare)) {
        error = FailureText(report);
        return false;
    }
    report = {};
    if (!PrepareMemberDatabase(member.ConnectionString(), report, options.prepare)) {
        error = FailureText(report);
        return false;
    }
    if (!options.sampleFiles.isEmpty() && !CopySampleFiles(options.sampleFiles, folder, error))
        return false;
    if (!options.regionData.isEmpty() && !CopyRegionData(options.regionData, opened, folder, error))
        return false;
    if (options.sampleData.isEmpty())
        return true;
    if (!LoadSampleData(options.sampleData, QStringLiteral("main"), main.ConnectionString(), error)
        || !LoadSampleData(options.sampleData, QStringLiteral("member"), member.ConnectionString(), error))
        return false;
    if (options.tryOut) {
        CADODatabase database;
        if (!database.Open(main.ConnectionString())) {
            error = QStringLiteral("Cannot open the main database");
            return false;
        }
        try {
            database.RunInTransaction([&] { AddTryOutStay(database); });
        } catch (const CAdoError& failure) {
            error = failure.Description();
            return false;
        }
    }

    // Member card passwords are stored hashed, never as typed.
    CADODatabase database;
    if (!database.Open(member.ConnectionString())) {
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
