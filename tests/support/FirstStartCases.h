#pragma once
// The settings a program may find at its first start, and what its
// "数据库初始化失败" box must say of each: a setting missing is named, and the
// database is said not to be made yet only when it is not. Shared by both
// programs' start-up tests; header-only, so the support library needs no
// database context.

#include <Installation.h>

#include <Varnik/Global.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

struct FirstStartCase {
    const char* name;
    Engine engine;
    const char* section; // the section the case changes, "jdgl" or "hygl"
    // What is changed in it, "KEY=value" set (empty allowed) or "KEY"
    // removed, separated by ';'. None: global.dll removed.
    const char* edits;
    const char* missingKeys; // the keys the box names, separated by ','
    bool notMadeYet;         // the box says the database is not made yet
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
    return {
        {"noSettingsYet", Engine::SQLite, "jdgl", nullptr, "", true},
        {"sqliteMainFileNotMade", Engine::SQLite, "jdgl", "DATA=never_made", "", true},
        {"sqliteMemberFileNotMade", Engine::SQLite, "hygl", "DATA=never_made", "", true},
        {"sqliteMainWithoutData", Engine::SQLite, "jdgl", "DATA", "DATA", false},
        {"sqliteMemberDataEmpty", Engine::SQLite, "hygl", "DATA=", "DATA", false},
        {"postgresMainDatabaseNotMade", Engine::PostgreSQL, "jdgl", "DATA=never_made_main", "", true},
        {"postgresMemberDatabaseNotMade", Engine::PostgreSQL, "hygl", "DATA=never_made_member", "", true},
        {"postgresMainWithoutData", Engine::PostgreSQL, "jdgl", "DATA", "DATA", false},
        {"postgresMemberWithoutUser", Engine::PostgreSQL, "hygl", "USER", "USER", false},
        {"postgresMainWithoutDataOrUser", Engine::PostgreSQL, "jdgl", "DATA;USER", "DATA,USER", false},
        {"postgresMainLoginRefused", Engine::PostgreSQL, "jdgl", "PASSWORD=not-the-password", "", false},
        {"postgresMemberLoginRefused", Engine::PostgreSQL, "hygl", "PASSWORD=not-the-password", "", false},
        // A server that cannot be asked cannot say a database is missing.
        {"postgresServerUnreachable", Engine::PostgreSQL, "jdgl", "DATASERVER=127.0.0.1:1;DATA=never_made_main", "",
         false},
    };
}

// Makes the case's settings in `installation`.
inline void ApplyFirstStart(const FirstStartCase& c, TemporaryInstallation& installation)
{
    if (!c.edits) {
        ASSERT_TRUE(QFile::remove(installation.SettingsPath()));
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

// Checks the one box the start showed.
inline void ExpectFirstStartBox(const FirstStartCase& c, const TemporaryInstallation& installation,
                                const QString& text)
{
    const bool main = QLatin1String(c.section) == QLatin1String("jdgl");
    const QString opening = main ? QStringLiteral("数据库初始化失败\n基础数据库 [jdgl]：")
                                 : QStringLiteral("会员卡数据库初始化失败\n会员数据库 [hygl]：");
    const QStringList missing = QString::fromUtf8(c.missingKeys).split(QLatin1Char(','), Qt::SkipEmptyParts);
    EXPECT_TRUE(text.startsWith(opening)) << text.toStdString();
    EXPECT_EQ(text.endsWith(CGlobal::NoDatabaseYetText()), c.notMadeYet) << text.toStdString();
    EXPECT_EQ(text.contains(QStringLiteral("数据库还没有建立")), c.notMadeYet) << text.toStdString();
    EXPECT_EQ(text.contains(QStringLiteral("Schemore")), c.notMadeYet || !missing.isEmpty()) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("No catalogue named"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("not-the-password")));
    if (!missing.isEmpty()) {
        // Named instead of whatever the engine would make of the gap.
        EXPECT_EQ(text, opening + CGlobal::MissingSettingsText(missing));
        EXPECT_FALSE(text.contains(QStringLiteral("authentication"))) << text.toStdString();
    } else if (!c.edits) {
        EXPECT_EQ(text, opening + QStringLiteral("global.dll 中还没有设置数据库\n") + CGlobal::NoDatabaseYetText());
    } else if (c.notMadeYet && c.engine == Engine::SQLite) {
        EXPECT_TRUE(text.contains(installation.Folder() + QStringLiteral("/never_made.db"))) << text.toStdString();
    } else if (c.notMadeYet) {
        const QString data = QString::fromUtf8(c.edits).section(QLatin1Char('='), 1);
        EXPECT_TRUE(text.contains(QStringLiteral("，数据库 ") + data)) << text.toStdString();
    }
}

} // namespace testsupport
