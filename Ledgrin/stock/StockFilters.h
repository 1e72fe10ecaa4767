#pragma once
// The 类型 list of the stock pages: "全部类型" (item data `none`) and then
// the consumption types of a venue kind (all kinds for 0) by key, without
// the charge entry the sales pages add, since charges are never stocked.
// The types follow 全部类型 once read through a read connection of the
// context (varnik::OpeningRows), off the window's thread; a read that fails
// ends the list in "读取失败…", 全部类型 still usable.

class CGlobal;
class QComboBox;

namespace stock {

// Refills `types` and selects 全部类型; a read still under way for an
// earlier kind is let go.
void FillStockTypes(QComboBox* types, CGlobal* global, int venueKind, int none);

} // namespace stock
