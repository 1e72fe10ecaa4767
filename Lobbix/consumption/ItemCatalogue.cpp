/*
 * Turns rows of tbl_base_xfxm and tbl_base_xflx into plain structs through bound queries. The
 * searches and the type tree share one path: Items runs the query and ItemOf copies each row,
 * while the two single-item reads call ItemOf themselves. The results are copies that outlive the
 * recordset, and no state is kept between calls.
 */
#include "ItemCatalogue.h"

#include <Tablor/ADORecordset.h>
#include <Tablor/LikePattern.h>

namespace catalogue {

namespace {

// Reads the row the recordset stands on, so callers test IsEOF first. Fields are fetched by name,
// which lets the queries use select *.
ConsumptionItem ItemOf(CADORecordset& rs)
{
    ConsumptionItem item;
    item.id = rs.FieldInt(QStringLiteral("nxfxmIndex"));
    item.name = rs.FieldString(QStringLiteral("strxfxmname"));
    item.code = rs.FieldString(QStringLiteral("strxmbh"));
    item.initials = rs.FieldString(QStringLiteral("strxmjp"));
    item.price = rs.FieldFloat(QStringLiteral("fjg"));
    item.typeId = rs.FieldInt(QStringLiteral("nxfIndex"));
    item.venueKind = rs.FieldInt(QStringLiteral("nxtlbIndex"));
    item.service = rs.FieldInt(QStringLiteral("nxyjs"));
    item.noDiscount = rs.FieldInt(QStringLiteral("nybdz"));
    item.commission = rs.FieldFloat(QStringLiteral("fxstc"));
    item.printer = rs.FieldInt(QStringLiteral("ndyjbh"));
    item.discount = rs.FieldFloat(QStringLiteral("fxfzkl"));
    item.noMinimum = rs.FieldInt(QStringLiteral("nbjrzdxf"));
    item.department = rs.FieldString(QStringLiteral("strbmmc"));
    item.stockKept = rs.FieldInt(QStringLiteral("nsfkc"));
    item.stock = rs.FieldFloat(QStringLiteral("fkcsl"));
    item.ingredient = rs.FieldInt(QStringLiteral("nsfyl"));
    item.minutes = rs.FieldInt(QStringLiteral("nsjcd"));
    return item;
}

std::vector<ConsumptionItem> Items(CADODatabase& db, const QString& sql, const QVariantList& params)
{
    std::vector<ConsumptionItem> items;
    CADORecordset rs(&db);
    // A query that does not open gives the same empty list as one without matches.
    if (!rs.Open(sql, params))
        return items;
    for (; !rs.IsEOF(); rs.MoveNext())
        items.push_back(ItemOf(rs));
    return items;
}

// Starts with a blank because it is appended straight after a condition, and adds no placeholder,
// so the parameter lists stay the same with or without it.
QString ServiceFilter(bool serviceOnly)
{
    return serviceOnly ? QStringLiteral(" and nxyjs=1") : QString();
}

} // namespace

bool ReadItem(CADODatabase& db, int id, ConsumptionItem& out)
{
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("SELECT * FROM tbl_base_xfxm where nxfxmIndex=?"), {id}) || rs.IsEOF())
        return false;
    out = ItemOf(rs);
    return true;
}

// Unlike the searches this tests neither nsfyl nor nxyjs, so an ingredient can be returned. If a
// code occurs twice, the lowest nxfxmIndex wins; `out` is left alone on false.
bool ReadItemByCode(CADODatabase& db, const QString& code, int venueKind, ConsumptionItem& out)
{
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("SELECT * FROM tbl_base_xfxm where strxmbh=? and nxtlbIndex=? order by nxfxmIndex"),
                 {code, venueKind})
        || rs.IsEOF())
        return false;
    out = ItemOf(rs);
    return true;
}

// Typed "A1" is lowered to "a1" and compared with the lowered number: "A10" and "a1b" match, "BA1"
// does not.
std::vector<ConsumptionItem> ItemsByCode(CADODatabase& db, const QString& code, int venueKind, bool serviceOnly)
{
    return Items(db,
                 QStringLiteral("SELECT * FROM tbl_base_xfxm WHERE lower(strxmbh) like ? escape '\\' and nxtlbIndex=? "
                                "and nsfyl=0")
                     + ServiceFilter(serviceOnly) + QStringLiteral(" order by nxfxmIndex"),
                 {tablor::LikePrefix(code.toLower()), venueKind});
}

std::vector<ConsumptionItem> ItemsByInitials(CADODatabase& db, const QString& initials, bool prefix, int venueKind,
                                             bool serviceOnly)
{
    const QString pattern = prefix ? tablor::LikePrefix(initials.toLower()) : tablor::LikeContains(initials.toLower());
    return Items(db,
                 QStringLiteral("SELECT * FROM tbl_base_xfxm WHERE lower(strxmjp) like ? escape '\\' and nxtlbIndex=? "
                                "and nsfyl=0")
                     + ServiceFilter(serviceOnly) + QStringLiteral(" order by nxfxmIndex"),
                 {pattern, venueKind});
}

std::vector<ItemType> TypeTree(CADODatabase& db, int venueKind, bool serviceOnly)
{
    std::vector<ItemType> types;
    {
        // The inner scope destroys the type recordset before the items are queried.
        CADORecordset rs(&db);
        if (!rs.Open(QStringLiteral("SELECT * FROM tbl_base_xflx where nxtlbIndex=? order by nxfIndex"), {venueKind}))
            return types;
        for (; !rs.IsEOF(); rs.MoveNext())
            types.push_back({rs.FieldInt(QStringLiteral("nxfIndex")), rs.FieldString(QStringLiteral("strxflxName")), {}});
    }
    // One query per type: 12 types cost 13 queries in all. A type without sale items stays in the
    // tree with an empty list.
    for (ItemType& type : types)
        type.items = Items(db,
                           QStringLiteral("SELECT * FROM tbl_base_xfxm where nxfIndex=? and nsfyl=0")
                               + ServiceFilter(serviceOnly) + QStringLiteral(" order by nxfxmIndex"),
                           {type.id});
    return types;
}

} // namespace catalogue
