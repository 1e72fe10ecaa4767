// The sizes the front desk's edits are held to are those of their columns
// in the schema.

#include <common/ColumnSizes.h>

#include <Schemore/SchemaDefinition.h>

#include <gtest/gtest.h>

namespace {

// Ties one size constant to one column of the schema. The names are string literals, so the
// pointers stay valid however often gtest copies the case.
struct SizeCase {
    const char* table;
    const char* column;
    // Filled from a columnsize constant, never from a literal number, so the test compares the two
    // definitions instead of a third copy of the size.
    int size;
};

// Needs no database: the cases are looked up in the table definitions held in memory.
class ColumnSizesTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ColumnSizesTest, MatchesTheSchema)
{
    // The lookup is by name and gives a pointer, null when the main tables have no such table. A
    // renamed table therefore shows up as a failed case.
    const schemore::TableDefinition* table =
        schemore::FindTable(schemore::MainTables(), QString::fromLatin1(GetParam().table));
    // ASSERT instead of EXPECT, because the next line dereferences the pointer; the same holds for
    // the column below. A misspelt name ends its own case, and the other columns are still
    // checked.
    ASSERT_NE(table, nullptr);
    const schemore::ColumnDefinition* column = table->Column(QString::fromLatin1(GetParam().column));
    ASSERT_NE(column, nullptr);
    // The kind is checked as well as the size, so a column that changes to another type fails even
    // if its size number happens to stay the same.
    EXPECT_EQ(column->kind, schemore::ColumnKind::Varchar);
    // Equality, not an upper limit: a column made wider or narrower without its constant fails
    // either way. The two have to be changed together.
    EXPECT_EQ(column->size, GetParam().size);
}

// Some constants serve several columns: kNumberName stands for strbhname in three tables, and
// kLoginName, kDocumentNumber and kBillMember for two columns each. Those columns must keep one
// common size, or the constant has to be split. The reverse also occurs: strbz has a separate
// constant in each of its three tables. A new constant is checked only once it has a row here.
INSTANTIATE_TEST_SUITE_P(Columns, ColumnSizesTest,
                         ::testing::Values(SizeCase{"tbl_base_bhsz", "strbhname", columnsize::kNumberName},
                                           SizeCase{"tbl_jz_kdbhsyb", "strbhname", columnsize::kNumberName},
                                           SizeCase{"tbl_system_zhm", "strdlzh", columnsize::kLoginName},
                                           SizeCase{"tbl_base_jsgl", "strjsbh", columnsize::kTechnicianNumber},
                                           SizeCase{"tbl_base_xsry", "strxsbh", columnsize::kSalesNumber},
                                           SizeCase{"tbl_dy_ddkwb", "strxfkw", columnsize::kTaste},
                                           SizeCase{"tbl_print_dyxh", "strbz", columnsize::kJobRemark},
                                           SizeCase{"tbl_jz_bkxfb", "strxfxmname", columnsize::kLineName},
                                           SizeCase{"tbl_jz_bkxfb", "strbmmc", columnsize::kLineDepartment},
                                           SizeCase{"tbl_base_xfxm", "strxmbh", columnsize::kItemCode},
                                           SizeCase{"tbl_base_xfxm", "strxmjp", columnsize::kItemInitials},
                                           SizeCase{"tbl_tc_tcb", "strtcmc", columnsize::kSetMealName},
                                           SizeCase{"tbl_jz_kdjl", "strdjh", columnsize::kDocumentNumber},
                                           SizeCase{"tbl_jz_kdjl", "strbz", columnsize::kBillRemark},
                                           SizeCase{"tbl_jz_skjl", "strdjh", columnsize::kDocumentNumber},
                                           SizeCase{"tbl_cz_yjgl", "strfjh", columnsize::kDepositRoom},
                                           SizeCase{"tbl_cz_yjgl", "strName", columnsize::kDepositName},
                                           SizeCase{"tbl_cz_yjgl", "strZj", columnsize::kDepositId},
                                           SizeCase{"tbl_cz_yjgl", "strbz", columnsize::kDepositRemark},
                                           SizeCase{"tbl_base_xydw", "strxyh", columnsize::kAgreementNumber},
                                           SizeCase{"tbl_base_xydw", "strxydw", columnsize::kCompanyName},
                                           SizeCase{"tbl_base_xydw", "strlxr", columnsize::kCompanyContact},
                                           SizeCase{"tbl_base_xydw", "strlxdh", columnsize::kCompanyPhone},
                                           SizeCase{"tbl_base_xydw", "strCz", columnsize::kCompanyFax},
                                           SizeCase{"tbl_base_xydw", "strdz", columnsize::kCompanyAddress},
                                           SizeCase{"tbl_base_xydw", "strdlzh", columnsize::kLoginName},
                                           SizeCase{"tbl_yd_ydb", "strbhname", columnsize::kNumberName},
                                           SizeCase{"tbl_yd_ydb", "strydr", columnsize::kReserverName},
                                           SizeCase{"tbl_yd_ydb", "strlxfs", columnsize::kReservationContact},
                                           SizeCase{"tbl_jz_kdbhsyb", "strname", columnsize::kGuestName},
                                           SizeCase{"tbl_jz_kdbhsyb", "strzjlx", columnsize::kIdType},
                                           SizeCase{"tbl_jz_kdbhsyb", "strzjhm", columnsize::kIdNumber},
                                           SizeCase{"tbl_jz_kdbhsyb", "strJtzz", columnsize::kGuestAddress},
                                           SizeCase{"tbl_jz_kdbhsyb", "strLxdh", columnsize::kGuestPhone},
                                           SizeCase{"tbl_jz_kdjl", "strkdh", columnsize::kBillNumber},
                                           SizeCase{"tbl_jz_kdjl", "fkh", columnsize::kBillMember},
                                           SizeCase{"tbl_jz_skjl", "fkh", columnsize::kBillMember},
                                           SizeCase{"tbl_base_bhsz", "strMsbh", columnsize::kLockNumber},
                                           SizeCase{"tbl_base_bhsz", "strms", columnsize::kNumberDescription}),
                         [](const auto& info) {
                             // Joins table and column, as in "tbl_jz_kdjl_strbz", since a column
                             // name alone repeats across tables and gtest needs unique names. The
                             // std::string comes first because two char pointers cannot be added.
                             // Listing the same pair twice would produce a duplicate name.
                             return std::string(info.param.table) + "_" + info.param.column;
                         });

} // namespace
