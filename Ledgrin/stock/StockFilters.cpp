#include <stock/StockFilters.h>

#include <Tablor/ADORecordset.h>

#include <QComboBox>

namespace stock {

void FillStockTypes(QComboBox* types, CADODatabase* db, int venueKind, int none)
{
    types->clear();
    types->addItem(QStringLiteral("全部类型"), none);
    if (db) {
        CADORecordset rs(db);
        const bool opened =
            venueKind == 0
                ? rs.Open(QStringLiteral("select * from tbl_base_xflx order by nxfIndex"))
                : rs.Open(QStringLiteral("select * from tbl_base_xflx where nxtlbIndex=? order by nxfIndex"), {venueKind});
        if (opened)
            for (; !rs.IsEOF(); rs.MoveNext())
                types->addItem(rs.FieldString(QStringLiteral("strxflxName")), rs.FieldInt(QStringLiteral("nxfIndex")));
    }
    types->setCurrentIndex(0);
}

} // namespace stock
