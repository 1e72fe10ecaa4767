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
    platform::FillComboWhenRead(
        types, venueKind == 0
                   ? varnik::OpeningRows(global, QStringLiteral("select * from tbl_base_xflx order by nxfIndex"), {},
                                         {QStringLiteral("strxflxName")}, QStringLiteral("nxfIndex"))
                   : varnik::OpeningRows(global,
                                         QStringLiteral("select * from tbl_base_xflx where nxtlbIndex=? order by nxfIndex"),
                                         {venueKind}, {QStringLiteral("strxflxName")}, QStringLiteral("nxfIndex")));
}

} // namespace stock
