#include "DatabaseTest.h"

#include <Tablor/ADORecordset.h>

#include <platform/DateTime.h>
#include <platform/MessageBox.h>

namespace testsupport {

namespace {

bool IsAmountColumn(const QString& name)
{
    return name.startsWith(u'f', Qt::CaseInsensitive) && name.compare(QLatin1String("fkh"), Qt::CaseInsensitive)
        && name.compare(QLatin1String("fTgfp"), Qt::CaseInsensitive);
}

bool IsDateColumn(const QString& name)
{
    return name.startsWith(QLatin1String("dt"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("Date"), Qt::CaseInsensitive);
}

// The first row's value as `read` takes it; `none` when the query fails or
// returns no row.
template <class Value, class Read>
Value ReadFirst(CADODatabase* db, const QString& sql, const QVariantList& params, Value none, Read read)
{
    platform::MessageBoxScript boxes;
    CADORecordset rs(db);
    if (!rs.Open(sql, params) || rs.IsEOF())
        return none;
    return read(rs);
}

} // namespace

void RunStatement(CADODatabase* db, const QString& sql, const QVariantList& params)
{
    platform::MessageBoxScript boxes;
    CADORecordset rs(db);
    EXPECT_EQ(rs.Open(sql, params), 1)
        << sql.toStdString() << ": "
        << (boxes.Boxes().empty() ? std::string() : boxes.Boxes().front().text.toStdString());
}

int ReadCount(CADODatabase* db, const QString& sql, const QVariantList& params)
{
    return ReadFirst(db, sql, params, -1, [](CADORecordset& rs) { return rs.FieldInt(0); });
}

double ReadAmount(CADODatabase* db, const QString& sql, const QVariantList& params)
{
    return ReadFirst(db, sql, params, -1.0, [](CADORecordset& rs) { return rs.FieldFloat(0); });
}

QString ReadText(CADODatabase* db, const QString& sql, const QVariantList& params)
{
    return ReadFirst(db, sql, params, QStringLiteral("<none>"), [](CADORecordset& rs) { return rs.FieldString(0); });
}

QStringList ReadRows(CADODatabase* db, const QString& sql, const QVariantList& params, RowCells cells)
{
    platform::MessageBoxScript boxes;
    CADORecordset rs(db);
    if (!rs.Open(sql, params))
        return {QStringLiteral("<query failed>")};
    QStringList rows;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QStringList row;
        for (int column = 0; column < rs.FieldCount(); ++column) {
            const QString name = rs.FieldName(column);
            if (cells == RowCells::Money && IsAmountColumn(name))
                row << QString::asprintf("%.2f", rs.FieldFloat(column));
            else if (cells == RowCells::Money && IsDateColumn(name))
                row << platform::FormatDateTime(rs.FieldODT(column));
            else
                row << rs.FieldString(column);
        }
        rows << row.join(u'|');
    }
    return rows;
}

void EngineDatabaseTest::SetUp()
{
    m_scratch = std::make_unique<ScratchDatabase>(GetParam());
    if (!m_scratch->Available())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    ASSERT_EQ(m_db.Open(m_scratch->ConnectionString()), 1);
}

void EngineDatabaseTest::TearDown()
{
    m_db.Close();
    m_scratch.reset();
}

} // namespace testsupport
