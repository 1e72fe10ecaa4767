#pragma once
// The sizes of the text columns the front desk's edits are stored in, in
// GBK bytes as the schema declares them (varchar(n)), so an edit stops
// where its column would cut the text.

namespace columnsize {

// strbhname of tbl_base_bhsz and of the bill tables.
inline constexpr int kNumberName = 50;
// strdlzh of tbl_system_zhm.
inline constexpr int kLoginName = 50;
// The guest of a room's usage row (tbl_jz_kdbhsyb): strname, strzjlx,
// strzjhm, strJtzz, strLxdh.
inline constexpr int kGuestName = 50;
inline constexpr int kIdType = 50;
inline constexpr int kIdNumber = 50;
inline constexpr int kGuestAddress = 100;
inline constexpr int kGuestPhone = 50;
// strbz of tbl_jz_kdjl: the bill's remark.
inline constexpr int kBillRemark = 1000;

} // namespace columnsize
