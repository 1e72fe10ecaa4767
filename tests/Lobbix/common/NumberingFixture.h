#pragma once
// A scratch main database on each engine, made by the schema tool, for
// the numbers and name look-ups: the two counters and the type names.

#include <TestSupport.h>

#include <Schemore/SchemaProcedure.h>
#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/MessageBox.h>

#include <gtest/gtest.h>

#include <memory>

class NumberingDatabaseTest : public ::testing::TestWithParam<testsupport::Engine> {
protected:
    void SetUp() override
    {
        m_scratch = std::make_unique<testsupport::ScratchDatabase>(GetParam());
        if (!m_scratch->Available())
            GTEST_SKIP() << "no PostgreSQL test cluster";
        ASSERT_EQ(m_db.Open(m_scratch->ConnectionString()), 1);
        // The schema tool's own tables, counter keys included.
        schemore::PrepareReport report;
        schemore::PrepareOptions options;
        options.compact = false;
        ASSERT_TRUE(schemore::PrepareMainDatabase(m_scratch->ConnectionString(), report, options));
    }

    void TearDown() override
    {
        m_db.Close();
        m_scratch.reset();
    }

    // Runs a statement that must succeed.
    void Run(const QString& sql, const QVariantList& params = {})
    {
        platform::MessageBoxScript boxes;
        CADORecordset rs(&m_db);
        ASSERT_EQ(rs.Open(sql, params), 1)
            << sql.toStdString() << ": "
            << (boxes.Boxes().empty() ? std::string() : boxes.Boxes().front().text.toStdString());
    }

    // The counter rows of a table as "dtrq|nxt|nxh" lines, in key order.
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

    std::unique_ptr<testsupport::ScratchDatabase> m_scratch;
    CADODatabase m_db;
};

inline std::string NumberingEngineName(const ::testing::TestParamInfo<testsupport::Engine>& info)
{
    return testsupport::EngineName(info.param);
}

#define INSTANTIATE_NUMBERING_ON_BOTH_ENGINES(Suite)                                                           \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(testsupport::AllEngines()), NumberingEngineName)
