#include <Schemore/SchemaDefinition.h>

#include <algorithm>

namespace schemore {

namespace {

ColumnDefinition Int(const char* name) { return {QString::fromUtf8(name), ColumnKind::Int, 0, false, DefaultKind::None}; }
ColumnDefinition Float(const char* name) { return {QString::fromUtf8(name), ColumnKind::Float, 0, false, DefaultKind::None}; }
ColumnDefinition Text(const char* name, int size) { return {QString::fromUtf8(name), ColumnKind::Varchar, size, false, DefaultKind::None}; }
ColumnDefinition Date(const char* name) { return {QString::fromUtf8(name), ColumnKind::DateTime, 0, false, DefaultKind::None}; }
ColumnDefinition Image(const char* name) { return {QString::fromUtf8(name), ColumnKind::Image, 0, false, DefaultKind::None}; }

ColumnDefinition AddInt(const char* name) { return {QString::fromUtf8(name), ColumnKind::Int, 0, true, DefaultKind::Zero}; }
ColumnDefinition AddFloat(const char* name, DefaultKind value = DefaultKind::Zero)
{
    return {QString::fromUtf8(name), ColumnKind::Float, 0, true, value};
}
ColumnDefinition AddText(const char* name, int size) { return {QString::fromUtf8(name), ColumnKind::Varchar, size, true, DefaultKind::EmptyText}; }
ColumnDefinition AddDate(const char* name) { return {QString::fromUtf8(name), ColumnKind::DateTime, 0, true, DefaultKind::Now}; }

TableDefinition Table(const char* name, std::vector<ColumnDefinition> columns, KeyKind key = KeyKind::Identity)
{
    return {QString::fromUtf8(name), key, std::move(columns)};
}

// The database's identity, in both databases: one row (key 1) holding a
// GUID, made by the programs when they first open the database, so that a
// copy of a database never opened gets its own. The workstation's record of
// presses names the database by it, whatever the settings call the server
// or the folder.
TableDefinition IdentityTable()
{
    return Table("tbl_system_Identity", {Int("nIdentityID"), Text("strIdentity", 50)}, KeyKind::IntNotNull);
}

std::vector<TableDefinition> BuildMainTables()
{
    const DefaultKind one = DefaultKind::One;
    return {
        Table("tbl_system_zhm", {Int("nzhindex"), Text("strdlzh", 50), Text("strdlkl", kPasswordHashColumnSize),
                                 Text("strName", 50), Text("strsj", 50), Text("strphon", 50), Text("strqx", 200)}),
        Table("tbl_dic_qx", {Int("nqxindex"), Text("strqx", 50), Int("nparqxindex")}, KeyKind::IntNotNull),
        Table("tbl_system_logm", {Int("nrzsy"), Int("nzhindex"), Date("Datecz"), Text("strsj", 2056)}),
        Table("tbl_yd_ydb", {Int("nydsy"), Date("dtydsj"), Date("dtblsj"), Int("nbhIndex"), Text("strbhname", 50),
                             Text("strydr", 50), Int("nzt"), Int("nxtlbIndex"), AddText("strlxfs", 200),
                             AddText("strdlzh", 50), AddFloat("nxydwsy"), AddText("strxydw", 50), AddFloat("nkrlx"),
                             AddDate("DateKssj")}),
        Table("tbl_dic_xtlb", {Int("nxtlbIndex"), Text("strxtlbname", 50)}, KeyKind::None),
        Table("tbl_base_leixing", {Int("nlxbh"), Text("strlxname", 50), Int("nxtlbIndex")}),
        Table("tbl_base_bhsz",
              {Int("nbhIndex"), Text("strbhname", 50), Int("nlxbh"), Float("fxsjg"), Float("fytjg"), Float("fysk"),
               Text("strlc", 10), Text("stredrs", 10), Text("strms", 1000), Int("nbhzt"), Text("strkdh", 50),
               Int("nxtlbIndex"), AddFloat("fwyjg"), AddFloat("fbtjg"), AddFloat("fdssdjs"), AddFloat("fdssdbd"),
               AddInt("nsds"), AddText("strdysdks", 50), AddText("strdesdks", 50), AddText("strdssdks", 50),
               AddFloat("fdysdbdsc"), AddFloat("fdesdbdsc"), AddFloat("fdssdbdsc"), AddFloat("fbjzkl", one),
               AddInt("nbjybdz"), AddFloat("fdysdbdhjs"), AddFloat("fdesdbdhjs"), AddFloat("fdssdbdhjs"),
               AddInt("njsfwf"), AddFloat("fjsfwfjs"), AddText("strfwfsd", 50), AddText("ffwfjssd", 50),
               AddInt("nfzjs"), AddInt("nzdsj"), AddInt("nbjsbjf"), AddText("strbmmc", 100), AddFloat("fzdxf"),
               AddText("strMsbh", 20), AddText("strBm", 50), AddText("strXmmc", 50)}),
        Table("tbl_jz_kdbhsyb",
              {Int("nkdbhsysy"), Int("nlxbh"), Text("strkdh", 50), Int("nbhIndex"), Text("strbhname", 50),
               Date("dtkssj"), Date("dtjssj"), Int("nbossbz"), Int("nztbz"), Int("nxtlbIndex"), Text("strname", 50),
               Text("strzjhm", 50), Float("fjg"), Int("nfs"), AddFloat("fwyjg"), AddFloat("fbtjg"),
               AddFloat("fdesdjs"), AddFloat("fdesdbd"), AddFloat("fdssdjs"), AddFloat("fdssdbd"), AddInt("nsds"),
               AddText("strdysdks", 50), AddText("strdesdks", 50), AddText("strdssdks", 50), AddFloat("fdysdbdsc"),
               AddFloat("fdesdbdsc"), AddFloat("fdssdbdsc"), AddInt("nddrs"), AddFloat("fbjzkl", one),
               AddInt("nbjybdz"), AddFloat("fdysdbdhjs"), AddFloat("fdesdbdhjs"), AddFloat("fdssdbdhjs"),
               AddInt("njsfwf"), AddFloat("fjsfwfjs"), AddText("strfwfsd", 50), AddText("ffwfjssd", 50),
               AddInt("nfzjs"), AddInt("nzdsj"), AddInt("nbjsbjf"), AddText("strbmmc", 100), AddFloat("fzdxf"),
               AddText("strzjlx", 50), AddText("strJtzz", 100), AddText("strLxdh", 50)}),
        Table("tbl_base_xflx", {Int("nxfIndex"), Text("strxflxName", 50), Int("nxtlbIndex")}),
        Table("tbl_base_jsgl", {Int("njsIndex"), Text("strjsbh", 20), Text("strjsName", 50), Text("strSex", 10),
                                Text("strlxdh", 40), Float("ftcbl"), AddInt("njszt"), AddInt("njsds"),
                                AddText("strFwxm", 50)}),
        Table("tbl_base_xfxm",
              {Int("nxfxmIndex"), Text("strxfxmname", 50), Text("strxmjp", 50), Text("strxmbh", 50), Int("nxfIndex"),
               Text("strxflxName", 50), Int("nxtlbIndex"), Int("nxyjs"), Float("fjg"), Int("nsfkc"), Float("fkcsl"),
               AddInt("nybdz"), AddFloat("fxstc"), AddInt("ndyjbh"), AddFloat("fxfzkl", one), AddInt("nbjrzdxf"),
               AddText("strbmmc", 50), AddFloat("fcgjg"), AddInt("nsfyl"), AddInt("nsjcd")}),
        Table("tbl_kc_bdb", {Int("nkcbdIndex"), Int("nxfxmIndex"), Text("strxfxmname", 50), Int("nxfIndex"),
                             Int("nxtlbIndex"), Text("nczlx", 10), Float("fsl"), Float("fsysl"), Date("dtsj"),
                             Int("nUserid"), AddInt("nczlxi"), AddFloat("fcgjg"), AddText("strdlzh", 50)}),
        Table("tbl_jz_bkxfb",
              {Int("nxfjlsy"), Int("nlxbh"), Text("strbhname", 50), Text("strkdh", 50), Int("nbhIndex"),
               Int("nxfxmIndex"), Text("strxfxmname", 50), Int("njsIndex"), Text("strjsbh", 50), Float("fjg"),
               Float("fsm"), Date("dtjlsj"), Int("nzs"), Int("nzhindex"), Text("strdlzh", 50), Text("strbz", 200),
               Int("nxtlbIndex"), AddText("strbmmc", 100), AddInt("nybdz"), AddText("strxsbh", 50),
               AddFloat("fxstcje"), AddFloat("fxfzkl", one), AddInt("nxfIndex"), AddInt("nbjrzdxf"), AddInt("nDz")}),
        Table("tbl_jz_kdjl",
              {Text("strkdh", 50), Date("dtkdsj"), Int("nzdzt"), Int("nlxbh"), Float("fzk"), Text("strzkyy", 1000),
               Float("fjcfy"), Float("fjzje"), Float("fxszr"), Float("ffkje"), Float("fxj"), Float("fdjq"),
               Float("fhyk"), Text("fkh", 50), Float("fyhk"), Text("strdjh", 100), Date("dtjzsj"), Int("nzhindex"),
               Text("strdlzh", 50), Text("strywy", 100), Text("strydr", 100), Text("strbz", 1000), Int("nxtlbIndex"),
               AddFloat("fyj"), AddInt("ndycs"), AddInt("nlblx"), AddFloat("fySq"), AddInt("fTgfp"),
               AddInt("nxydwsy"), AddInt("nwtyj")},
              KeyKind::TextNotNull),
        Table("tbl_jz_skjl", {Int("nskjlsy"), Int("nlxbh"), Text("strczlx", 20), Float("ffkje"), Float("fxj"),
                              Float("fdjq"), Float("fhyk"), Text("fkh", 50), Float("fyhk"), Text("strdjh", 100),
                              Date("dtjzsj"), Int("nzhindex"), Text("strdlzh", 50), Text("strbz", 1000),
                              Int("nxtlbIndex"), AddFloat("fySq"), AddFloat("fysqwc")}),
        Table("tbl_jz_kdhscb", {Int("nkdhsy"), Date("dtrq"), Int("nxt"), Int("nxh")}),
        Table("tbl_js_bmb", {Int("nbmsy"), Text("strbmbh", 100), Text("strbmmc", 100)}),
        Table("tbl_jz_xfthlb", {Int("nxfjlsy"), Int("nlxbh"), Text("strbhname", 50), Text("strkdh", 50),
                                Int("nbhIndex"), Int("nxfxmIndex"), Text("strxfxmname", 50), Int("njsIndex"),
                                Text("strjsbh", 50), Float("fjg"), Float("fsm"), Date("dtjlsj"), Int("nzhindex"),
                                Text("strdlzh", 50), Int("nxtlbIndex")}),
        Table("tbl_tc_tcb", {Int("ntcbsy"), Text("strtcmc", 255), Float("ftcjg"), Int("nybdz"), Int("nxtlbIndex")}),
        Table("tbl_tc_tcxmb", {Int("ntcxmsy"), Int("nxfxmIndex"), Text("strxfxmname", 50), AddInt("ntcbsy")}),
        Table("tbl_base_xsry", {Int("nxsryIndex"), Text("strxsbh", 20), Text("strxsName", 50), Text("strlxdh", 40)}),
        Table("tbl_js_jssz", {Int("nszsy"), Int("njsIndex"), Text("strjsbh", 20), Int("nxfxmIndex"),
                              Text("strxfxmname", 50), Float("fJg"), Int("nxfjlsy"), Text("strkdh", 50),
                              Int("nbhIndex"), Text("strbhname", 50), Date("DateSzsj"), Date("DateJssj"),
                              Int("nszzt"), AddInt("nsjcd")}),
        Table("tbl_dic_dyfwq", {Int("ndyjsy"), Int("ndyjbh"), Text("strdyjmc", 50), Text("strDkh", 50),
                                AddText("strDriver", 50), AddText("strDevice", 50), AddText("strOutput", 50),
                                AddInt("nxtlbIndex")}),
        Table("tbl_dy_dydl", {Int("ndydlsy"), Int("nxtlbIndex"), Text("strbhname", 50), Int("nxfjlsy"),
                              Text("strxfxmname", 50), Float("fsm"), Date("dtjlsj"), Int("ndyzt"), AddInt("ndyjbh"),
                              AddText("strkdh", 50), AddInt("nscjl"), AddDate("datesc"), AddText("strcpdyh", 50),
                              AddInt("ncddy")}),
        Table("tbl_base_kwsd", {Int("nkwsy"), Text("strkwyy", 100)}),
        Table("tbl_dy_ddkwb", {Int("nddkwsy"), Int("nxfjlsy"), Text("strxfkw", 50)}),
        Table("tbl_dy_dydhscb", {Int("ndydhsy"), Date("dtrq"), Int("nxh")}),
        Table("tbl_print_dyxh", {Int("nxcpdysy"), Text("strcpdyh", 50), Text("strkdh", 50), Text("strbhname", 50),
                                 Text("strbz", 100), Int("nzt"), AddText("strdlzh", 50)}),
        Table("tbl_base_xydw", {Int("nxydwsy"), Text("strxyh", 100), Text("strxydw", 255), Text("strfx", 100),
                                Text("strxyj", 100), Text("strlxr", 100), Text("strlxdh", 100), AddText("strCz", 100),
                                AddText("strdlzh", 50), AddText("strdz", 100)}),
        Table("tbl_base_dejsb", {Int("nxfxmdesy"), Int("nxfxmsy"), Int("nylxmsy"), Float("fylyl"),
                                 AddText("strxfxmname", 50), AddInt("nxfIndex"), AddInt("nxtlbIndex")}),
        // The deposit amount is a float: a date column cannot carry an amount
        // on every engine, nor be summed.
        Table("tbl_cz_yjgl", {Int("nyjsy"), Text("strfjh", 50), Text("strName", 50), Text("strZj", 50),
                              Float("fyjje"), Date("Dtsj"), Text("strbz", 200), AddInt("nzhindex"),
                              AddText("strdlzh", 50), AddInt("nZt")}),
        Table("tbl_base_xydwjg", {Int("nxydwjgsy"), Int("nxydwsy"), Int("nlxbh"), Float("fxyjg"), Float("ffdje")}),
        Table("tbl_base_ygxxb", {Int("nygsyid"), Text("stryggh", 50), Text("strygxm", 50), Text("strlxdh", 50),
                                 Text("strjtdz", 200), Text("strzjhm", 50)}),
        Table("tbl_jz_lshScb", {Int("nlshhsy"), Date("dtrq"), Int("nxt"), Int("nxh")}),
        // The door-card serials of lock kind 2, one row per clock hour and
        // venue kind, shared by every workstation.
        Table("tbl_jz_mkxhScb", {Int("nmkxhsy"), Date("dtrq"), Int("nxt"), Int("nxh")}),
        // The decision of each two-database posting attempt: committed 1 when
        // its main side happened, 0 when it was given up (Varnik's
        // TwoDatabasePosting); one row per attempt token.
        Table("tbl_jz_Posting", {Int("nPostingID"), Text("strPostingToken", 50), Text("strPostingKey", 100),
                                 Int("nCommitted"), Date("dtDecided")}),
        // Pay-TV rows whose line is on a bill but whose mark in the pay-TV
        // database is not yet cleared: written with the line, removed once
        // the mark is, so a restart clears the mark without a second line.
        Table("tbl_jz_VodPosted", {Int("nVodPostedID"), Text("strVodRow", 64), Int("nxfjlsy"), Date("dtjlsj")}),
        // The points each deposit on a bill earned its member, kept with the
        // bill: a deposit handed back at the checkout takes back at most
        // what it earned, what its stored value earned (fStoredIntegral) with
        // the stored value and the rest with its cash and cards.
        Table("tbl_jz_DepositPoints", {Int("nDepositPointsID"), Text("strkdh", 50), Text("strMemberNumber", 100),
                                       Float("fIntegral"), AddFloat("fStoredIntegral", DefaultKind::None)}),
        // The earlier hand-tag model and the older private-room tables, kept
        // for the front desk's screens that still read and write them.
        Table("tbl_Base_ShouPai", {Int("ishoupaiid"), Text("strSpName", 50), Int("nSpstate"),
                                   Text("strSpkaidanhao", 50), Int("nsfbz"), Int("iSex")}),
        Table("tbl_Base_menpiao", {Int("nmenpiaoid"), Text("strName", 50), Float("fdanjia")}),
        Table("tbl_Guest_KaiDan_Record",
              {Text("strKaiDanID", 50), Text("strBeiZhu", 1000), Date("dtKaiDanTime"), Date("dtStopTime"),
               Int("nRecordUserID"), Int("nJieZhangState"), Float("fjiesuanjine"), Float("fxiaofeijine"), Float("fXJ"),
               Float("fDJQ"), Float("fXYK"), Text("strsjdh", 100), Float("fhyk"), Text("strhuiyuankakao", 100),
               Int("nshoukuanUserID"), Int("bjiezhang"), Float("fmenpiao")},
              KeyKind::TextNotNull),
        Table("tbl_Guest_KaiDan_bxlist", {Int("ikdspsyID"), Int("ishoupaiid"), Text("strKaiDanID", 50),
                                          Int("nmenpiaoid"), Date("dtKaiDanTime"), Date("dtStopTime"), Int("nbossbz"),
                                          Int("nstop"), Float("fhuiyuanzhekou")}),
        Table("tbl_Guest_ConsumeList",
              {Text("strG_CL_ID", 50), Text("strKaiDanbxID", 50), Int("ishoupaiid"), Int("nCommodityID"),
               Text("strCommodityName", 50), Float("fUnitPrice"), Float("fCount"), Float("fspzhkou"),
               Float("fhuiyuanzhekou"), Int("nzhengsong"), Float("fzuidixiaofei"), Text("strnumbername", 50),
               Int("nEmployeeID"), Int("nUserID"), Int("nTollStationID"), Int("nbumenid"), Date("dtRecordTime")},
              KeyKind::TextNotNull),
        Table("tbl_Guest_tuidan", {Int("ntuidanID"), Text("strBeiZhu", 1000), Date("dtTuidanTime"),
                                   Int("nRecordUserID"), Float("fjiesuanjine"), Float("fmenpiao")}),
        Table("tbl_jiezhangxuhaobiao", {Text("strKaiDanID", 50), Date("DatePrint"), Int("nPrintXuhao")},
              KeyKind::TextNotNull),
        // The checkout serials of the earlier model, one row per business
        // day, handed out atomically as the bill numbers are.
        Table("tbl_jz_jzxhScb", {Int("njzxhsy"), Date("dtrq"), Int("nxt"), Int("nxh")}),
        Table("tbl_Charge_UserSkjl", {Int("nSkjlID"), Int("nUserID"), Date("Timesksj"), Float("fjiesuanjine"),
                                      Float("fxiaofeijine"), Int("nEmployeeID"), Float("fxj"), Float("fdjq"),
                                      Float("fxyk"), Text("strsjdh", 100), Float("fhyk"),
                                      Text("strhuiyuankakao", 100)}),
        Table("tbl_Global_Discount", {Int("nGlobalID"), Int("nIsGlobalOpen"), Float("fGD_Rate"), Int("njifen"),
                                      Float("fjifenRate")}),
        Table("tbl_Commodity_dazhe", {Int("ndazheID"), Int("nCommodityID"), Int("nMemberGradeID"),
                                      Float("fdazhebilv")}),
        Table("tbl_bumen_jiesuan", {Int("nbumenid"), Text("strbumenname", 50)}),
        Table("tbl_System_User", {Int("nUserID"), Text("strLoginName", 50)}, KeyKind::IntNotNull),
        Table("tbl_TollStation", {Int("nTollStationID"), Text("strTollStationName", 50)}),
        Table("tbl_Employee_Manage", {Int("nEmployeeID"), Text("stryuangongid", 50), Int("nDepID"),
                                      Image("imageEmployeePhoto")}),
        Table("tbl_Department_Manage", {Int("nDepID"), Text("strDepName", 50), Int("nUpperDepID")}),
        Table("tbl_zhongfang_mange", {Int("nEmployeeID"), Int("ibaodao"), Date("timedaizhong"), Int("istate")},
              KeyKind::IntNotNull),
        Table("tbl_jishi_mange", {Text("strG_CL_ID", 50), Float("fshuliang")}, KeyKind::TextNotNull),
        Table("tbl_Type", {Int("nTypeID"), Text("strTypeName", 50), Int("nTollStationID")}),
        Table("tbl_numberset", {Int("nnumberid"), Int("nTypeID"), Text("strnumbername", 50), Int("nstate"),
                                Text("strshoupaihao", 50), Text("strweizhi", 50), Text("strIP", 50),
                                Text("strbxsylb", 50), Float("fjifeibiaozhun"), Float("fguoye"),
                                Text("GuoyeTime", 20)}),
        Table("tbl_numberset_use", {Text("strbxsylb", 50), Int("njfeileixing"), Date("timekaishi"),
                                    Date("timejieshu")},
              KeyKind::TextNotNull),
        Table("tbl_numberset_yuding", {Text("bxydid", 50), Text("strkhxm", 50), Date("TimeDengji"),
                                       Date("Timebaoliu")},
              KeyKind::TextNotNull),
        IdentityTable(),
    };
}

std::vector<TableDefinition> BuildMemberTables()
{
    return {
        Table("tbl_MemberGrade_Manage", {Int("nMemberGradeID"), Text("strMemberGradeName", 100), Float("fChuzhijine"),
                                         Float("fDiscount"), Float("fzheduibili"), AddInt("nQbzk")}),
        Table("tbl_Member_Manage",
              {Int("nMemberID"), Text("strMemberNumber", 100), Text("strMemberPassword", kPasswordHashColumnSize),
               Text("strMemberName", 100), Text("strMemberJP", 50), Text("strMemberSex", 10), Date("dtAddTime"),
               Text("strmobphone", 50), Text("strLinkPhone", 100), Float("fIntegral"), Float("fRemainMoney"),
               Int("iMemberGradeID"), Text("strCardNumber", 100), Text("strBeiZhu", 1024), Image("binMemberPic"),
               Date("jiarudatetime"), AddText("strxsry", 50), AddFloat("fxncz"), AddInt("nyxcs"), AddDate("Dateyxks"),
               AddDate("Dateyxjs"), AddText("strccbz", 50)}),
        Table("tbl_Member_Consume_Record",
              {Int("nMCR_RecordID"), Int("nMemberID"), Text("strMemberNumber", 100), Text("strMemberName", 100),
               Text("strcz", 10), Float("fChangeMoney"), Float("fRemainMoney"), Date("dtConsumeTime"), Int("nUserID"),
               Text("strdlzh", 50), Text("strdm", 200), AddInt("bguazhang"), AddFloat("fxianjin"),
               AddFloat("fxinyongka")}),
        Table("tbl_MemberGrade_jflq",
              {Int("njflqsy"), Int("nMemberID"), Text("strMemberNumber", 100), Text("strMemberName", 100),
               Int("nlqjf"), Text("strbz", 500), Date("dtConsumeTime"), Text("strdlzh", 50), Int("nUserID"),
               Text("strdm", 200)}),
        Table("tbl_MemberGrade_dxzhsz",
              {Int("ndxzhsy"), Text("strfwqip", 200), Int("ndk"), Text("strzh", 100), Text("strkl", 100)}),
        Table("tbl_member_xfb", {Int("nxfjlsy"), Int("nMemberID"), Text("strMemberNumber", 100),
                                 Text("strMemberName", 100), Text("strdm", 200), Text("strxsry", 50), Date("Datexf"),
                                 Float("fxfje")}),
        Table("tbl_member_xnczjl", {Int("nxnczsy"), Int("nMemberID"), Text("strMemberName", 50), Float("fxnczje"),
                                    Text("strdlzh", 50), Date("dtczsj")}),
        Table("tbl_hy_csczjl", {Int("nncsczjl"), Int("nczcs"), Float("fczje"), Date("Dateczsj"), Text("strczr", 50),
                                AddInt("nMemberID")}),
        Table("tbl_hy_csxfjl", {Int("ncsxfjl"), Date("DateXfsj"), Int("nsycs"), Text("strczr", 50), AddInt("nMemberID")}),
        Table("tbl_hy_ykczjl", {Int("nykczjl"), Text("strykczyf", 50), Float("fczje"), Date("DateCzsj"),
                                Text("strCzr", 50), AddInt("nMemberID")}),
        Table("tbl_hy_ykxfjl", {Int("nYkxfjl"), Date("Datexfsj"), Text("strCzr", 50), AddInt("nMemberID")}),
        // One journal row per two-database posting key: the member side of
        // the posting (movement and inserted rows), pending until the main
        // side is decided, then completed or undone (Varnik's TwoDatabasePosting).
        Table("tbl_Member_Posting", {Int("nPostingID"), Text("strPostingKey", 100), Text("strPostingToken", 50),
                                     Int("nState"), Text("strMemberNumber", 100), Float("fRemainChange"),
                                     Float("fIntegralChange"), Float("fxnczChange"), Text("strRows", 1000),
                                     Date("dtCreated"), Date("dtFinished"), AddInt("nUsesChange"),
                                     AddText("strWindowChange", 100),
                                     // 1: the credits wait for the decision; 0 (rows of before): given at once
                                     AddInt("nCreditLater"),
                                     // 1: the IC card is given fCardRemain and fCardIntegral before the decision
                                     AddInt("nCardWritten"), AddFloat("fCardRemain"), AddFloat("fCardIntegral"),
                                     // Points taken back from other members: [[number, points], ...]
                                     AddText("strPointsBack", 2000)}),
        // Members whose IC card an attempt given up had written: their card
        // is compared with the database and rewritten at its next read.
        Table("tbl_Member_CardRewrite", {Int("nCardRewriteID"), Text("strMemberNumber", 100),
                                         Text("strPostingKey", 100), Float("fCardRemain"), Float("fCardIntegral"),
                                         Date("dtMarked")}),
        IdentityTable(),
    };
}

// Helpers that spell the upgrade lists.
void Create(std::vector<UpgradeStep>& list, std::initializer_list<const char*> tables)
{
    for (const char* table : tables)
        list.push_back({StepKind::CreateTable, QString::fromUtf8(table), {}});
}

void Add(std::vector<UpgradeStep>& list, const char* table, std::initializer_list<const char*> columns)
{
    for (const char* column : columns)
        list.push_back({StepKind::AddColumn, QString::fromUtf8(table), QString::fromUtf8(column)});
}

void Add(std::vector<UpgradeStep>& list, const std::vector<IndexDefinition>& indexes)
{
    for (const IndexDefinition& index : indexes)
        list.push_back({StepKind::Index, index.table, {}, index.columns, index.openRows, index.postgresOnly});
}

IndexDefinition Index(const char* table, std::initializer_list<const char*> columns)
{
    IndexDefinition index{QString::fromUtf8(table), {}};
    for (const char* column : columns)
        index.columns << QString::fromUtf8(column);
    return index;
}

IndexDefinition PostgresIndex(const char* table, std::initializer_list<const char*> columns)
{
    IndexDefinition index = Index(table, columns);
    index.postgresOnly = true;
    return index;
}

IndexDefinition OpenRowsIndex(const char* table, std::initializer_list<const char*> columns, const char* openRows)
{
    IndexDefinition index = Index(table, columns);
    index.openRows = QString::fromUtf8(openRows);
    return index;
}

// Only columns that tell rows well apart (bill numbers, times, members,
// items) lead an index: without statistics SQLite takes an index on a state
// flag as readily as one on the bill number, and would then read every
// closed stay of the history to find one bill's.
std::vector<IndexDefinition> BuildMainIndexes()
{
    return {
        // Bill headers by settle and by open time (the bill number is the key),
        // and by both with the number: the bills of a period by settle time
        // that opened outside it are found in the period's range of this
        // index alone, no bill of the period read from the table.
        Index("tbl_jz_kdjl", {"dtjzsj"}),
        Index("tbl_jz_kdjl", {"dtkdsj"}),
        Index("tbl_jz_kdjl", {"dtjzsj", "dtkdsj", "strkdh"}),
        // Lines by bill, by time, and by item name over a period with their
        // price and quantity, so the goods analysis sums the index alone.
        Index("tbl_jz_bkxfb", {"strkdh"}),
        Index("tbl_jz_bkxfb", {"dtjlsj"}),
        Index("tbl_jz_bkxfb", {"strxfxmname", "dtjlsj", "fjg", "fsm"}),
        // Stays by bill with their room numbers in order (every read by
        // bill, and a list of a period's bills reads its numbers from the
        // index alone), and by bill alone, which PostgreSQL's planner takes
        // for the stays of a list of bills on a young venue where it would
        // read every stay rather than the wider index; by start and by end
        // (departures, a room's later stays), and a guest's stays by
        // identity number.
        Index("tbl_jz_kdbhsyb", {"strkdh", "nkdbhsysy", "strbhname"}),
        PostgresIndex("tbl_jz_kdbhsyb", {"strkdh"}),
        Index("tbl_jz_kdbhsyb", {"dtkssj"}),
        Index("tbl_jz_kdbhsyb", {"dtjssj"}),
        Index("tbl_jz_kdbhsyb", {"strzjhm"}),
        // Payments by bill and by time.
        Index("tbl_jz_skjl", {"strdjh"}),
        Index("tbl_jz_skjl", {"dtjzsj"}),
        // Returned lines by bill and by time.
        Index("tbl_jz_xfthlb", {"strkdh"}),
        Index("tbl_jz_xfthlb", {"dtjlsj"}),
        // Stock moves by item over a period, and by time.
        Index("tbl_kc_bdb", {"nxfxmIndex", "dtsj"}),
        Index("tbl_kc_bdb", {"dtsj"}),
        // The operation log by time.
        Index("tbl_system_logm", {"Datecz"}),
        // Pay-TV rows posted and still to be cleared, by row.
        Index("tbl_jz_VodPosted", {"strVodRow"}),
        // The points a bill's deposits earned, by bill.
        Index("tbl_jz_DepositPoints", {"strkdh"}),
        // Reservations of a room still to come, and by arrival time.
        Index("tbl_yd_ydb", {"nbhIndex", "dtblsj"}),
        Index("tbl_yd_ydb", {"dtblsj"}),
        // Technician services by technician, room, bill and line.
        Index("tbl_js_jssz", {"njsIndex"}),
        Index("tbl_js_jssz", {"nbhIndex"}),
        Index("tbl_js_jssz", {"strkdh"}),
        Index("tbl_js_jssz", {"nxfjlsy"}),
        // Kitchen print jobs by bill, line and time; tastes by line; voucher
        // numbers by bill.
        Index("tbl_dy_dydl", {"strkdh"}),
        Index("tbl_dy_dydl", {"nxfjlsy"}),
        Index("tbl_dy_dydl", {"dtjlsj"}),
        Index("tbl_dy_ddkwb", {"nxfjlsy"}),
        Index("tbl_print_dyxh", {"strkdh"}),
        // The earlier hand-tag tables: bills by close and open time, their
        // numbers by bill and time, lines by bill and time, shift takings by time.
        Index("tbl_Guest_KaiDan_Record", {"dtStopTime"}),
        Index("tbl_Guest_KaiDan_Record", {"dtKaiDanTime"}),
        Index("tbl_Guest_KaiDan_bxlist", {"strKaiDanID"}),
        Index("tbl_Guest_KaiDan_bxlist", {"dtKaiDanTime"}),
        Index("tbl_Guest_ConsumeList", {"strKaiDanbxID"}),
        Index("tbl_Guest_ConsumeList", {"dtRecordTime"}),
        Index("tbl_Guest_tuidan", {"dtTuidanTime"}),
        Index("tbl_Charge_UserSkjl", {"Timesksj"}),
        // The stays in use, by bill: the board and the night audit read every
        // occupied room's from the rooms' side, whatever the history's size.
        OpenRowsIndex("tbl_jz_kdbhsyb", {"strkdh"}, "nztbz=0"),
        // The open bills with what the board shows of their headers: it reads
        // every occupied room's from this index alone, whatever the history
        // (SQLite reads an index alone only when it holds the condition's
        // column too).
        OpenRowsIndex("tbl_jz_kdjl", {"strkdh", "nlblx", "ffkje", "nxtlbIndex", "nzdzt"}, "nzdzt=0"),
    };
}

std::vector<IndexDefinition> BuildMemberIndexes()
{
    return {
        // A member's movements, consumption, points, virtual recharges and
        // card rows over time, and each of them by time for the reports.
        Index("tbl_Member_Consume_Record", {"nMemberID", "dtConsumeTime"}),
        Index("tbl_Member_Consume_Record", {"dtConsumeTime"}),
        Index("tbl_member_xfb", {"nMemberID", "Datexf"}),
        Index("tbl_member_xfb", {"Datexf"}),
        Index("tbl_MemberGrade_jflq", {"nMemberID", "dtConsumeTime"}),
        Index("tbl_MemberGrade_jflq", {"dtConsumeTime"}),
        Index("tbl_member_xnczjl", {"nMemberID", "dtczsj"}),
        Index("tbl_member_xnczjl", {"dtczsj"}),
        Index("tbl_hy_csczjl", {"nMemberID", "Dateczsj"}),
        Index("tbl_hy_csczjl", {"Dateczsj"}),
        Index("tbl_hy_csxfjl", {"nMemberID", "DateXfsj"}),
        Index("tbl_hy_csxfjl", {"DateXfsj"}),
        Index("tbl_hy_ykczjl", {"nMemberID", "DateCzsj"}),
        Index("tbl_hy_ykczjl", {"DateCzsj"}),
        Index("tbl_hy_ykxfjl", {"nMemberID", "Datexfsj"}),
        Index("tbl_hy_ykxfjl", {"Datexfsj"}),
        // Members by grade, and within a grade by name and key (the balance
        // list, read a page at a time) and with their balance (its total,
        // summed from the index alone); postings by attempt token and a
        // member's open ones.
        Index("tbl_Member_Manage", {"iMemberGradeID", "strMemberName", "nMemberID"}),
        Index("tbl_Member_Manage", {"iMemberGradeID", "fRemainMoney"}),
        Index("tbl_Member_Posting", {"strPostingToken"}),
        Index("tbl_Member_Posting", {"strMemberNumber", "nState"}),
        Index("tbl_Member_CardRewrite", {"strMemberNumber", "nCardRewriteID"}),
    };
}

std::vector<UpgradeStep> BuildMainList()
{
    std::vector<UpgradeStep> list;
    Create(list, {"tbl_system_zhm"});
    list.push_back({StepKind::WidenPasswordColumn, QStringLiteral("tbl_system_zhm"), QStringLiteral("strdlkl")});
    list.push_back({StepKind::HashAccountPasswords, QStringLiteral("tbl_system_zhm"), QStringLiteral("strdlkl")});
    list.push_back({StepKind::AdministratorSeed, QStringLiteral("tbl_system_zhm"), {}});
    Create(list, {"tbl_dic_qx"});
    list.push_back({StepKind::Rights, QStringLiteral("tbl_dic_qx"), {}});
    Create(list, {"tbl_system_logm", "tbl_yd_ydb", "tbl_dic_xtlb", "tbl_base_leixing", "tbl_base_bhsz",
                  "tbl_jz_kdbhsyb", "tbl_base_xflx", "tbl_base_jsgl", "tbl_base_xfxm", "tbl_kc_bdb", "tbl_jz_bkxfb",
                  "tbl_jz_kdjl", "tbl_jz_skjl", "tbl_jz_kdhscb"});
    list.push_back({StepKind::CounterKey, QStringLiteral("tbl_jz_kdhscb"), {}});
    Add(list, "tbl_jz_kdjl", {"fyj"});
    Add(list, "tbl_base_bhsz", {"fwyjg"});
    Add(list, "tbl_jz_kdbhsyb", {"fwyjg"});
    Add(list, "tbl_base_bhsz", {"fbtjg"});
    Add(list, "tbl_jz_kdbhsyb", {"fbtjg"});
    Create(list, {"tbl_js_bmb"});
    Add(list, "tbl_jz_bkxfb", {"strbmmc"});
    Create(list, {"tbl_jz_xfthlb"});
    Add(list, "tbl_base_xfxm", {"nybdz"});
    Add(list, "tbl_jz_bkxfb", {"nybdz"});
    Create(list, {"tbl_tc_tcb", "tbl_tc_tcxmb"});
    Add(list, "tbl_tc_tcxmb", {"ntcbsy"});
    Create(list, {"tbl_base_xsry"});
    Add(list, "tbl_base_xfxm", {"fxstc"});
    Add(list, "tbl_jz_bkxfb", {"strxsbh", "fxstcje"});
    Add(list, "tbl_base_jsgl", {"njszt", "njsds"});
    Create(list, {"tbl_js_jssz"});
    Add(list, "tbl_base_xfxm", {"ndyjbh"});
    Create(list, {"tbl_dic_dyfwq", "tbl_dy_dydl"});
    Add(list, "tbl_dy_dydl", {"ndyjbh"});
    Add(list, "tbl_dic_dyfwq", {"strDriver", "strDevice", "strOutput"});
    Add(list, "tbl_dy_dydl", {"strkdh", "nscjl", "datesc", "strcpdyh"});
    Create(list, {"tbl_base_kwsd", "tbl_dy_ddkwb"});
    Add(list, "tbl_dic_dyfwq", {"nxtlbIndex"});
    Create(list, {"tbl_dy_dydhscb"});
    Add(list, "tbl_dy_dydl", {"ncddy"});
    Add(list, "tbl_base_bhsz", {"fdssdjs", "fdssdbd", "nsds", "strdysdks", "strdesdks", "strdssdks", "fdysdbdsc",
                                "fdesdbdsc", "fdssdbdsc"});
    Add(list, "tbl_jz_kdbhsyb", {"fdesdjs", "fdesdbd", "fdssdjs", "fdssdbd", "nsds", "strdysdks", "strdesdks",
                                 "strdssdks", "fdysdbdsc", "fdesdbdsc", "fdssdbdsc", "nddrs"});
    Add(list, "tbl_base_bhsz", {"fbjzkl", "nbjybdz"});
    Add(list, "tbl_jz_kdbhsyb", {"fbjzkl", "nbjybdz"});
    Add(list, "tbl_base_xfxm", {"fxfzkl"});
    Add(list, "tbl_jz_bkxfb", {"fxfzkl"});
    Create(list, {"tbl_print_dyxh"});
    Add(list, "tbl_print_dyxh", {"strdlzh"});
    Add(list, "tbl_jz_kdjl", {"ndycs"});
    Add(list, "tbl_base_bhsz", {"fdysdbdhjs", "fdesdbdhjs", "fdssdbdhjs", "njsfwf", "fjsfwfjs", "strfwfsd"});
    Add(list, "tbl_jz_kdbhsyb", {"fdysdbdhjs", "fdesdbdhjs", "fdssdbdhjs", "njsfwf", "fjsfwfjs", "strfwfsd"});
    Add(list, "tbl_base_bhsz", {"ffwfjssd"});
    Add(list, "tbl_jz_kdbhsyb", {"ffwfjssd"});
    Add(list, "tbl_base_bhsz", {"nfzjs", "nzdsj"});
    Add(list, "tbl_jz_kdbhsyb", {"nfzjs", "nzdsj"});
    Add(list, "tbl_base_bhsz", {"nbjsbjf"});
    Add(list, "tbl_jz_kdbhsyb", {"nbjsbjf"});
    Add(list, "tbl_base_bhsz", {"strbmmc"});
    Add(list, "tbl_jz_kdbhsyb", {"strbmmc"});
    Add(list, "tbl_jz_bkxfb", {"nxfIndex"});
    // Listed twice: the second test finds the column and adds nothing.
    Add(list, "tbl_base_bhsz", {"fzdxf", "fzdxf"});
    Add(list, "tbl_jz_kdbhsyb", {"fzdxf"});
    Add(list, "tbl_base_xfxm", {"nbjrzdxf"});
    Add(list, "tbl_jz_bkxfb", {"nbjrzdxf"});
    Add(list, "tbl_jz_kdbhsyb", {"strzjlx"});
    Add(list, "tbl_jz_kdjl", {"nlblx", "fySq"});
    Add(list, "tbl_jz_skjl", {"fySq"});
    Add(list, "tbl_base_xfxm", {"strbmmc"});
    Add(list, "tbl_jz_kdjl", {"fTgfp"});
    Add(list, "tbl_jz_skjl", {"fysqwc"});
    Add(list, "tbl_jz_kdbhsyb", {"strJtzz"});
    Add(list, "tbl_base_xfxm", {"fcgjg"});
    Add(list, "tbl_yd_ydb", {"strlxfs", "strdlzh"});
    Create(list, {"tbl_base_xydw"});
    Add(list, "tbl_base_xfxm", {"nsfyl"});
    Create(list, {"tbl_base_dejsb"});
    Add(list, "tbl_base_dejsb", {"strxfxmname", "nxfIndex", "nxtlbIndex"});
    Add(list, "tbl_kc_bdb", {"nczlxi", "fcgjg", "strdlzh"});
    Create(list, {"tbl_cz_yjgl"});
    Add(list, "tbl_cz_yjgl", {"nzhindex", "strdlzh", "nZt"});
    Add(list, "tbl_base_jsgl", {"strFwxm"});
    Add(list, "tbl_jz_bkxfb", {"nDz"});
    Add(list, "tbl_base_xfxm", {"nsjcd"});
    Add(list, "tbl_js_jssz", {"nsjcd"});
    Add(list, "tbl_base_xydw", {"strCz", "strdlzh"});
    Create(list, {"tbl_base_xydwjg"});
    Add(list, "tbl_jz_kdjl", {"nxydwsy"});
    Add(list, "tbl_base_xydw", {"strdz"});
    Add(list, "tbl_yd_ydb", {"nxydwsy", "strxydw", "nkrlx"});
    Add(list, "tbl_base_bhsz", {"strMsbh"});
    Create(list, {"tbl_base_ygxxb"});
    Add(list, "tbl_base_bhsz", {"strBm"});
    Add(list, "tbl_yd_ydb", {"DateKssj"});
    Add(list, "tbl_base_bhsz", {"strXmmc"});
    Create(list, {"tbl_jz_lshScb"});
    list.push_back({StepKind::CounterKey, QStringLiteral("tbl_jz_lshScb"), {}});
    Add(list, "tbl_jz_kdjl", {"nwtyj"});
    Add(list, "tbl_jz_kdbhsyb", {"strLxdh"});
    Create(list, {"tbl_jz_Posting"});
    list.push_back({StepKind::UniqueKey, QStringLiteral("tbl_jz_Posting"), QStringLiteral("strPostingToken")});
    Create(list, {"tbl_jz_mkxhScb"});
    list.push_back({StepKind::CounterKey, QStringLiteral("tbl_jz_mkxhScb"), {}});
    Create(list, {"tbl_Base_ShouPai", "tbl_Base_menpiao", "tbl_Guest_KaiDan_Record", "tbl_Guest_KaiDan_bxlist",
                  "tbl_Guest_ConsumeList", "tbl_Guest_tuidan", "tbl_jiezhangxuhaobiao", "tbl_jz_jzxhScb",
                  "tbl_Charge_UserSkjl", "tbl_Global_Discount", "tbl_Commodity_dazhe", "tbl_bumen_jiesuan",
                  "tbl_System_User", "tbl_TollStation", "tbl_Employee_Manage", "tbl_Department_Manage",
                  "tbl_zhongfang_mange", "tbl_jishi_mange", "tbl_Type", "tbl_numberset", "tbl_numberset_use",
                  "tbl_numberset_yuding"});
    list.push_back({StepKind::CounterKey, QStringLiteral("tbl_jz_jzxhScb"), {}});
    Create(list, {"tbl_jz_VodPosted"});
    Create(list, {"tbl_jz_DepositPoints"});
    Add(list, "tbl_jz_DepositPoints", {"fStoredIntegral"});
    Create(list, {"tbl_system_Identity"});
    Add(list, MainIndexes());
    return list;
}

std::vector<UpgradeStep> BuildMemberList()
{
    std::vector<UpgradeStep> list;
    Create(list, {"tbl_MemberGrade_Manage", "tbl_Member_Manage", "tbl_Member_Consume_Record", "tbl_MemberGrade_jflq",
                  "tbl_MemberGrade_dxzhsz"});
    list.push_back({StepKind::WidenPasswordColumn, QStringLiteral("tbl_Member_Manage"),
                    QStringLiteral("strMemberPassword")});
    list.push_back({StepKind::HashMemberPasswords, QStringLiteral("tbl_Member_Manage"),
                    QStringLiteral("strMemberPassword")});
    list.push_back({StepKind::SmsSettingsSeed, QStringLiteral("tbl_MemberGrade_dxzhsz"), {}});
    Add(list, "tbl_MemberGrade_Manage", {"nQbzk"});
    Add(list, "tbl_Member_Manage", {"strxsry"});
    Create(list, {"tbl_member_xfb"});
    Add(list, "tbl_Member_Manage", {"fxncz"});
    Create(list, {"tbl_member_xnczjl"});
    Add(list, "tbl_Member_Manage", {"nyxcs", "Dateyxks", "Dateyxjs"});
    Create(list, {"tbl_hy_csczjl", "tbl_hy_csxfjl", "tbl_hy_ykczjl", "tbl_hy_ykxfjl"});
    Add(list, "tbl_hy_csczjl", {"nMemberID"});
    Add(list, "tbl_hy_csxfjl", {"nMemberID"});
    Add(list, "tbl_hy_ykczjl", {"nMemberID"});
    Add(list, "tbl_hy_ykxfjl", {"nMemberID"});
    Add(list, "tbl_Member_Manage", {"strccbz"});
    Create(list, {"tbl_Member_Posting"});
    list.push_back({StepKind::UniqueKey, QStringLiteral("tbl_Member_Posting"), QStringLiteral("strPostingKey")});
    Add(list, "tbl_Member_Posting", {"nUsesChange", "strWindowChange"});
    Add(list, "tbl_Member_Posting", {"nCreditLater"});
    Add(list, "tbl_Member_Posting", {"nCardWritten", "fCardRemain", "fCardIntegral"});
    Add(list, "tbl_Member_Posting", {"strPointsBack"});
    Create(list, {"tbl_Member_CardRewrite"});
    list.push_back({StepKind::UniqueKeyUnlessDuplicated, QStringLiteral("tbl_Member_Manage"),
                    QStringLiteral("strMemberNumber")});
    // Recharges of the earlier model put on account (1) and how they were settled.
    Add(list, "tbl_Member_Consume_Record", {"bguazhang", "fxianjin", "fxinyongka"});
    Create(list, {"tbl_system_Identity"});
    Add(list, MemberIndexes());
    return list;
}

std::vector<RightDefinition> BuildRights()
{
    struct Group {
        int parent;
        std::vector<std::pair<int, const char*>> rights;
    };
    const std::vector<Group> groups = {
        {0, {{1, "前台收银"}, {2, "打印报表"}, {3, "数据分析"}, {4, "基础数据"}, {5, "系统管理"}, {51, "客户中心"},
             {85, "库存管理"}}},
        {1, {{6, "来宾登记"}, {7, "来宾结账"}, {8, "更换牌号"}, {9, "更换登记"}, {10, "合并账单"}, {11, "拆分帐单"},
             {12, "消费登记"}, {13, "退单"}, {14, "宾客预定"}, {15, "其它消费"}, {16, "已挂帐单"}, {17, "会员级别"},
             {18, "会员管理"}, {19, "会员冲值"}, {20, "会员消费"}, {21, "积分换取"}, {22, "收银查询"},
             {23, "账单查询"}, {24, "会员信息"}, {25, "房态分析"}, {26, "系统设置"}, {45, "反打单"}, {55, "套餐管理"},
             {56, "结账处理"}, {59, "清洁房间"}, {60, "技师管理"}, {63, "出品管理"}, {65, "赠送"}, {66, "打折"},
             {67, "打印后输单"}, {68, "修改单项折扣"}, {69, "人工输入卡号和密码"}, {73, "修改计时时间"},
             {82, "客人查询"}, {83, "客史查询"}, {84, "协议单位"}, {86, "夜间审核"}, {87, "押金管理"},
             {88, "会员虚拟冲值"}, {90, "房态管理"}, {92, "修改房价"}}},
        {2, {{27, "技师提成"}, {28, "收银查询"}, {29, "营业收入"}, {30, "商品消耗"}, {31, "库存报表"}, {32, "会员余额"},
             {33, "会员消费"}, {47, "部门结算"}, {48, "退货列表"}, {49, "商品消耗汇总"}, {50, "库存汇总"},
             {58, "销售提成"}, {70, "部门汇总"}, {71, "销售汇总"}, {72, "企业汇总"}, {74, "会员消费明细"},
             {75, "会员消费汇总"}, {76, "会员销售明细"}, {77, "会员销售汇总"}, {79, "入库汇总"}, {80, "当前库存汇总"},
             {81, "出库汇总"}, {89, "营业收入汇总"}}},
        {3, {{34, "营业收入"}, {35, "商品消耗"}}},
        {4, {{36, "技师管理"}, {37, "类型设置"}, {38, "编号设置"}, {39, "消费类型"}, {40, "消费项目"}, {41, "库存设置"},
             {46, "部门设置"}, {57, "销售人员"}, {61, "打印服务器"}, {62, "口味常用语"}}},
        {5, {{42, "用户管理"}, {43, "日志管理"}, {44, "更改口令"}, {64, "系统设置"}, {78, "删除营业数据"}}},
        {51, {{52, "会员查询"}, {53, "生日短信"}, {54, "网关设置"}, {91, "员工管理"}}},
    };
    std::vector<RightDefinition> rights;
    for (const Group& group : groups)
        for (const auto& [number, name] : group.rights)
            rights.push_back({number, QString::fromUtf8(name), group.parent});
    std::sort(rights.begin(), rights.end(),
              [](const RightDefinition& a, const RightDefinition& b) { return a.number < b.number; });
    return rights;
}

} // namespace

const ColumnDefinition* TableDefinition::Column(const QString& column) const
{
    for (const ColumnDefinition& definition : columns)
        if (definition.name.compare(column, Qt::CaseInsensitive) == 0)
            return &definition;
    return nullptr;
}

const std::vector<TableDefinition>& MainTables()
{
    static const std::vector<TableDefinition> tables = BuildMainTables();
    return tables;
}

const std::vector<TableDefinition>& MemberTables()
{
    static const std::vector<TableDefinition> tables = BuildMemberTables();
    return tables;
}

const TableDefinition* FindTable(const std::vector<TableDefinition>& tables, const QString& name)
{
    for (const TableDefinition& table : tables)
        if (table.name.compare(name, Qt::CaseInsensitive) == 0)
            return &table;
    return nullptr;
}

QString IndexName(const QString& table, const QStringList& columns)
{
    return QStringLiteral("IX_%1_%2").arg(table, columns.join(QLatin1Char('_')));
}

QString IndexName(const IndexDefinition& index)
{
    const QString name = IndexName(index.table, index.columns);
    return index.openRows.isEmpty() ? name : name + QStringLiteral("_open");
}

const std::vector<IndexDefinition>& MainIndexes()
{
    static const std::vector<IndexDefinition> indexes = BuildMainIndexes();
    return indexes;
}

const std::vector<IndexDefinition>& MemberIndexes()
{
    static const std::vector<IndexDefinition> indexes = BuildMemberIndexes();
    return indexes;
}

const std::vector<UpgradeStep>& MainUpgradeList()
{
    static const std::vector<UpgradeStep> list = BuildMainList();
    return list;
}

const std::vector<UpgradeStep>& MemberUpgradeList()
{
    static const std::vector<UpgradeStep> list = BuildMemberList();
    return list;
}

const std::vector<RightDefinition>& Rights()
{
    static const std::vector<RightDefinition> rights = BuildRights();
    return rights;
}

const std::vector<int>& StockRightsMovedUnder85()
{
    static const std::vector<int> rights = {41, 31, 50, 79, 80, 81};
    return rights;
}

} // namespace schemore
