/*
 * Reads and writes contract companies and their agreed room prices over a connection the caller
 * passes in. The list search gathers the matching companies first and then builds a price text for
 * each, while the edit path loads one company and a price entry for each room type of a venue
 * kind. Saving runs in one transaction: the company row comes first, because a new company's id
 * must exist before its price rows can refer to it. Most read functions turn a failed query into
 * an empty or false result, whereas the save catches the database error and returns its text.
 */
#include "ContractCompanies.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/LikePattern.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/Money.h>

#include <map>

namespace contract {

namespace {

// Reads the recordset's current row, so the caller must have checked that it is not at its end.
// The query has to deliver all the columns named here.
ContractCompany ReadCompany(CADORecordset& rs)
{
    ContractCompany company;
    company.id = rs.FieldInt(QStringLiteral("nxydwsy"));
    company.agreementNumber = rs.FieldString(QStringLiteral("strxyh"));
    company.name = rs.FieldString(QStringLiteral("strxydw"));
    company.contact = rs.FieldString(QStringLiteral("strlxr"));
    company.phone = rs.FieldString(QStringLiteral("strlxdh"));
    company.fax = rs.FieldString(QStringLiteral("strCz"));
    company.enteredBy = rs.FieldString(QStringLiteral("strdlzh"));
    company.address = rs.FieldString(QStringLiteral("strdz"));
    return company;
}

// The fields both an added and an updated company write; the two columns
// no screen shows are written empty.
void WriteCompanyFields(CADORecordset& rs, const ContractCompany& company)
{
    const QString empty = QStringLiteral("");
    rs.SetField(QStringLiteral("strxyh"), company.agreementNumber);
    rs.SetField(QStringLiteral("strxydw"), company.name);
    // An update clears these two columns as well, whatever the row held before.
    rs.SetField(QStringLiteral("strfx"), empty);
    rs.SetField(QStringLiteral("strxyj"), empty);
    rs.SetField(QStringLiteral("strlxr"), company.contact);
    rs.SetField(QStringLiteral("strlxdh"), company.phone);
    rs.SetField(QStringLiteral("strCz"), company.fax);
    rs.SetField(QStringLiteral("strdz"), company.address);
}

// Tries an update first and inserts only when that touched no row. If company 7 has two rows for
// type 3, both are set, `changed` is 2 and the function ends; with no such row `changed` stays 0
// and one is added. It opens no transaction itself and relies on the one SaveCompany runs it in.
void WritePrice(CADODatabase& db, int companyId, const RoomTypePrice& price)
{
    const double agreed = money::RoundCents(price.price);
    const double rebate = money::RoundCents(price.rebate);
    // Every row of the pair takes the price, so a company that an older
    // program gave two rows for one type shows one price.
    CADORecordset rs(&db);
    long changed = 0;
    rs.Execute(QStringLiteral("update tbl_base_xydwjg set fxyjg=?, ffdje=? where nxydwsy=? and nlxbh=?"),
               {agreed, rebate, companyId, price.roomType}, &changed);
    if (changed > 0)
        return;
    // A comparison with NULL is not true for any row, so this opens an empty recordset that has
    // the table's columns and serves only for AddNew.
    rs.Open(QStringLiteral("select * from tbl_base_xydwjg where nxydwjgsy=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("nxydwsy"), companyId);
    rs.SetField(QStringLiteral("nlxbh"), price.roomType);
    rs.SetField(QStringLiteral("fxyjg"), agreed);
    rs.SetField(QStringLiteral("ffdje"), rebate);
    rs.Update();
}

} // namespace

std::vector<CompanyListRow> FindCompanies(CADODatabase& db, const QString& agreementPrefix,
                                          const QString& namePrefix, bool* ok)
{
    std::vector<CompanyListRow> rows;
    CADORecordset rs(&db);
    // upper() on both sides: letters match in either case on every engine.
    const bool opened = rs.Open(QStringLiteral("SELECT * FROM tbl_base_xydw where upper(strxyh) like upper(?) "
                                               "escape '\\' and upper(strxydw) like upper(?) escape '\\' "
                                               "order by nxydwsy"),
                                {tablor::LikePrefix(agreementPrefix), tablor::LikePrefix(namePrefix)});
    // Set before the early return, so the caller can tell a failed read from a search that matched
    // nothing; both give an empty vector.
    if (ok)
        *ok = opened;
    if (!opened)
        return rows;
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.push_back({ReadCompany(rs), QString()});
    // The price texts are read only after the loop over the companies has ended. Each call runs
    // its own queries, so the cost grows with the number of companies found.
    for (CompanyListRow& row : rows)
        row.priceText = PriceText(db, row.company.id);
    return rows;
}

QString PriceText(CADODatabase& db, int companyId)
{
    CADORecordset rs(&db);
    // A failed read gives the same empty text as a company without price rows.
    if (!rs.Open(QStringLiteral("SELECT * FROM tbl_base_xydwjg where nxydwsy =? order by nxydwjgsy"), {companyId}))
        return QString();
    // Keeps the names already looked up during this call: rows with types 2, 2 and 5 need two
    // lookups, not three.
    std::map<int, QString> typeNames;
    QString text;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const int type = rs.FieldInt(QStringLiteral("nlxbh"));
        auto name = typeNames.find(type);
        if (name == typeNames.end()) {
            CADORecordset typeRow(&db);
            QString typeName;
            // A type that cannot be read leaves the name empty, and the empty name is remembered
            // too. Its part of the text then starts with the colon.
            if (typeRow.Open(QStringLiteral("SELECT * FROM tbl_base_leixing where nlxbh =?"), {type}) &&
                !typeRow.IsEOF())
                typeName = typeRow.FieldString(QStringLiteral("strlxname"));
            name = typeNames.emplace(type, typeName).first;
        }
        // The three-argument form of arg() replaces all the markers in one pass, so a "%2" inside
        // a type name is not taken for a marker. A type 标准间 at 188 with a rebate of 10 adds
        // "标准间:房价188.00返佣10.00;".
        text += QStringLiteral("%1:房价%2返佣%3;")
                    .arg(name->second, money::Format(rs.FieldFloat(QStringLiteral("fxyjg"))),
                         money::Format(rs.FieldFloat(QStringLiteral("ffdje"))));
    }
    return text;
}

bool LoadCompany(CADODatabase& db, int id, ContractCompany& company)
{
    CADORecordset rs(&db);
    // IsEOF is asked only after a successful Open. On false `company` keeps its old contents, and
    // a failed read looks the same as a missing row.
    if (!rs.Open(QStringLiteral("select * from tbl_base_xydw where nxydwsy=?"), {id}) || rs.IsEOF())
        return false;
    company = ReadCompany(rs);
    return true;
}

std::vector<RoomTypePrice> RoomTypePrices(CADODatabase& db, int venueKind, int companyId)
{
    std::vector<RoomTypePrice> prices;
    CADORecordset types(&db);
    if (!types.Open(QStringLiteral("select * from tbl_base_leixing where nxtlbIndex=? order by nlxbh"), {venueKind}))
        return prices;
    for (; !types.IsEOF(); types.MoveNext())
        prices.push_back({types.FieldInt(QStringLiteral("nlxbh")), types.FieldString(QStringLiteral("strlxname"))});
    // Without a company the types go back with the 0.0 price and rebate they were created with.
    if (companyId <= 0)
        return prices;
    // Where a type has several price rows, the one with the lowest nxydwjgsy is used, since only
    // the first row of the ordered result is read.
    for (RoomTypePrice& price : prices) {
        CADORecordset rs(&db);
        if (rs.Open(QStringLiteral("select * from tbl_base_xydwjg where nxydwsy=? and nlxbh=? order by nxydwjgsy"),
                    {companyId, price.roomType}) &&
            !rs.IsEOF()) {
            price.price = rs.FieldFloat(QStringLiteral("fxyjg"));
            price.rebate = rs.FieldFloat(QStringLiteral("ffdje"));
        }
    }
    return prices;
}

CompanySaveResult SaveCompany(CADODatabase& db, const ContractCompany& company,
                              const std::vector<RoomTypePrice>& prices, int account)
{
    CompanySaveResult result;
    // The trimming is only for this test, so a number of blanks alone is refused; an accepted
    // number is stored as typed, with its outer blanks.
    if (company.agreementNumber.trimmed().isEmpty()) {
        result.outcome = CompanySaveOutcome::AgreementNumberMissing;
        return result;
    }
    try {
        db.RunInTransaction([&] {
            // Each run of the body starts from a fresh result, so nothing is carried over from an
            // earlier run.
            result = {};
            int id = company.id;
            CADORecordset rs(&db);
            if (id < 1) {
                const QString loginName = CGlobal::ReadOperatorName(db, account);
                rs.Open(QStringLiteral("select * from tbl_base_xydw where nxydwsy=NULL"));
                rs.AddNew();
                WriteCompanyFields(rs, company);
                // Written only for an added company. WriteCompanyFields leaves this column alone,
                // so an update keeps the name of whoever entered the row.
                rs.SetField(QStringLiteral("strdlzh"), loginName);
                rs.Update();
                // The row just stored carries its new key; another
                // workstation's insert cannot be taken for it.
                id = rs.FieldInt(QStringLiteral("nxydwsy"));
            } else {
                rs.Open(QStringLiteral("select * from tbl_base_xydw where nxydwsy=?"), {id});
                if (rs.IsEOF()) {
                    // The return leaves only the lambda. Nothing has been written at this point,
                    // and the outcome set here is what SaveCompany returns.
                    result.outcome = CompanySaveOutcome::CompanyGone;
                    return;
                }
                WriteCompanyFields(rs, company);
                rs.Update();
            }
            // Runs after both branches, when `id` is the stored row's key for a new company as
            // well as for an existing one.
            for (const RoomTypePrice& price : prices)
                WritePrice(db, id, price);
            result.outcome = CompanySaveOutcome::Saved;
            result.companyId = id;
        });
    } catch (const CAdoError& error) {
        // An error can come after the body has set Saved, for instance at the commit. The reset
        // brings the outcome back to its default, Failed, and the id back to 0.
        result = {};
        result.message = error.Description();
    }
    return result;
}

bool DeleteCompany(CADODatabase& db, int id)
{
    CADORecordset rs(&db);
    return rs.Open(QStringLiteral("delete from tbl_base_xydw where nxydwsy =?"), {id}) != 0;
}

} // namespace contract
