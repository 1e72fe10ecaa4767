// Contract companies without their dialogs, on both engines: the save that
// gives a company one price row per room type in one transaction, the key
// a new company is found by, the filters of the list and the price text.

#include "ReservationsFixture.h"

#include <reservations/ContractCompanies.h>

#include <Tablor/ADORecordset.h>
#include <Tablor/FaultInjection.h>

#include <platform/MessageBox.h>

#include <gtest/gtest.h>

namespace {

using testsupport::Engine;

// The id keeps its default, which SaveCompany takes as a new company; tests that update one set
// the id afterwards. The entrant is not filled in either, so a stored one comes from the save.
contract::ContractCompany Company(const QString& agreementNumber, const QString& name)
{
    contract::ContractCompany company;
    company.agreementNumber = agreementNumber;
    company.name = name;
    company.contact = QStringLiteral("王经理");
    company.phone = QStringLiteral("0571-88886666");
    company.fax = QStringLiteral("0571-88886667");
    company.address = QStringLiteral("西湖区文三路1号");
    return company;
}

class ContractCompanyTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // The engine may be missing on a machine; the skip then keeps the test body from running
        // on a desk without a database.
        if (!m_desk.Make(GetParam(), 1))
            GTEST_SKIP() << "no database for this engine";
    }

    // The room types of guest rooms with the prices given, in type order.
    std::vector<contract::RoomTypePrice> Prices(std::initializer_list<std::pair<double, double>> values)
    {
        // Asks for company 0, which has no price rows, and so gets every type of venue kind 1 at
        // zero.
        std::vector<contract::RoomTypePrice> prices = contract::RoomTypePrices(*m_desk.Db(), 1, 0);
        auto value = values.begin();
        for (contract::RoomTypePrice& price : prices) {
            // Fewer values than types leave the remaining types at 0.00, and values beyond the
            // last type are ignored. With {168, 10} alone only the first of the three types is
            // priced.
            if (value == values.end())
                break;
            price.price = value->first;
            price.rebate = value->second;
            ++value;
        }
        return prices;
    }

    // "type:price/rebate" of every price row of the company, by type.
    QStringList PriceRows(int companyId)
    {
        QStringList rows;
        CADORecordset rs(m_desk.Db());
        // The row key as second sort column keeps two rows of the same type in a fixed order,
        // which the test with duplicate rows compares.
        rs.Open(QStringLiteral("select * from tbl_base_xydwjg where nxydwsy=? order by nlxbh, nxydwjgsy"), {companyId});
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // arg writes a double in its short form, so 168.0 appears as 168 and 238.5 stays
            // 238.5. Up to six digits are shown, so a stored 210.004 would be visible.
            rows << QStringLiteral("%1:%2/%3")
                        .arg(rs.FieldInt(QStringLiteral("nlxbh")))
                        .arg(rs.FieldFloat(QStringLiteral("fxyjg")))
                        .arg(rs.FieldFloat(QStringLiteral("ffdje")));
        }
        return rows;
    }

    ReservationsDesk m_desk;
};

// Three room types belong to the venue kind but only two are given prices. The company is read
// back from the database, so the checks cover what was stored and not what was passed in.
TEST_P(ContractCompanyTest, NewCompanyGetsOnePriceRowPerRoomTypeOfTheVenueKind)
{
    const contract::CompanySaveResult result = contract::SaveCompany(
        *m_desk.Db(), Company(QStringLiteral("XY-001"), QStringLiteral("西湖科技")), Prices({{168, 10}, {238.5, 20}}),
        1);
    ASSERT_EQ(result.outcome, contract::CompanySaveOutcome::Saved) << result.message.toStdString();
    ASSERT_GT(result.companyId, 0);

    contract::ContractCompany stored;
    ASSERT_TRUE(contract::LoadCompany(*m_desk.Db(), result.companyId, stored));
    EXPECT_EQ(stored.agreementNumber, QStringLiteral("XY-001"));
    EXPECT_EQ(stored.name, QStringLiteral("西湖科技"));
    EXPECT_EQ(stored.contact, QStringLiteral("王经理"));
    EXPECT_EQ(stored.fax, QStringLiteral("0571-88886667"));
    EXPECT_EQ(stored.address, QStringLiteral("西湖区文三路1号"));
    // Company left the entrant empty; the save filled in the current user.
    EXPECT_EQ(stored.enteredBy, QStringLiteral("admin"));
    // Comparing with '' does not match a null, so this also shows that the two columns without a
    // field here are stored as empty texts.
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_base_xydw where strfx='' and strxyj=''")), 1);
    // The third type was left at 0.00 and still gets its row.
    EXPECT_EQ(PriceRows(result.companyId),
              (QStringList{QStringLiteral("1:168/10"), QStringLiteral("2:238.5/20"), QStringLiteral("3:0/0")}));
}

// Updates a company whose price rows are irregular: one row for type 1, two for type 2 and none
// for type 3.
TEST_P(ContractCompanyTest, SavingAgainKeepsOneRowPerTypeAndLeavesTheEntrantAlone)
{
    const int id = m_desk.AddCompany(QStringLiteral("XY-002"), QStringLiteral("钱塘贸易"), QStringLiteral("clerk"));
    m_desk.AddPrice(id, 1, 150, 5);
    // An older program left two rows for type 2.
    m_desk.AddPrice(id, 2, 200, 8);
    m_desk.AddPrice(id, 2, 201, 9);

    contract::ContractCompany company = Company(QStringLiteral("XY-002"), QStringLiteral("钱塘贸易集团"));
    // The id turns the save into an update of this company instead of an insert.
    company.id = id;
    // The first round has to add the row for type 3. The second finds a row for each type and must
    // add nothing, so a save that always inserted would show up here.
    for (int round = 0; round < 2; ++round) {
        const contract::CompanySaveResult result =
            contract::SaveCompany(*m_desk.Db(), company, Prices({{160, 6}, {210.004, 12}, {380, 30}}),
                                  1);
        ASSERT_EQ(result.outcome, contract::CompanySaveOutcome::Saved) << result.message.toStdString();
        EXPECT_EQ(result.companyId, id);
    }
    // Both rows of type 2 receive the new price; neither is deleted. The 210.004 passed in is
    // stored as 210, that is, rounded to whole cents.
    EXPECT_EQ(PriceRows(id), (QStringList{QStringLiteral("1:160/6"), QStringLiteral("2:210/12"),
                                          QStringLiteral("2:210/12"), QStringLiteral("3:380/30")}));
    contract::ContractCompany stored;
    ASSERT_TRUE(contract::LoadCompany(*m_desk.Db(), id, stored));
    EXPECT_EQ(stored.name, QStringLiteral("钱塘贸易集团"));
    // The save ran as another user, but the company keeps the user who first entered it.
    EXPECT_EQ(stored.enteredBy, QStringLiteral("clerk"));
}

TEST_P(ContractCompanyTest, NewCompanyIsFoundByTheKeyItsInsertReturned)
{
    // A company with a far higher id than the counter would hand out next
    // (another workstation's, or one moved in from elsewhere): the highest
    // id is not the new company's.
    m_desk.Run(QStringLiteral("insert into tbl_base_xydw (nxydwsy, strxyh, strxydw, strfx, strxyj, strlxr, strlxdh) "
                              "values (1000, 'OTHER', '别家', '', '', '', '')"));
    // A save that looked up the highest id after its insert would get 1000 here and attach the
    // prices to the wrong company.
    const contract::CompanySaveResult result = contract::SaveCompany(
        *m_desk.Db(), Company(QStringLiteral("XY-003"), QStringLiteral("新公司")), Prices({{99, 1}}),
        1);
    ASSERT_EQ(result.outcome, contract::CompanySaveOutcome::Saved) << result.message.toStdString();
    contract::ContractCompany stored;
    ASSERT_TRUE(contract::LoadCompany(*m_desk.Db(), result.companyId, stored));
    EXPECT_EQ(stored.agreementNumber, QStringLiteral("XY-003"));
    EXPECT_EQ(PriceRows(result.companyId).size(), 3);
    // The other company still has no price rows, so all three went to the key returned.
    EXPECT_TRUE(PriceRows(1000).isEmpty());
}

// Covers the refusals decided by the data itself. Each must leave both tables empty, so the counts
// at the end serve all three attempts.
TEST_P(ContractCompanyTest, RefusedSavesWriteNothing)
{
    const auto prices = Prices({{168, 10}});
    EXPECT_EQ(contract::SaveCompany(*m_desk.Db(), Company(QString(), QStringLiteral("无协议号")), prices,
                                    1)
                  .outcome,
              contract::CompanySaveOutcome::AgreementNumberMissing);
    // An agreement number of blanks only counts as missing, just like an empty one.
    EXPECT_EQ(contract::SaveCompany(*m_desk.Db(), Company(QStringLiteral("  "), QStringLiteral("空白")), prices,
                                    1)
                  .outcome,
              contract::CompanySaveOutcome::AgreementNumberMissing);

    // Deleted on another workstation while the dialog was open.
    const int id = m_desk.AddCompany(QStringLiteral("XY-004"), QStringLiteral("已删除"));
    ASSERT_TRUE(contract::DeleteCompany(*m_desk.Db(), id));
    contract::ContractCompany gone = Company(QStringLiteral("XY-004"), QStringLiteral("已删除"));
    gone.id = id;
    // The stale id must not bring the company back as a new row. The caller gets an outcome of its
    // own, so it can tell this from a failed statement.
    EXPECT_EQ(contract::SaveCompany(*m_desk.Db(), gone, prices, 1).outcome,
              contract::CompanySaveOutcome::CompanyGone);

    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_base_xydw")), 0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_base_xydwjg")), 0);
}

// Shows that the save is all or nothing: whichever statement fails, the company row and the price
// rows written before it must be gone again.
TEST_P(ContractCompanyTest, SaveBrokenAtItsLastPriceRowWritesNothing)
{
    const auto prices = Prices({{168, 10}, {238, 20}, {388, 30}});
    platform::MessageBoxScript boxes;
    // Each statement of the save in turn fails, up to the last price row.
    for (int failing = 1; failing <= 8; ++failing) {
        // Each round starts without leftovers from the one before, so the number given next counts
        // from the first statement of this save.
        tablor::testing::ClearFaults();
        tablor::testing::FailStatement(failing);
        const contract::CompanySaveResult result = contract::SaveCompany(
            *m_desk.Db(), Company(QStringLiteral("XY-005"), QStringLiteral("中途失败")), prices, 1);
        // Cleared before the counts below. If the save ended before the chosen statement was
        // reached, the fault would still be waiting and could hit one of the test's own queries.
        tablor::testing::ClearFaults();
        // Reached once the number exceeds the statements the save runs. The company is then really
        // stored, so the loop must stop: the empty tables expected in each failing round no longer
        // hold.
        if (result.outcome == contract::CompanySaveOutcome::Saved) {
            // Every statement of the save ran before the fault would have hit.
            EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_base_xydwjg")), 3);
            break;
        }
        EXPECT_EQ(result.outcome, contract::CompanySaveOutcome::Failed) << failing;
        EXPECT_FALSE(result.message.isEmpty());
        // From the second round on this also checks the rounds before, since anything they had
        // left behind would be counted here.
        EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_base_xydw")), 0) << failing;
        EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_base_xydwjg")), 0) << failing;
    }
}

// The result follows the room types and not the stored rows: a company with one price still gets
// three entries, and its row for type 2 lands at index 1.
TEST_P(ContractCompanyTest, RoomTypePricesShowZeroForTypesWithoutARow)
{
    const int id = m_desk.AddCompany(QStringLiteral("XY-006"), QStringLiteral("部分价格"));
    m_desk.AddPrice(id, 2, 238, 18);
    const std::vector<contract::RoomTypePrice> prices = contract::RoomTypePrices(*m_desk.Db(), 1, id);
    ASSERT_EQ(prices.size(), 3u);
    EXPECT_EQ(prices[0].typeName, QStringLiteral("标准间"));
    EXPECT_EQ(prices[0].price, 0.0);
    EXPECT_EQ(prices[1].typeName, QStringLiteral("豪华间"));
    EXPECT_EQ(prices[1].price, 238.0);
    EXPECT_EQ(prices[1].rebate, 18.0);
    EXPECT_EQ(prices[2].price, 0.0);
    // Hand-tag types belong to venue kind 2.
    EXPECT_EQ(contract::RoomTypePrices(*m_desk.Db(), 2, id).size(), 2u);
}

// Works from the stored rows, unlike the price list of the dialog: a type without a row is not
// mentioned, and a company without rows gives an empty text.
TEST_P(ContractCompanyTest, PriceTextJoinsEveryRowWithItsTypeName)
{
    const int id = m_desk.AddCompany(QStringLiteral("XY-007"), QStringLiteral("价格文本"));
    EXPECT_EQ(contract::PriceText(*m_desk.Db(), id), QString());
    // Type 2 is added before type 1, and the text keeps that order instead of sorting by type.
    m_desk.AddPrice(id, 2, 238, 18);
    m_desk.AddPrice(id, 1, 168.5, 0);
    m_desk.AddPrice(id, 99, 10, 1); // a type deleted since
    // The row of type 99 finds no name but is kept, so its entry begins directly with the colon.
    EXPECT_EQ(contract::PriceText(*m_desk.Db(), id),
              QStringLiteral("豪华间:房价238.00返佣18.00;标准间:房价168.50返佣0.00;:房价10.00返佣1.00;"));
}

RESERVATIONS_ENGINES(ContractCompanyTest);

TEST(SampleVenueCompanies, AreListedWithTheirPrices)
{
    ReservationsDesk desk;
    // With the third argument set, the installation already has companies and prices, so this test
    // adds none.
    ASSERT_TRUE(desk.Make(Engine::SQLite, 1, true));
    const std::vector<contract::CompanyListRow> rows = contract::FindCompanies(*desk.Db(), QString(), QString());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].company.name, QStringLiteral("西湖科技有限公司"));
    EXPECT_EQ(rows[0].priceText,
              QStringLiteral("标准间:房价138.00返佣10.00;豪华间:房价198.00返佣15.00;套房:房价398.00返佣30.00;"));
    EXPECT_EQ(rows[1].company.agreementNumber, QStringLiteral("XY-002"));
}

// ---------------------------------------------------------------------------
// The list's filters: beginnings of the two texts, typed characters taken
// as themselves. One table of named cases on one installation per engine.

struct FilterCase {
    // The name is shown by SCOPED_TRACE when a case fails. The two prefixes are combined: a
    // company must match both, and an empty one does not narrow the list.
    const char* name;
    const char* agreementPrefix;
    const char* namePrefix;
    const char* expected; // agreement numbers listed, in id order, joined by ','
};

// Taken as wildcards, "XY%" and "XY_" would each list all five numbers beginning with XY; taken
// literally each finds one. "Y100" finds nothing although three numbers contain it, because only
// the beginning counts. The lower-case "xy10" has to give the same result on both engines.
const FilterCase kFilterCases[] = {
    {"BothEmpty", "", "", "XY100,XY1000,XY%01,XY_02,AXY100,XY!03"},
    {"AgreementPrefix", "XY100", "", "XY100,XY1000"},
    {"OnlyFromTheStart", "Y100", "", ""},
    {"LettersInEitherCase", "xy10", "", "XY100,XY1000"},
    {"NamePrefix", "", "西湖", "XY100,AXY100"},
    {"BothFilters", "A", "西湖", "AXY100"},
    {"PercentIsLiteral", "XY%", "", "XY%01"},
    {"UnderscoreIsLiteral", "XY_", "", "XY_02"},
    {"EscapeCharacterIsLiteral", "XY!", "", "XY!03"},
    {"QuoteIsLiteral", "XY'", "", ""},
};

class CompanyFilterTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_desk.Make(GetParam(), 1))
            GTEST_SKIP() << "no database for this engine";
        // The companies are added in the order in which the expected lists name them, since the
        // keys grow with each insert. Moving one means changing the table of cases.
        m_desk.AddCompany(QStringLiteral("XY100"), QStringLiteral("西湖科技"));
        m_desk.AddCompany(QStringLiteral("XY1000"), QStringLiteral("钱塘贸易"));
        m_desk.AddCompany(QStringLiteral("XY%01"), QStringLiteral("百分之百"));
        m_desk.AddCompany(QStringLiteral("XY_02"), QStringLiteral("下划线"));
        m_desk.AddCompany(QStringLiteral("AXY100"), QStringLiteral("西湖分号"));
        m_desk.AddCompany(QStringLiteral("XY!03"), QStringLiteral("感叹号"));
    }

    ReservationsDesk m_desk;
};

TEST_P(CompanyFilterTest, ListsTheCompaniesThatBeginWithBothTexts)
{
    // The search only reads, so all cases can share one installation without affecting each other.
    for (const FilterCase& c : kFilterCases) {
        SCOPED_TRACE(c.name);
        // Starts false so that success has to be reported. Two cases expect no company, and a
        // failed read that returned nothing would otherwise pass for them.
        bool ok = false;
        const std::vector<contract::CompanyListRow> rows = contract::FindCompanies(
            *m_desk.Db(), QString::fromUtf8(c.agreementPrefix), QString::fromUtf8(c.namePrefix), &ok);
        EXPECT_TRUE(ok);
        QStringList listed;
        for (const contract::CompanyListRow& row : rows)
            listed << row.company.agreementNumber;
        // An empty list joins to an empty text, which is what the cases without a match expect.
        EXPECT_EQ(listed.join(QLatin1Char(',')), QString::fromUtf8(c.expected));
    }
}

RESERVATIONS_ENGINES(CompanyFilterTest);

} // namespace
