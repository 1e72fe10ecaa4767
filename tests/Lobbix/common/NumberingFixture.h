#pragma once
// A scratch main database on each engine, made by the schema tool, for
// the numbers and name look-ups: the two counters and the type names.

#include <DatabaseTest.h>

#include <Schemore/SchemaProcedure.h>
#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/MessageBox.h>

#include <gtest/gtest.h>

#include <memory>

class NumberingDatabaseTest : public testsupport::EngineDatabaseTest {
protected:
    // The schema tool's own tables, counter keys included.
    std::unique_ptr<testsupport::ScratchDatabase> MakeScratch() const override
    {
        schemore::PrepareOptions options;
        options.compact = false;
        return std::make_unique<testsupport::ScratchDatabase>(GetParam(), testsupport::ScratchSchema::Main, options);
    }

    // The counter rows of a table as "dtrq|nxt|nxh" lines, in key order.
    // A NULL counter shows as 0.
    QStringList Rows(const QString& table)
    {
        CADORecordset rs(&m_db);
        QStringList rows;
        if (!rs.Open(QStringLiteral("select dtrq, nxt, nxh from %1 order by dtrq, nxt").arg(table)))
            return {QStringLiteral("<failed>")};
        for (; !rs.IsEOF(); rs.MoveNext())
            rows << QStringLiteral("%1|%2|%3")
                        .arg(rs.FieldODT(0).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                        .arg(rs.FieldInt(1))
                        .arg(rs.FieldInt(2));
        return rows;
    }
};

#define INSTANTIATE_NUMBERING_ON_BOTH_ENGINES(Suite) INSTANTIATE_ON_BOTH_ENGINES(Suite)
