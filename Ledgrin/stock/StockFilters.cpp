/*
 * Rebuilds the type filter of a stock page: the entry for all types goes in at once and is
 * selected, and the types of the venue kind are appended when their read ends.
 */
#include <stock/StockFilters.h>

#include <Varnik/OpeningRead.h>

#include <platform/OpeningReadControls.h>

#include <QComboBox>

namespace stock {

void FillStockTypes(QComboBox* types, CGlobal* global, int venueKind, int none)
{
    types->clear();
    types->addItem(QStringLiteral("全部类型"), none);
    types->setCurrentIndex(0);
    // Kind 0 drops the where clause, so its parameter list must be empty too; kind 2, say, binds
    // one value.
    const QString sql = venueKind == 0
                            ? QStringLiteral("select * from tbl_base_xflx order by nxfIndex")
                            : QStringLiteral("select * from tbl_base_xflx where nxtlbIndex=? order by nxfIndex");
    const QVariantList params = venueKind == 0 ? QVariantList() : QVariantList{venueKind};
    platform::FillComboWhenRead(
        types, varnik::OpeningRows(global, sql, params, {QStringLiteral("strxflxName")}, QStringLiteral("nxfIndex")));
}

} // namespace stock
