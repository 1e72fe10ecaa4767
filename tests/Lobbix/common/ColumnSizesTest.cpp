// The sizes the front desk's edits are held to are those of their columns
// in the schema.

#include <common/ColumnSizes.h>

#include <Schemore/SchemaDefinition.h>

#include <gtest/gtest.h>

namespace {

struct SizeCase {
    const char* table;
    const char* column;
    int size;
};

class ColumnSizesTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ColumnSizesTest, MatchesTheSchema)
{
    const schemore::TableDefinition* table =
        schemore::FindTable(schemore::MainTables(), QString::fromLatin1(GetParam().table));
    ASSERT_NE(table, nullptr);
    const schemore::ColumnDefinition* column = table->Column(QString::fromLatin1(GetParam().column));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->kind, schemore::ColumnKind::Varchar);
    EXPECT_EQ(column->size, GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Columns, ColumnSizesTest,
                         ::testing::Values(SizeCase{"tbl_base_bhsz", "strbhname", columnsize::kNumberName},
                                           SizeCase{"tbl_jz_kdbhsyb", "strbhname", columnsize::kNumberName},
                                           SizeCase{"tbl_system_zhm", "strdlzh", columnsize::kLoginName},
                                           SizeCase{"tbl_jz_kdjl", "strkdh", columnsize::kBillNumber},
                                           SizeCase{"tbl_jz_kdjl", "strbz", columnsize::kBillRemark},
                                           SizeCase{"tbl_jz_kdbhsyb", "strname", columnsize::kGuestName},
                                           SizeCase{"tbl_base_bhsz", "strMsbh", columnsize::kLockNumber},
                                           SizeCase{"tbl_base_bhsz", "strms", columnsize::kNumberDescription}),
                         [](const auto& info) {
                             return std::string(info.param.table) + "_" + info.param.column;
                         });

} // namespace
