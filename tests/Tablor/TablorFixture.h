#pragma once
// A scratch database on each engine with one table of every column kind.

#include <TestSupport.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/MessageBox.h>

#include <gtest/gtest.h>

class TablorTest : public ::testing::TestWithParam<testsupport::Engine> {
protected:
    void SetUp() override
    {
        m_scratch = std::make_unique<testsupport::ScratchDatabase>(GetParam());
        if (!m_scratch->Available())
            GTEST_SKIP() << "no PostgreSQL test cluster";
        ASSERT_EQ(m_db.Open(m_scratch->ConnectionString()), 1);
        QString error;
        ASSERT_TRUE(tablor::InstallServerFunctions(m_db, error)) << error.toStdString();
        Run(Pick("create table t_item (id integer primary key autoincrement, name varchar(10), code char(10), "
                 "amount float, qty int, dtwhen datetime, flag int default 0, pic image)",
                 "create table t_item (id serial primary key, name varchar(10), code char(10), "
                 "amount double precision, qty integer, dtwhen timestamp(0), flag integer default 0, pic bytea)"));
    }

    void TearDown() override
    {
        m_db.Close();
        m_scratch.reset();
    }

    bool IsSqlite() const { return GetParam() == testsupport::Engine::SQLite; }
    QString Pick(const char* sqlite, const char* postgres) const
    {
        return QString::fromUtf8(IsSqlite() ? sqlite : postgres);
    }

    // Runs a statement that must succeed.
    void Run(const QString& sql, const QVariantList& params = {})
    {
        CADORecordset rs(&m_db);
        platform::MessageBoxScript boxes;
        ASSERT_EQ(rs.Open(sql, params), 1) << sql.toStdString() << ": "
                                           << (boxes.Boxes().empty() ? std::string()
                                                                     : boxes.Boxes().front().text.toStdString());
    }

    // The first column of the first row of a query, as text.
    QString Scalar(const QString& sql, const QVariantList& params = {})
    {
        CADORecordset rs(&m_db);
        if (!rs.Open(sql, params) || rs.IsEOF())
            return QStringLiteral("<none>");
        return rs.FieldString(0);
    }

    int Count(const QString& table = QStringLiteral("t_item"))
    {
        return Scalar(QStringLiteral("select count(*) from ") + table).toInt();
    }

    void InsertItem(const QString& name, double amount, int qty)
    {
        Run(QStringLiteral("insert into t_item (name, amount, qty) values (?, ?, ?)"), {name, amount, qty});
    }

    std::unique_ptr<testsupport::ScratchDatabase> m_scratch;
    CADODatabase m_db;
};

inline std::string EngineParamName(const ::testing::TestParamInfo<testsupport::Engine>& info)
{
    return testsupport::EngineName(info.param);
}

#define INSTANTIATE_ON_BOTH_ENGINES(Suite)                                                                     \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(testsupport::AllEngines()), EngineParamName)
