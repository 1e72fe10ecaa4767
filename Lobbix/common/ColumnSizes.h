#pragma once
// The sizes of the text columns the front desk's edits are stored in, in
// GBK bytes as the schema declares them (varchar(n)), so an edit stops
// where its column would cut the text.

namespace columnsize {

// strbhname of tbl_base_bhsz and of the bill tables.
inline constexpr int kNumberName = 50;
// strdlzh of tbl_system_zhm.
inline constexpr int kLoginName = 50;
// strjsbh of tbl_base_jsgl.
inline constexpr int kTechnicianNumber = 20;
// strxsbh of tbl_base_xsry.
inline constexpr int kSalesNumber = 20;
// strxfkw of tbl_dy_ddkwb: one taste.
inline constexpr int kTaste = 50;
// strbz of tbl_print_dyxh: the remark of a kitchen job.
inline constexpr int kJobRemark = 100;
// strxfxmname of tbl_jz_bkxfb: the name of a bill line.
inline constexpr int kLineName = 50;
// strbmmc of tbl_jz_bkxfb.
inline constexpr int kLineDepartment = 100;
// strxmbh of tbl_base_xfxm: an item's number.
inline constexpr int kItemCode = 50;
// strxmjp of tbl_base_xfxm: an item's pinyin initials.
inline constexpr int kItemInitials = 50;
// strtcmc of tbl_tc_tcb.
inline constexpr int kSetMealName = 255;
// strdjh of tbl_jz_kdjl: a document number.
inline constexpr int kDocumentNumber = 100;
// strbz of tbl_jz_kdjl: a bill's remark.
inline constexpr int kBillRemark = 1000;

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
// The guest of a room's usage row (tbl_jz_kdbhsyb): strname, strzjlx,
// strzjhm, strJtzz, strLxdh.
inline constexpr int kGuestName = 50;
inline constexpr int kIdType = 50;
inline constexpr int kIdNumber = 50;
inline constexpr int kGuestAddress = 100;
inline constexpr int kGuestPhone = 50;
// strkdh of tbl_jz_kdjl: a bill number.
inline constexpr int kBillNumber = 50;
// fkh of tbl_jz_kdjl and tbl_jz_skjl: the member a bill or a payment names.
inline constexpr int kBillMember = 50;
// strMsbh of tbl_base_bhsz: the door-lock number of a room.
inline constexpr int kLockNumber = 20;
// strms of tbl_base_bhsz: a number's description, the reason of a repair.
inline constexpr int kNumberDescription = 1000;

// tbl_cz_yjgl: a deposit taken at the desk.
inline constexpr int kDepositRoom = 50;    // strfjh
inline constexpr int kDepositName = 50;    // strName
inline constexpr int kDepositId = 50;      // strZj
inline constexpr int kDepositRemark = 200; // strbz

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
