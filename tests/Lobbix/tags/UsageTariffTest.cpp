// A usage record's tariff columns as the checkout's loader reads them from
// tbl_jz_kdbhsyb, on both engines; the one table of the tariff's columns
// against both tables of the schema.

#include <Varnik/NumberTariff.h>
#include <tags/TimeChargeCalculator.h>

#include <Schemore/SchemaDefinition.h>

#include <Installation.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <platform/DateTime.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <type_traits>

namespace {

// The engine is the test parameter, so the same insert and read run once for each engine that
// AllEngines() lists.
class UsageTariffRow : public ::testing::TestWithParam<testsupport::Engine> {};

TEST_P(UsageTariffRow, ReadsEveryTariffColumn)
{
    testsupport::TemporaryInstallation inst({GetParam(), 2, false});
    // The check comes before the connection is opened, so a machine without this engine reports a
    // skip and not a failed Open.
    if (!inst.Available())
        GTEST_SKIP() << "engine not available";
    CADODatabase db;
    ASSERT_EQ(db.Open(inst.MainConnectionString()), 1);
    CADORecordset rs(&db);
    // The 33 columns, placeholders and values pair up purely by position, so a new column has to
    // go into all three at the same place. The floating-point values all differ, so two such
    // columns swapped in the loader fail the checks below.
    ASSERT_EQ(rs.Open(QStringLiteral(
                          "insert into tbl_jz_kdbhsyb (strkdh,strbhname,dtkssj,dtjssj,nztbz,nbjsbjf,nfs,nsds,fjg,fwyjg,"
                          "fdesdjs,fdssdjs,fbtjg,fdesdbd,fdssdbd,fdysdbdsc,fdesdbdsc,fdssdbdsc,fdysdbdhjs,fdesdbdhjs,"
                          "fdssdbdhjs,strdysdks,strdesdks,strdssdks,nfzjs,nzdsj,njsfwf,fjsfwfjs,strfwfsd,ffwfjssd,"
                          "fbjzkl,nbjybdz,strbmmc) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                      {QStringLiteral("K1"), QStringLiteral("A08"), QStringLiteral("2026-03-10 16:00:00"),
                       QStringLiteral("2026-03-10 19:20:00"), 1, 0, 5, 2, 200.0, 20.0, 30.0, 40.0, 50.0, 80.0, 90.0,
                       3.0, 2.5, 4.0, 15.0, 25.0, 35.0, QStringLiteral("08:00:00"), QStringLiteral("18:00:00"),
                       QStringLiteral("23:00:00"), 1, 3, 1, 10.0, QStringLiteral("22:00:00"),
                       QStringLiteral("23:59:59"), 0.9, 1, QStringLiteral("桑拿部")}),
              1);
    ASSERT_EQ(rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where strkdh=?"), {QStringLiteral("K1")}), 1);
    // FromRecordset reads from the recordset's current row, so the test stops here if the select
    // found none.
    ASSERT_FALSE(rs.IsEOF());
    const UsageTariff r = UsageTariff::FromRecordset(rs);
    // Comparing the formatted text holds both engines to the same date and time, to the second.
    EXPECT_EQ(platform::FormatDateTime(r.dtkssj), QStringLiteral("2026-03-10 16:00:00"));
    EXPECT_EQ(platform::FormatDateTime(r.dtjssj), QStringLiteral("2026-03-10 19:20:00"));
    EXPECT_EQ(r.nztbz, 1);
    EXPECT_EQ(r.nbjsbjf, 0);
    EXPECT_EQ(r.nfs, 5);
    EXPECT_EQ(r.nsds, 2);
    EXPECT_DOUBLE_EQ(r.fjg, 200);
    EXPECT_DOUBLE_EQ(r.fwyjg, 20);
    EXPECT_DOUBLE_EQ(r.fdesdjs, 30);
    EXPECT_DOUBLE_EQ(r.fdssdjs, 40);
    EXPECT_DOUBLE_EQ(r.fbtjg, 50);
    EXPECT_DOUBLE_EQ(r.fdesdbd, 80);
    EXPECT_DOUBLE_EQ(r.fdssdbd, 90);
    EXPECT_DOUBLE_EQ(r.fdysdbdsc, 3);
    EXPECT_DOUBLE_EQ(r.fdesdbdsc, 2.5);
    EXPECT_DOUBLE_EQ(r.fdssdbdsc, 4);
    EXPECT_DOUBLE_EQ(r.fdysdbdhjs, 15);
    EXPECT_DOUBLE_EQ(r.fdesdbdhjs, 25);
    EXPECT_DOUBLE_EQ(r.fdssdbdhjs, 35);
    EXPECT_EQ(r.strdysdks, QStringLiteral("08:00:00"));
    EXPECT_EQ(r.strdesdks, QStringLiteral("18:00:00"));
    EXPECT_EQ(r.strdssdks, QStringLiteral("23:00:00"));
    EXPECT_EQ(r.nfzjs, 1);
    EXPECT_EQ(r.nzdsj, 3);
    EXPECT_EQ(r.njsfwf, 1);
    EXPECT_DOUBLE_EQ(r.fjsfwfjs, 10);
    EXPECT_EQ(r.strfwfsd, QStringLiteral("22:00:00"));
    // Unlike the other columns with an f prefix, this one holds text: a time of day, like
    // strfwfsd.
    EXPECT_EQ(r.ffwfjssd, QStringLiteral("23:59:59"));
    // 0.9 has no exact binary form. Kept in single precision it comes back as about 0.89999998,
    // which EXPECT_DOUBLE_EQ would refuse; the other fractional value, 2.5, is exact in either
    // precision.
    EXPECT_NEAR(r.fbjzkl, 0.9, 1e-6);
    EXPECT_EQ(r.nbjybdz, 1);
    EXPECT_EQ(r.strbhname, QStringLiteral("A08"));
    EXPECT_EQ(r.strbmmc, QStringLiteral("桑拿部"));
}

INSTANTIATE_TEST_SUITE_P(Engines, UsageTariffRow, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const ::testing::TestParamInfo<testsupport::Engine>& info) {
                             // The engine's name replaces the index in the test's name; gtest
                             // needs these names to be unique and free of punctuation.
                             return testsupport::EngineName(info.param);
                         });

// The kind of a column that holds a field of the tariff.
schemore::ColumnKind KindOf(const NumberTariffColumn& column)
{
    // The column's field is a variant of pointers to members of NumberTariff, and the visit picks
    // the branch by the member's type. The declval expression is never evaluated, so no tariff
    // object is needed.
    return std::visit(
        [](auto member) {
            using Field = std::decay_t<decltype(std::declval<NumberTariff&>().*member)>;
            // Applying the pointer to an lvalue gives a reference such as double&, and decay_t
            // strips it so that is_same_v can match. Whatever is neither double nor int counts as
            // text, so a field of a further type needs its own branch.
            if constexpr (std::is_same_v<Field, double>)
                return schemore::ColumnKind::Float;
            else if constexpr (std::is_same_v<Field, int>)
                return schemore::ColumnKind::Int;
            else
                return schemore::ColumnKind::Varchar;
        },
        column.field);
}

TEST(NumberTariffColumns, EachValueHasOneColumnOfItsKindInBothTables)
{
    const schemore::TableDefinition* number = schemore::FindTable(schemore::MainTables(), QStringLiteral("tbl_base_bhsz"));
    const schemore::TableDefinition* usage = schemore::FindTable(schemore::MainTables(), QStringLiteral("tbl_jz_kdbhsyb"));
    // Both pointers are dereferenced in the loop, so a table missing from the schema has to end
    // the test here.
    ASSERT_TRUE(number && usage);
    std::set<std::string> numberColumns;
    std::set<std::string> usageColumns;
    for (const NumberTariffColumn& column : tariff::Columns()) {
        // Adds the usage column's name to each failure in this pass, since the checks themselves
        // don't show which column they were on.
        SCOPED_TRACE(column.usageColumn);
        const schemore::ColumnDefinition* inNumber = number->Column(QLatin1String(column.numberColumn));
        const schemore::ColumnDefinition* inUsage = usage->Column(QLatin1String(column.usageColumn));
        ASSERT_TRUE(inNumber && inUsage);
        EXPECT_EQ(inNumber->kind, KindOf(column));
        EXPECT_EQ(inUsage->kind, KindOf(column));
        // insert().second is false when the name is already in the set. The two sets stay apart
        // because one name may rightly occur on both sides: fwyjg is a column of each table, in
        // different pairs.
        EXPECT_TRUE(numberColumns.insert(column.numberColumn).second) << "read twice";
        EXPECT_TRUE(usageColumns.insert(column.usageColumn).second) << "written twice";
    }
    // The loop only checks columns that are listed, so the fixed count is what notices one dropped
    // from the list. Adding a column means raising it.
    EXPECT_EQ(tariff::Columns().size(), 28u);
    // The four segment prices the usage record names otherwise.
    const std::map<std::string, std::string> renamed{
        {"fytjg", "fjg"}, {"fxsjg", "fwyjg"}, {"fysk", "fbtjg"}, {"fwyjg", "fdesdjs"}, {"fbtjg", "fdesdbd"}};
    for (const NumberTariffColumn& column : tariff::Columns()) {
        const auto it = renamed.find(column.numberColumn);
        // A column outside the map must have the same name in both tables. For one in the map,
        // number column fwyjg has to go to fdesdjs, while usage column fwyjg is filled from fxsjg.
        EXPECT_EQ(column.usageColumn, it == renamed.end() ? std::string(column.numberColumn) : it->second);
    }
}

} // namespace
