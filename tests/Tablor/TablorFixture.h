/*
 * Builds t_item through m_db before each test, once the base set-up has succeeded, and gives tests
 * short helpers to fill and count it.
 */
#pragma once
// A scratch database on each engine with one table of every column kind.

#include <DatabaseTest.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/MessageBox.h>

#include <gtest/gtest.h>

class TablorTest : public testsupport::EngineDatabaseTest {
protected:
    void SetUp() override
    {
        EngineDatabaseTest::SetUp();
        // A skip or fatal failure in the base set-up only returns from that call, so without this
        // check the statements below would still run.
        if (IsSkipped() || HasFatalFailure())
            return;
        QString error;
        ASSERT_TRUE(tablor::InstallServerFunctions(m_db, error)) << error.toStdString();
        Run(Pick("create table t_item (id integer primary key autoincrement, name varchar(10), code char(10), "
                 "amount float, qty int, dtwhen datetime, flag int default 0, pic image)",
                 "create table t_item (id serial primary key, name varchar(10), code char(10), "
                 "amount double precision, qty integer, dtwhen timestamp(0), flag integer default 0, pic bytea)"));
    }

    int Count(const QString& table = QStringLiteral("t_item"))
    {
        // The name becomes part of the SQL text, as a placeholder cannot stand for a table.
        return Scalar(QStringLiteral("select count(*) from ") + table).toInt();
    }

    void InsertItem(const QString& name, double amount, int qty)
    {
        // Columns left out stay null, except id, which the engine numbers, and flag, which
        // defaults to 0.
        Run(QStringLiteral("insert into t_item (name, amount, qty) values (?, ?, ?)"), {name, amount, qty});
    }
};
