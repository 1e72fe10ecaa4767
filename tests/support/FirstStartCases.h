#pragma once
// The settings a program may find at its first start, and what its
// "数据库初始化失败" box must say of each: a setting missing or refused is
// named with its key (TLS the server refuses with the engine's words after
// it; a server that does not answer in Chinese alone), a section missing
// is named, and the
// database is said not to be made yet only when it is not. Shared by both
// programs' start-up tests; header-only, so the support library needs no
// database context.

#include <Installation.h>
#include <OtherUser.h>
#include <OwnCluster.h>

#include <Tablor/AdoError.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/DatabaseSettings.h>
#include <Varnik/Global.h>

#include <platform/Profile.h>
#include <platform/ProgramFiles.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

// What the box says after its opening.
enum class FirstStartTold {
    NothingWritten,  // global.dll names no database yet, and it is not made
    NotMadeYet,      // where it was looked for, the engine's words, not made yet
    MissingKeys,     // the keys not set, and to save them in Schemore
    MissingSection,  // the section is not in global.dll
    PasswordWanted,  // the server wants a password, PASSWORD is empty
    PasswordRefused, // the server refused PASSWORD (or USER)
    NoServer,        // nothing answers at DATASERVER, in Chinese alone
    NoServerHere,    // DATASERVER is empty and nothing answers on this computer
    TlsRefused,      // the server refused the TLS of SSLMODE, then the engine's words
};

struct FirstStartCase {
    const char* name;
    Engine engine;
    const char* section; // the section the case changes, "jdgl" or "hygl"
    // What is changed in it, "KEY=value" set (empty allowed) or "KEY"
    // removed, separated by ';'; "[]" removes the section. None: global.dll
    // removed.
    const char* edits;
    const char* missingKeys; // the keys the box names as not set, separated by ','
    FirstStartTold told;
    // PGPORT while the program starts: the port an empty DATASERVER tries.
    const char* pgPort = nullptr;
};

inline void PrintTo(const FirstStartCase& c, std::ostream* out)
{
    *out << c.name;
}

inline std::string FirstStartName(const ::testing::TestParamInfo<FirstStartCase>& info)
{
    return info.param.name;
}

inline std::vector<FirstStartCase> FirstStartCases()
{
    using Told = FirstStartTold;
    return {
        {"noSettingsYet", Engine::SQLite, "jdgl", nullptr, "", Told::NothingWritten},
        {"sqliteMainFileNotMade", Engine::SQLite, "jdgl", "DATA=never_made", "", Told::NotMadeYet},
        {"sqliteMemberFileNotMade", Engine::SQLite, "hygl", "DATA=never_made", "", Told::NotMadeYet},
        {"sqliteMainWithoutData", Engine::SQLite, "jdgl", "DATA", "DATA", Told::MissingKeys},
        {"sqliteMemberDataEmpty", Engine::SQLite, "hygl", "DATA=", "DATA", Told::MissingKeys},
        {"sqliteMainSectionMissing", Engine::SQLite, "jdgl", "[]", "", Told::MissingSection},
        {"sqliteMemberSectionMissing", Engine::SQLite, "hygl", "[]", "", Told::MissingSection},
        {"postgresMainDatabaseNotMade", Engine::PostgreSQL, "jdgl", "DATA=never_made_main", "", Told::NotMadeYet},
        {"postgresMemberDatabaseNotMade", Engine::PostgreSQL, "hygl", "DATA=never_made_member", "",
         Told::NotMadeYet},
        {"postgresMainWithoutData", Engine::PostgreSQL, "jdgl", "DATA", "DATA", Told::MissingKeys},
        {"postgresMemberWithoutUser", Engine::PostgreSQL, "hygl", "USER", "USER", Told::MissingKeys},
        {"postgresMainWithoutDataOrUser", Engine::PostgreSQL, "jdgl", "DATA;USER", "DATA,USER", Told::MissingKeys},
        // An empty server is this computer; DATASERVER is named when none
        // answers there (the port PGPORT names, where nobody listens).
        {"postgresMainServerEmpty", Engine::PostgreSQL, "jdgl", "DATASERVER=", "", Told::NoServerHere, "1"},
        {"postgresMemberWithoutServer", Engine::PostgreSQL, "hygl", "DATASERVER", "", Told::NoServerHere, "1"},
        {"postgresMainPasswordEmpty", Engine::PostgreSQL, "jdgl", "PASSWORD=", "", Told::PasswordWanted},
        {"postgresMemberPasswordEmpty", Engine::PostgreSQL, "hygl", "PASSWORD=", "", Told::PasswordWanted},
        {"postgresMainLoginRefused", Engine::PostgreSQL, "jdgl", "PASSWORD=not-the-password", "",
         Told::PasswordRefused},
        {"postgresMemberLoginRefused", Engine::PostgreSQL, "hygl", "PASSWORD=not-the-password", "",
         Told::PasswordRefused},
        {"postgresMemberSectionMissing", Engine::PostgreSQL, "hygl", "[]", "", Told::MissingSection},
        // A server that cannot be asked cannot say a database is missing.
        {"postgresServerUnreachable", Engine::PostgreSQL, "jdgl", "DATASERVER=127.0.0.1:1;DATA=never_made_main", "",
         Told::NoServer},
        {"postgresMemberServerUnreachable", Engine::PostgreSQL, "hygl", "DATASERVER=127.0.0.1:1", "", Told::NoServer},
        // TLS required of the test cluster, which has none.
        {"postgresMainTlsRefused", Engine::PostgreSQL, "jdgl", "SSLMODE=require", "", Told::TlsRefused},
        {"postgresMemberTlsRefused", Engine::PostgreSQL, "hygl", "SSLMODE=verify-full", "", Told::TlsRefused},
    };
}

// Makes the case's settings in `installation`.
inline void ApplyFirstStart(const FirstStartCase& c, TemporaryInstallation& installation)
{
    if (!c.edits) {
        ASSERT_TRUE(QFile::remove(installation.SettingsPath()));
        return;
    }
    if (QLatin1String(c.edits) == QLatin1String("[]")) {
        ASSERT_TRUE(platform::RemoveProfileSection(QString::fromLatin1(c.section), installation.SettingsPath()));
        return;
    }
    for (const QString& edit : QString::fromUtf8(c.edits).split(QLatin1Char(';'))) {
        const qsizetype equals = edit.indexOf(QLatin1Char('='));
        const QByteArray key = (equals < 0 ? edit : edit.left(equals)).toLatin1();
        if (equals < 0)
            installation.RemoveKey(c.section, key.constData());
        else
            installation.SetKey(c.section, key.constData(), edit.mid(equals + 1));
    }
}

// The environment the case's start runs in, for as long as it lives.
inline EnvironmentScope FirstStartEnvironment(const FirstStartCase& c)
{
    return EnvironmentScope("PGPORT", c.pgPort ? QByteArray(c.pgPort) : qgetenv("PGPORT"));
}

// Checks the one box the start showed.
inline void ExpectFirstStartBox(const FirstStartCase& c, const TemporaryInstallation& installation,
                                const QString& text)
{
    using Told = FirstStartTold;
    const bool main = QLatin1String(c.section) == QLatin1String("jdgl");
    const QString opening = main ? QStringLiteral("数据库初始化失败\n基础数据库 [jdgl]：")
                                 : QStringLiteral("会员卡数据库初始化失败\n会员数据库 [hygl]：");
    const QStringList missing = QString::fromUtf8(c.missingKeys).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const bool notMadeYet = c.told == Told::NothingWritten || c.told == Told::NotMadeYet;
    EXPECT_TRUE(text.startsWith(opening)) << text.toStdString();
    EXPECT_EQ(text.endsWith(CGlobal::NoDatabaseYetText()), notMadeYet) << text.toStdString();
    EXPECT_EQ(text.contains(QStringLiteral("数据库还没有建立")), notMadeYet) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Schemore"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("No catalogue named"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("not-the-password")));
    if (c.engine == Engine::PostgreSQL) {
        // The password the installation logs in with, in no form.
        const auto server = tablor::ConnectionString::Parse(PostgresServer());
        ASSERT_TRUE(server);
        EXPECT_FALSE(text.contains(server->Value(QStringLiteral("Password"))));
    }
    // A mistake named in Chinese stands instead of the engine's English,
    // unless those words tell more (what its TLS lacks).
    const bool engineWordsFollow = c.told == Told::TlsRefused;
    if (c.told != Told::NotMadeYet && !engineWordsFollow) {
        EXPECT_FALSE(text.contains(QStringLiteral("authentication"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("password"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("connection"))) << text.toStdString();
    }
    const QString section = QString::fromLatin1(c.section);
    const QString location = [&] {
        const QString connection = main ? installation.MainConnectionString() : installation.MemberConnectionString();
        const auto parsed = tablor::ConnectionString::Parse(connection);
        return parsed ? parsed->Location() : QString();
    }();
    switch (c.told) {
    case Told::NothingWritten:
        EXPECT_EQ(text, opening + QStringLiteral("global.dll 中还没有设置数据库\n") + CGlobal::NoDatabaseYetText());
        break;
    case Told::NotMadeYet:
        // The server's English reason gives way to the Chinese one.
        if (c.engine == Engine::PostgreSQL) {
            EXPECT_EQ(text.indexOf(QLatin1Char('\n'), opening.size()) + 1,
                      text.size() - CGlobal::NoDatabaseYetText().size())
                << text.toStdString();
        }
        if (c.engine == Engine::SQLite) {
            EXPECT_TRUE(text.contains(installation.Folder() + QStringLiteral("/never_made.db"))) << text.toStdString();
        } else {
            const QString data = QString::fromUtf8(c.edits).section(QLatin1Char('='), 1);
            EXPECT_TRUE(text.contains(QStringLiteral("，数据库 ") + data)) << text.toStdString();
        }
        break;
    case Told::MissingKeys:
        // Named instead of whatever the engine would make of the gap.
        EXPECT_EQ(text, opening + CGlobal::MissingSettingsText(missing));
        for (const QString& key : missing)
            EXPECT_TRUE(text.contains(key)) << key.toStdString();
        break;
    case Told::MissingSection:
        EXPECT_EQ(text, opening + CGlobal::MissingSectionText(section));
        EXPECT_TRUE(text.contains(QStringLiteral("[") + section + QStringLiteral("]")));
        break;
    case Told::PasswordWanted:
        EXPECT_EQ(text, opening + location + QLatin1Char('\n') + CGlobal::PasswordWantedText());
        EXPECT_TRUE(text.contains(QStringLiteral("PASSWORD（口令）")));
        break;
    case Told::PasswordRefused:
        EXPECT_EQ(text, opening + location + QLatin1Char('\n') + CGlobal::PasswordRefusedText());
        EXPECT_TRUE(text.contains(QStringLiteral("PASSWORD（口令）")));
        break;
    case Told::NoServer:
    case Told::NoServerHere:
    case Told::TlsRefused: {
        // Where it was looked for as global.dll now says, then the refusal
        // in Chinese naming the key, then the engine's words where they
        // tell what TLS lacks; that nothing answered is told in Chinese
        // alone.
        const auto settings = tablor::ConnectionString::Parse(
            tablor::DatabaseSettings::Read(installation.SettingsPath(), section).ConnectionString());
        ASSERT_TRUE(settings);
        const auto refusal = c.told == Told::TlsRefused ? tablor::OpenRefusal::TlsRefused
                                                        : tablor::OpenRefusal::ServerUnreachable;
        const QString told = tablor::OpenRefusalText(refusal, c.told == Told::NoServerHere);
        EXPECT_TRUE(text.startsWith(opening + settings->Location() + QLatin1Char('\n') + told + QLatin1Char('\n')))
            << text.toStdString();
        EXPECT_TRUE(text.contains(c.told == Told::TlsRefused ? QStringLiteral("SSLMODE（加密）")
                                                             : QStringLiteral("DATASERVER（服务器）")))
            << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("SSL was required")), c.told == Told::TlsRefused) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Connection refused"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("No such file"))) << text.toStdString();
        if (c.told == Told::NoServerHere) {
            EXPECT_TRUE(text.contains(QStringLiteral("服务器 127.0.0.1，"))) << text.toStdString();
        }
        break;
    }
    }
}

// Checks the box a start shows when the server of `section` has no
// connection left: where it was looked for, then the server's setting in
// Chinese, and nothing more (the server's words go to the log); nothing of
// global.dll to mend.
inline void ExpectServerFullBox(const TemporaryInstallation& installation, const char* section, const QString& text)
{
    const bool main = QLatin1String(section) == QLatin1String("jdgl");
    const QString opening = main ? QStringLiteral("数据库初始化失败\n基础数据库 [jdgl]：")
                                 : QStringLiteral("会员卡数据库初始化失败\n会员数据库 [hygl]：");
    const auto settings = tablor::ConnectionString::Parse(
        tablor::DatabaseSettings::Read(installation.SettingsPath(), QLatin1String(section)).ConnectionString());
    ASSERT_TRUE(settings);
    const QString told = tablor::OpenRefusalText(tablor::OpenRefusal::ServerFull, false);
    EXPECT_EQ(text, opening + settings->Location() + QLatin1Char('\n') + told);
    EXPECT_TRUE(text.contains(QStringLiteral("数据库服务器连接数已满"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("max_connections"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("too many clients"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Schemore"))) << text.toStdString();
    EXPECT_FALSE(text.contains(settings->Value(QStringLiteral("Password"))));
}

// A global.dll the program may not read as its own: another account's
// file, in a program folder of another account's, or the program user's
// own (root's where the tests run as root) that others may write. Its
// start tells that refusal alone, never that the database is not made.
struct RefusedSettingsCase {
    const char* name;
    bool folder;       // the program folder is another account's, not the file
    mode_t mode = 0;   // else the file keeps its owner and gets this mode
};

inline void PrintTo(const RefusedSettingsCase& c, std::ostream* out)
{
    *out << c.name;
}

inline std::vector<RefusedSettingsCase> RefusedSettingsCases()
{
    return {{"anotherAccountsFile", false}, {"inAnotherAccountsFolder", true}, {"othersMayWriteIt", false, 0666}};
}

// Gives the case's entry to another account (tests that run as root), or
// gives the file the case's mode; the refusal's one box, as the program
// tells it.
inline QString MakeSettingsRefused(const RefusedSettingsCase& c, const TemporaryInstallation& installation)
{
    if (c.mode != 0) {
        EXPECT_EQ(::chmod(QFile::encodeName(installation.SettingsPath()).constData(), c.mode), 0);
        return platform::RefusedSettingsText(installation.SettingsPath());
    }
    const QString entry = c.folder ? installation.Folder() : installation.SettingsPath();
    EXPECT_TRUE(GiveToAnotherUser(entry)) << entry.toStdString();
    return c.folder ? platform::RefusedWayText(installation.SettingsPath(), installation.Folder(), false, true)
                    : platform::RefusedReadText(installation.SettingsPath());
}

} // namespace testsupport
