// Rows looked up by bound keys in runs of at most 500: every key's rows
// come back, in the statement's order, however many keys there are; no
// keys run no statement; the rows' locks are taken inside a transaction.

#include <common/KeyLookups.h>

#include <DatabaseTest.h>
#include <QueryPlans.h>

#include <Tablor/ADORecordset.h>

#include <map>

namespace {

class KeyLookupsTest : public testsupport::EngineDatabaseTest {
protected:
    void SetUp() override
    {
        EngineDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Run("create table t (k varchar(20), n integer, v integer)");
        // Keys K0000 .. K1199, two rows each, written in reverse order of n.
        m_db.BeginTrans();
        for (int key = 0; key < kKeys; ++key)
            for (int n : {2, 1})
                Run("insert into t (k, n, v) values (?, ?, ?)", {Key(key), n, key * 10 + n});
        m_db.CommitTrans();
    }
    static QString Key(int key) { return QStringLiteral("K%1").arg(key, 4, 10, QLatin1Char('0')); }
    static constexpr int kKeys = 1200;
};

TEST_P(KeyLookupsTest, EveryKeysRowsComeBackInTheStatementsOrder)
{
    QStringList keys;
    for (int key = kKeys - 1; key >= 0; --key)
        keys << Key(key);
    keys << QStringLiteral("nobody");
    std::map<QString, QList<int>> rows;
    std::vector<testsupport::RecordedStatement> statements;
    {
        testsupport::StatementRecording recording;
        lobbix::ForKeys(m_db, QStringLiteral("select k, v from t where n>? and k in (%1) order by n"), {0}, keys,
                        [&](CADORecordset& rs) { rows[rs.FieldString(0)] << rs.FieldInt(1); });
        statements = recording.Statements();
    }
    EXPECT_EQ(statements.size(), 3u); // 1,201 keys: 500, 500 and 201
    ASSERT_EQ(rows.size(), size_t(kKeys));
    for (int key : {0, 499, 500, 1199})
        EXPECT_EQ(rows[Key(key)], (QList<int>{key * 10 + 1, key * 10 + 2})) << key;
}

TEST_P(KeyLookupsTest, NoKeysRunNoStatement)
{
    testsupport::StatementRecording recording;
    int rows = 0;
    lobbix::ForKeys(m_db, QStringLiteral("select k from t where k in (%1)"), {}, {}, [&](CADORecordset&) { ++rows; });
    EXPECT_EQ(rows, 0);
    EXPECT_TRUE(recording.Statements().empty());
}

TEST_P(KeyLookupsTest, ForUpdateReadsTheRowsInsideTheTransaction)
{
    QStringList keys;
    for (int key = 0; key < 700; ++key)
        keys << Key(key);
    int rows = 0;
    m_db.RunInTransaction([&] {
        lobbix::ForKeysForUpdate(m_db, QStringLiteral("select k from t where k in (%1) order by k"), {}, keys,
                                 [&](CADORecordset&) { ++rows; });
    });
    EXPECT_EQ(rows, 1400);
}

INSTANTIATE_ON_BOTH_ENGINES(KeyLookupsTest);

} // namespace
