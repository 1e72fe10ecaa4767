#pragma once
// The sizes of the text columns the front desk's edits are stored in, in
// GBK bytes as the schema declares them (varchar(n)), so an edit stops
// where its column would cut the text.

namespace columnsize {

// strbhname of tbl_base_bhsz and of the bill tables.
inline constexpr int kNumberName = 50;
// strdlzh of tbl_system_zhm.
inline constexpr int kLoginName = 50;

// tbl_base_xydw: a contract company.
inline constexpr int kAgreementNumber = 100; // strxyh
inline constexpr int kCompanyName = 255;     // strxydw
inline constexpr int kCompanyContact = 100;  // strlxr
inline constexpr int kCompanyPhone = 100;    // strlxdh
inline constexpr int kCompanyFax = 100;      // strCz
inline constexpr int kCompanyAddress = 100;  // strdz

// tbl_yd_ydb: a reservation.
inline constexpr int kReserverName = 50;       // strydr
inline constexpr int kReservationContact = 200; // strlxfs

} // namespace columnsize
