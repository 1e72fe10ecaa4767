#pragma once
// The consumption items and types as the pickers, the consumption entry,
// the shop and the technician service read them. Widget-free. Typed texts
// reach SQL bound, and in a LIKE search the operator's own '%', '_' and '\'
// are matched as themselves. Searches ignore letter case, as the venue's
// codes and initials are typed in either case.

#include <QString>

#include <vector>

class CADODatabase;

// A row of tbl_base_xfxm.
struct ConsumptionItem {
    int id = 0;               // nxfxmIndex
    QString name;             // strxfxmname
    QString code;             // strxmbh
    QString initials;         // strxmjp
    double price = 0.0;       // fjg
    int typeId = 0;           // nxfIndex
    int venueKind = 0;        // nxtlbIndex
    int service = 0;          // nxyjs: 1 needs a technician
    int noDiscount = 0;       // nybdz
    double commission = 0.0;  // fxstc
    int printer = 0;          // ndyjbh; 0 or less: none
    double discount = 1.0;    // fxfzkl
    int noMinimum = 0;        // nbjrzdxf
    QString department;       // strbmmc
    int stockKept = 0;        // nsfkc
    double stock = 0.0;       // fkcsl
    int ingredient = 0;       // nsfyl: 1 never sold
    int minutes = 0;          // nsjcd: length of a service
};

// One type of the type tree with its items.
struct ItemType {
    int id = 0;               // nxfIndex
    QString name;             // strxflxName
    std::vector<ConsumptionItem> items;
};

namespace catalogue {

// The item `id`; false when there is none.
bool ReadItem(CADODatabase& db, int id, ConsumptionItem& out);
// The item of venue kind `venueKind` whose number is exactly `code`; false when none.
bool ReadItemByCode(CADODatabase& db, const QString& code, int venueKind, ConsumptionItem& out);

// Sale items (no ingredients) of the venue kind whose number starts with
// `code`, by identity; only service items when `serviceOnly`.
std::vector<ConsumptionItem> ItemsByCode(CADODatabase& db, const QString& code, int venueKind, bool serviceOnly);
// Sale items whose initials start with `initials` (`prefix`) or hold them
// anywhere, by identity; only service items when `serviceOnly`.
std::vector<ConsumptionItem> ItemsByInitials(CADODatabase& db, const QString& initials, bool prefix, int venueKind,
                                             bool serviceOnly);
// The types of the venue kind, each with its sale items, by identity.
std::vector<ItemType> TypeTree(CADODatabase& db, int venueKind, bool serviceOnly);

} // namespace catalogue
