#pragma once
// The sizes of the text columns the front desk's edits are stored in, in
// GBK bytes as the schema declares them (varchar(n)), so an edit stops
// where its column would cut the text.

namespace columnsize {

// strbhname of tbl_base_bhsz and of the bill tables.
inline constexpr int kNumberName = 50;
// strdlzh of tbl_system_zhm.
inline constexpr int kLoginName = 50;

} // namespace columnsize
