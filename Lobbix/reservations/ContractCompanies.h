#pragma once
// Contract companies (tbl_base_xydw) and their agreed prices per room type
// (tbl_base_xydwjg), without widgets: the list with its filters, the price
// text the list shows, one company with a price for every room type of the
// venue kind, and the save that writes the company and all its prices in
// one transaction. The dialogs only move these values.

#include <QString>

#include <vector>

class CADODatabase;

namespace contract {

// One row of tbl_base_xydw.
struct ContractCompany {
    int id = 0;                // nxydwsy; 0 for a company not saved yet
    QString agreementNumber;   // strxyh 协议号
    QString name;              // strxydw 协议单位
    QString contact;           // strlxr 联系人
    QString phone;             // strlxdh 联系电话
    QString fax;               // strCz 传真
    QString enteredBy;         // strdlzh 录入者, set when the company is added
    QString address;           // strdz 地址
};

// A company as the list page shows it.
struct CompanyListRow {
    ContractCompany company;
    QString priceText;
};

// The agreed price of one room type.
struct RoomTypePrice {
    int roomType = 0;   // nlxbh
    QString typeName;   // strlxname
    double price = 0.0; // fxyjg 房价
    double rebate = 0.0; // ffdje 返佣
};

// The companies whose agreement number and name begin with the two texts
// (empty texts match every company; letters match in either case), in the
// order of their ids, each with its price text. A failed read has shown its
// message and sets `*ok` to false when given.
std::vector<CompanyListRow> FindCompanies(CADODatabase& db, const QString& agreementPrefix,
                                          const QString& namePrefix, bool* ok = nullptr);

// The list page's price text of a company: "%s:房价%.02f返佣%.02f;" per price
// row in the order of the rows' ids, with the room type's name (empty when
// the type is gone); empty for a company without price rows.
QString PriceText(CADODatabase& db, int companyId);

// Reads the company `id` into `company`; false when there is none.
bool LoadCompany(CADODatabase& db, int id, ContractCompany& company);

// Every room type of the venue kind, in the order of their ids, with the
// company's price and rebate; 0.00 for a type without a price row and for
// every type when `companyId` is 0.
std::vector<RoomTypePrice> RoomTypePrices(CADODatabase& db, int venueKind, int companyId);

enum class CompanySaveOutcome {
    Saved,
    AgreementNumberMissing, // 协议号 empty: nothing written
    CompanyGone,            // the company was deleted meanwhile: nothing written
    Failed,                 // a database error; `message` holds its text
};

struct CompanySaveResult {
    CompanySaveOutcome outcome = CompanySaveOutcome::Failed;
    int companyId = 0; // Saved: the company's id, the new one for an added company
    QString message;
};

// Adds the company (id 0, entered by `account`, its login name read with
// the save) or updates it (not its
// 录入者), then gives it exactly one price row per listed room type: every
// row of a type it already has is set to the listed price, a type without
// one gets a new row. The prices are stored rounded to cents. All in one
// transaction: a refusal or a failure writes nothing. A new company's id is
// the key its own insert returned.
CompanySaveResult SaveCompany(CADODatabase& db, const ContractCompany& company,
                              const std::vector<RoomTypePrice>& prices, int account);

// Deletes the company row; its price rows, bills and reservations keep the
// id. False when the delete failed (its message shown).
bool DeleteCompany(CADODatabase& db, int id);

} // namespace contract
