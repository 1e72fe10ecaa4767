#pragma once
// The 类型 list of the stock pages: "全部类型" (item data `none`) and then
// the consumption types of a venue kind (all kinds for 0) by key, without
// the charge entry the sales pages add, since charges are never stocked.

class CADODatabase;
class QComboBox;

namespace stock {

// Refills `types` and selects 全部类型.
void FillStockTypes(QComboBox* types, CADODatabase* db, int venueKind, int none);

} // namespace stock
