#pragma once
// The sizes of the text columns the front desk's edits are stored in, in
// GBK bytes as the schema declares them (varchar(n)), so an edit stops
// where its column would cut the text.

namespace columnsize {

// strbhname of tbl_base_bhsz and of the bill tables.
inline constexpr int kNumberName = 50;
// strdlzh of tbl_system_zhm.
inline constexpr int kLoginName = 50;

// Member database.
inline constexpr int kMemberNumber = 100;      // tbl_Member_Manage.strMemberNumber
inline constexpr int kMemberName = 100;        // strMemberName
inline constexpr int kMemberInitials = 50;     // strMemberJP
inline constexpr int kMemberSex = 10;          // strMemberSex
inline constexpr int kMemberMobile = 50;       // strmobphone
inline constexpr int kMemberPhone = 100;       // strLinkPhone
inline constexpr int kMemberIdNumber = 100;    // strCardNumber
inline constexpr int kMemberRemark = 1024;     // strBeiZhu
inline constexpr int kMemberSalesperson = 50;  // strxsry
inline constexpr int kCountCardNote = 50;      // strccbz
inline constexpr int kGradeName = 100;         // tbl_MemberGrade_Manage.strMemberGradeName
inline constexpr int kRedemptionRemark = 500;  // tbl_MemberGrade_jflq.strbz

} // namespace columnsize
