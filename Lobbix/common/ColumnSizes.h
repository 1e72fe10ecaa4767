#pragma once
// The sizes of the text columns the front desk's edits are stored in, in
// GBK bytes as the schema declares them (varchar(n)), so an edit stops
// where its column would cut the text.

namespace columnsize {

// strbhname of tbl_base_bhsz and of the bill tables.
inline constexpr int kNumberName = 50;
// strdlzh of tbl_system_zhm.
inline constexpr int kLoginName = 50;
// strkdh of tbl_jz_kdjl: a bill number.
inline constexpr int kBillNumber = 50;
// strbz of tbl_jz_kdjl: the remark of a bill.
inline constexpr int kBillRemark = 1000;
// strname of tbl_jz_kdbhsyb: a guest's name.
inline constexpr int kGuestName = 50;
// strMsbh of tbl_base_bhsz: the door-lock number of a room.
inline constexpr int kLockNumber = 20;
// strms of tbl_base_bhsz: a number's description, the reason of a repair.
inline constexpr int kNumberDescription = 1000;

} // namespace columnsize
