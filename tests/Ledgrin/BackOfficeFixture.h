/*
 * Puts the process-wide state that the program's pages rely on in place for one test and takes it
 * down again. Constructing a BackOffice creates the installation, then redirects the user
 * settings, opens both contexts and registers the application object; the destructor undoes this.
 * The free functions work through the connection of g_mainGlobal, so they need a living BackOffice
 * whose Available() is true. Because the contexts, the settings path and the current application
 * are shared by the whole process, two BackOffice objects must not live at the same time.
 */
#pragma once
// A back office to test against: a temporary installation (SQLite or
// PostgreSQL) with both contexts open on g_mainGlobal and g_memberGlobal,
// a message-box script, a per-user profile folder of the test's own, and
// helpers that add accounts with chosen rights and log one in.

#include <Installation.h>

#include <pages/LedgrinApp.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/FaultInjection.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>

#include <platform/MessageBox.h>

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>

namespace backoffice {

// A rights text with exactly the given rights.
inline QString RightsText(std::initializer_list<int> rights, int length = 92)
{
    // Rights are numbered from 1, so right n is the character at n - 1 and must lie between 1 and
    // length. For example, {1, 3} with length 4 gives "1010".
    QString text(length, QLatin1Char('0'));
    for (int right : rights)
        text[right - 1] = QLatin1Char('1');
    return text;
}

// Adds an account (password stored hashed) and returns its number.
inline int AddAccount(const QString& login, const QString& password, const QString& rights,
                      const QString& name = QString())
{
    CADORecordset rs(g_mainGlobal.GetConnection());
    // A comparison with NULL is never true in SQL, so this opens the table's columns without any
    // row, ready for AddNew.
    rs.Open(QStringLiteral("select * from tbl_system_zhm where nzhindex=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("strdlzh"), login);
    rs.SetField(QStringLiteral("strdlkl"), CGlobal::AccountPasswordHash(password));
    rs.SetField(QStringLiteral("strName"), name.isEmpty() ? login : name);
    rs.SetField(QStringLiteral("strqx"), rights);
    rs.Update();
    // Read after Update, when the new row has been written and has its number.
    return rs.FieldInt(QStringLiteral("nzhindex"));
}

// Rows of a query's first column, as text.
inline QStringList Column(const QString& sql, const QVariantList& params = {})
{
    QStringList values;
    CADORecordset rs(g_mainGlobal.GetConnection());
    // A query that fails gives an empty list, just like one that finds no rows.
    if (rs.Open(sql, params)) {
        for (; !rs.IsEOF(); rs.MoveNext())
            values << rs.FieldString(0);
    }
    return values;
}

inline int Count(const QString& table, const QString& condition = QString(), const QVariantList& params = {})
{
    CADORecordset rs(g_mainGlobal.GetConnection());
    QString sql = QStringLiteral("select count(*) as n from ") + table;
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    // -1 stands for a query that failed, so it cannot be mistaken for a count of 0.
    return rs.Open(sql, params) && !rs.IsEOF() ? rs.FieldInt(0) : -1;
}

class BackOffice {
public:
    explicit BackOffice(testsupport::Engine engine = testsupport::Engine::SQLite)
        : m_installation({engine, 1, false})
    {
        // Without an installation the shared state stays untouched, and the destructor makes the
        // same check before it closes or restores anything.
        if (!m_installation.Available())
            return;
        // Remembered before the path is redirected, so that the destructor can put it back.
        m_defaultProfile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_profile.path());
        // The member context is opened only if the main one was; Available() is true only when
        // both are open.
        m_open = g_mainGlobal.InitGlobal(m_installation.MainConnectionString()) == 1
                 && g_memberGlobal.InitGlobal(m_installation.MemberConnectionString()) == 1;
        g_mainGlobal.m_nzhindex = 1;
        m_app.m_strAppDir = m_installation.Folder();
        SetCurrentLedgrinApp(&m_app);
    }
    ~BackOffice()
    {
        // Faults and the server clock are process-wide too, so what a test left set must not reach
        // the next one.
        tablor::testing::ClearFaults();
        tablor::ReleaseServerClock();
        // m_app is destroyed right after this body, so the pointer to it has to go first.
        SetCurrentLedgrinApp(nullptr);
        g_mainGlobal.m_nzhindex = 0;
        if (m_installation.Available()) {
            g_mainGlobal.GetConnection()->Close();
            g_memberGlobal.GetConnection()->Close();
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_defaultProfile);
        }
    }
    bool Available() const { return m_installation.Available() && m_open; }
    testsupport::TemporaryInstallation& Installation() { return m_installation; }
    CLedgrinApp& App() { return m_app; }
    platform::MessageBoxScript& Boxes() { return m_boxes; }

private:
    // Declared first and therefore destroyed last, after the destructor's body has closed the
    // connections into it.
    testsupport::TemporaryInstallation m_installation;
    QTemporaryDir m_profile;
    QString m_defaultProfile;
    bool m_open = false;
    CLedgrinApp m_app;
    platform::MessageBoxScript m_boxes;
};

} // namespace backoffice
