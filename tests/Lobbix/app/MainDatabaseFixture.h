#pragma once
// A temporary main database made by the schema tool's own procedure (with
// its administrator "admin" / "7305"; a copy of the run's prepared one),
// opened on g_mainGlobal, plus a per-user profile folder of the test's
// own, so no test touches the real profile.

#include <DatabaseTest.h>
#include <PreparedInstallation.h>

#include <common/AppContext.h>

#include <Schemore/SchemaProcedure.h>
#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/FaultInjection.h>
#include <Varnik/Global.h>

#include <platform/MessageBox.h>

#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class MainDatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_defaultProfilePath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder.path() + QStringLiteral("/profile"));

        const QString connection = schemore::BuildConnectionString(QStringLiteral("SQLite"), m_folder.path(),
                                                                   QStringLiteral("hotel"), QString(), QString());
        // What PrepareMainDatabase makes there, copied from the run's prepared one.
        QString error;
        ASSERT_TRUE(testsupport::CopyPreparedDatabase(QString(), testsupport::ScratchSchema::Main,
                                                      schemore::PrepareOptions(), m_folder.path(),
                                                      QStringLiteral("hotel"), error))
            << error.toStdString();
        ASSERT_EQ(g_mainGlobal.InitGlobal(connection), 1);
        g_mainGlobal.m_nzhindex = 0;
        m_admin = AccountOf(QStringLiteral("admin"));
        ASSERT_GT(m_admin, 0);
    }

    void TearDown() override
    {
        tablor::testing::ClearFaults();
        g_mainGlobal.m_nzhindex = 0;
        g_mainGlobal.GetConnection()->Close();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_defaultProfilePath);
    }

    // Adds an account with the password stored as the suite stores it;
    // returns its number.
    int AddAccount(const QString& login, const QString& password)
    {
        CADORecordset rs(g_mainGlobal.GetConnection());
        EXPECT_EQ(rs.Open(QStringLiteral("insert into tbl_system_zhm (strdlzh,strdlkl,strName,strqx) values (?,?,?,?)"),
                          {login, CGlobal::AccountPasswordHash(password), login, QString()}),
                  1);
        return AccountOf(login);
    }

    int AccountOf(const QString& login)
    {
        CADORecordset rs(g_mainGlobal.GetConnection());
        if (!rs.Open(QStringLiteral("select nzhindex from tbl_system_zhm where strdlzh=?"), {login}) || rs.IsEOF())
            return 0;
        return rs.FieldInt(0);
    }

    QString StoredPassword(int account)
    {
        return testsupport::ReadText(g_mainGlobal.GetConnection(),
                                     QStringLiteral("select strdlkl from tbl_system_zhm where nzhindex=?"), {account});
    }

    // The operation log as "account|text" lines, oldest first.
    QStringList LogRows()
    {
        return testsupport::ReadRows(g_mainGlobal.GetConnection(),
                                     QStringLiteral("select nzhindex, strsj from tbl_system_logm order by nrzsy"));
    }

    QString LastUser()
    {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lobbix"),
                         QStringLiteral("Lobbix"))
            .value(QStringLiteral("system/lastuser"), QStringLiteral("<absent>"))
            .toString();
    }

    QTemporaryDir m_folder;
    QString m_defaultProfilePath;
    int m_admin = 0;
};
