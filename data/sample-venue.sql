-- A small sample venue: guest rooms (venue kind 1) and hand-tags (venue
-- kind 2) side by side, so one installation serves either kind. Loaded into
-- a fresh installation after the schema procedure; ids are left to the
-- database, so rows referring to an id count the inserts above them.
-- Statements end with ';' at the end of a line. Section markers choose the
-- database.

-- @main
insert into tbl_dic_xtlb (nxtlbIndex, strxtlbname) values (1, '客房');
insert into tbl_dic_xtlb (nxtlbIndex, strxtlbname) values (2, '手牌');

insert into tbl_js_bmb (strbmbh, strbmmc) values ('01', '客房部');
insert into tbl_js_bmb (strbmbh, strbmmc) values ('02', '洗浴部');
insert into tbl_js_bmb (strbmbh, strbmmc) values ('03', '餐饮部');

-- types 1 to 3: rooms; 4 and 5: hand-tags
insert into tbl_base_leixing (strlxname, nxtlbIndex) values ('标准间', 1);
insert into tbl_base_leixing (strlxname, nxtlbIndex) values ('豪华间', 1);
insert into tbl_base_leixing (strlxname, nxtlbIndex) values ('套房', 1);
insert into tbl_base_leixing (strlxname, nxtlbIndex) values ('男宾', 2);
insert into tbl_base_leixing (strlxname, nxtlbIndex) values ('女宾', 2);

-- guest rooms: hourly price, all-day price, flat price
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, strbmmc, strMsbh, strXmmc) values ('101', 1, 30, 168, 88, '1', '2', '', 0, '', 1, '客房部', '101', '房费');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, strbmmc, strMsbh, strXmmc) values ('102', 1, 30, 168, 88, '1', '2', '', 0, '', 1, '客房部', '102', '房费');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, strbmmc, strMsbh, strXmmc) values ('103', 1, 30, 168, 88, '1', '2', '', 0, '', 1, '客房部', '103', '房费');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, strbmmc, strMsbh, strXmmc) values ('105', 1, 30, 168, 88, '1', '2', '', 0, '', 1, '客房部', '105', '房费');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, strbmmc, strMsbh, strXmmc) values ('106', 1, 30, 168, 88, '1', '2', '', 0, '', 1, '客房部', '106', '房费');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, strbmmc, strMsbh, strXmmc) values ('201', 2, 45, 238, 128, '2', '2', '', 0, '', 1, '客房部', '201', '房费');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, strbmmc, strMsbh, strXmmc) values ('202', 2, 45, 238, 128, '2', '2', '', 0, '', 1, '客房部', '202', '房费');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, strbmmc, strMsbh, strXmmc) values ('203', 2, 45, 238, 128, '2', '2', '', 0, '', 1, '客房部', '203', '房费');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, strbmmc, strMsbh, strXmmc) values ('206', 2, 45, 238, 128, '2', '2', '', 0, '', 1, '客房部', '206', '房费');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, strbmmc, strMsbh, strXmmc) values ('301', 3, 80, 488, 258, '3', '3', '', 0, '', 1, '客房部', '301', '房费');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, strbmmc, strMsbh, strXmmc) values ('302', 3, 80, 488, 258, '3', '3', '', 0, '', 1, '客房部', '302', '房费');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, strbmmc, strMsbh, strXmmc) values ('1201', 3, 80, 488, 258, '12', '3', '', 0, '', 1, '客房部', '1201', '房费');

-- hand-tags: one period from 00:00, flat 4 hours for 68, then 15 an hour
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, nsds, strdysdks, fdysdbdsc, fdysdbdhjs, strbmmc, strXmmc) values ('001', 4, 15, 98, 68, '', '1', '', 0, '', 2, 1, '00:00', 4, 15, '洗浴部', '浴资');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, nsds, strdysdks, fdysdbdsc, fdysdbdhjs, strbmmc, strXmmc) values ('002', 4, 15, 98, 68, '', '1', '', 0, '', 2, 1, '00:00', 4, 15, '洗浴部', '浴资');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, nsds, strdysdks, fdysdbdsc, fdysdbdhjs, strbmmc, strXmmc) values ('003', 4, 15, 98, 68, '', '1', '', 0, '', 2, 1, '00:00', 4, 15, '洗浴部', '浴资');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, nsds, strdysdks, fdysdbdsc, fdysdbdhjs, strbmmc, strXmmc) values ('005', 4, 15, 98, 68, '', '1', '', 0, '', 2, 1, '00:00', 4, 15, '洗浴部', '浴资');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, nsds, strdysdks, fdysdbdsc, fdysdbdhjs, strbmmc, strXmmc) values ('006', 4, 15, 98, 68, '', '1', '', 0, '', 2, 1, '00:00', 4, 15, '洗浴部', '浴资');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, nsds, strdysdks, fdysdbdsc, fdysdbdhjs, strbmmc, strXmmc) values ('008', 4, 15, 98, 68, '', '1', '', 0, '', 2, 1, '00:00', 4, 15, '洗浴部', '浴资');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, nsds, strdysdks, fdysdbdsc, fdysdbdhjs, strbmmc, strXmmc) values ('101', 5, 15, 98, 68, '', '1', '', 0, '', 2, 1, '00:00', 4, 15, '洗浴部', '浴资');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, nsds, strdysdks, fdysdbdsc, fdysdbdhjs, strbmmc, strXmmc) values ('102', 5, 15, 98, 68, '', '1', '', 0, '', 2, 1, '00:00', 4, 15, '洗浴部', '浴资');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, nsds, strdysdks, fdysdbdsc, fdysdbdhjs, strbmmc, strXmmc) values ('103', 5, 15, 98, 68, '', '1', '', 0, '', 2, 1, '00:00', 4, 15, '洗浴部', '浴资');
insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, nxtlbIndex, nsds, strdysdks, fdysdbdsc, fdysdbdhjs, strbmmc, strXmmc) values ('105', 5, 15, 98, 68, '', '1', '', 0, '', 2, 1, '00:00', 4, 15, '洗浴部', '浴资');

-- contract companies 1 and 2 with their agreed prices for room types 1 to 3
insert into tbl_base_xydw (strxyh, strxydw, strfx, strxyj, strlxr, strlxdh, strCz, strdlzh, strdz) values ('XY-001', '西湖科技有限公司', '', '', '王经理', '0571-88886666', '0571-88886667', 'admin', '文三路1号');
insert into tbl_base_xydw (strxyh, strxydw, strfx, strxyj, strlxr, strlxdh, strCz, strdlzh, strdz) values ('XY-002', '钱塘贸易公司', '', '', '李经理', '0571-87776666', '', 'admin', '');
insert into tbl_base_xydwjg (nxydwsy, nlxbh, fxyjg, ffdje) values (1, 1, 138, 10);
insert into tbl_base_xydwjg (nxydwsy, nlxbh, fxyjg, ffdje) values (1, 2, 198, 15);
insert into tbl_base_xydwjg (nxydwsy, nlxbh, fxyjg, ffdje) values (1, 3, 398, 30);
insert into tbl_base_xydwjg (nxydwsy, nlxbh, fxyjg, ffdje) values (2, 1, 148, 8);
insert into tbl_base_xydwjg (nxydwsy, nlxbh, fxyjg, ffdje) values (2, 2, 208, 12);
insert into tbl_base_xydwjg (nxydwsy, nlxbh, fxyjg, ffdje) values (2, 3, 418, 25);

-- consumption types 1 and 2: rooms; 3 to 5: hand-tags
insert into tbl_base_xflx (strxflxName, nxtlbIndex) values ('酒水', 1);
insert into tbl_base_xflx (strxflxName, nxtlbIndex) values ('小商品', 1);
insert into tbl_base_xflx (strxflxName, nxtlbIndex) values ('酒水', 2);
insert into tbl_base_xflx (strxflxName, nxtlbIndex) values ('按摩', 2);
insert into tbl_base_xflx (strxflxName, nxtlbIndex) values ('餐饮', 2);

insert into tbl_base_xfxm (strxfxmname, strxmjp, strxmbh, nxfIndex, strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, strbmmc) values ('矿泉水', 'KQS', '1001', 1, '酒水', 1, 0, 5, 1, 48, '客房部');
insert into tbl_base_xfxm (strxfxmname, strxmjp, strxmbh, nxfIndex, strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, strbmmc) values ('啤酒', 'PJ', '1002', 1, '酒水', 1, 0, 10, 1, 24, '客房部');
insert into tbl_base_xfxm (strxfxmname, strxmjp, strxmbh, nxfIndex, strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, strbmmc) values ('方便面', 'FBM', '1003', 2, '小商品', 1, 0, 8, 1, 30, '客房部');
insert into tbl_base_xfxm (strxfxmname, strxmjp, strxmbh, nxfIndex, strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, strbmmc) values ('绿茶', 'LC', '2001', 3, '酒水', 2, 0, 6, 1, 60, '洗浴部');
insert into tbl_base_xfxm (strxfxmname, strxmjp, strxmbh, nxfIndex, strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, strbmmc) values ('可乐', 'KL', '2002', 3, '酒水', 2, 0, 6, 1, 60, '洗浴部');
insert into tbl_base_xfxm (strxfxmname, strxmjp, strxmbh, nxfIndex, strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, strbmmc) values ('足疗', 'ZL', '2101', 4, '按摩', 2, 1, 98, 0, 0, '洗浴部');
insert into tbl_base_xfxm (strxfxmname, strxmjp, strxmbh, nxfIndex, strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, strbmmc) values ('全身按摩', 'QSAM', '2102', 4, '按摩', 2, 1, 168, 0, 0, '洗浴部');
insert into tbl_base_xfxm (strxfxmname, strxmjp, strxmbh, nxfIndex, strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, strbmmc) values ('果盘', 'GP', '2201', 5, '餐饮', 2, 0, 38, 0, 0, '餐饮部');

insert into tbl_base_jsgl (strjsbh, strjsName, strSex, strlxdh, ftcbl, njszt, njsds, strFwxm) values ('01', '小王', '女', '', 0.4, 0, 0, '足疗');
insert into tbl_base_jsgl (strjsbh, strjsName, strSex, strlxdh, ftcbl, njszt, njsds, strFwxm) values ('02', '小李', '女', '', 0.4, 0, 0, '全身按摩');
insert into tbl_base_jsgl (strjsbh, strjsName, strSex, strlxdh, ftcbl, njszt, njsds, strFwxm) values ('03', '小张', '男', '', 0.35, 0, 0, '足疗');
update tbl_base_xfxm set nsjcd=60 where strxmbh='2101';
update tbl_base_xfxm set nsjcd=90 where strxmbh='2102';

-- the shop (venue kind 6): consumption type 6 and items 13 to 15, sold by bar code
insert into tbl_dic_xtlb (nxtlbIndex, strxtlbname) values (6, '超市');
insert into tbl_base_xflx (strxflxName, nxtlbIndex) values ('食品', 6);

-- kitchen and bar printers of the print server
insert into tbl_dic_dyfwq (ndyjbh, strdyjmc, strDkh, nxtlbIndex) values (1, '厨房', 'LPT1', 2);
insert into tbl_dic_dyfwq (ndyjbh, strdyjmc, strDkh, nxtlbIndex) values (2, '吧台', 'LPT2', 2);

-- items 9 to 11: fried rice goes to the kitchen and uses rice and eggs
-- (ingredients, never sold); draught beer is a stock item served at the
-- bar and pays its salesperson a commission
insert into tbl_base_xfxm (strxfxmname, strxmjp, strxmbh, nxfIndex, strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, strbmmc, ndyjbh) values ('炒饭', 'CF', '2202', 5, '餐饮', 2, 0, 28, 0, 0, '餐饮部', 1);
insert into tbl_base_xfxm (strxfxmname, strxmjp, strxmbh, nxfIndex, strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, strbmmc, nsfyl) values ('大米', 'DM', '2901', 5, '餐饮', 2, 0, 0, 1, 100, '餐饮部', 1);
insert into tbl_base_xfxm (strxfxmname, strxmjp, strxmbh, nxfIndex, strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, strbmmc, nsfyl) values ('鸡蛋', 'JD', '2902', 5, '餐饮', 2, 0, 0, 1, 200, '餐饮部', 1);
insert into tbl_base_dejsb (nxfxmsy, nylxmsy, fylyl, strxfxmname, nxfIndex, nxtlbIndex) values (9, 10, 0.25, '大米', 5, 2);
insert into tbl_base_dejsb (nxfxmsy, nylxmsy, fylyl, strxfxmname, nxfIndex, nxtlbIndex) values (9, 11, 2, '鸡蛋', 5, 2);
insert into tbl_base_xfxm (strxfxmname, strxmjp, strxmbh, nxfIndex, strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, strbmmc, ndyjbh, fxstc) values ('扎啤', 'ZP', '2003', 3, '酒水', 2, 0, 15, 1, 50, '洗浴部', 2, 2);
insert into tbl_base_xfxm (strxfxmname, strxmjp, strxmbh, nxfIndex, strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, strbmmc) values ('口香糖', 'KXT', '6901234567890', 6, '食品', 6, 0, 3.5, 1, 100, '');
insert into tbl_base_xfxm (strxfxmname, strxmjp, strxmbh, nxfIndex, strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, strbmmc) values ('饼干', 'BG', '6901234567891', 6, '食品', 6, 0, 8, 1, 40, '');
insert into tbl_base_xfxm (strxfxmname, strxmjp, strxmbh, nxfIndex, strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, strbmmc) values ('购物袋', 'GWD', '6900000000001', 6, '食品', 6, 0, 0.5, 0, 0, '');

insert into tbl_base_xsry (strxsbh, strxsName, strlxdh) values ('S01', '王销售', '');
insert into tbl_base_kwsd (strkwyy) values ('少辣');
insert into tbl_base_kwsd (strkwyy) values ('不要葱');
insert into tbl_base_kwsd (strkwyy) values ('加冰');

-- @member
insert into tbl_MemberGrade_Manage (strMemberGradeName, fChuzhijine, fDiscount, fzheduibili, nQbzk) values ('金卡', 1000, 0.9, 1, 0);
insert into tbl_MemberGrade_Manage (strMemberGradeName, fChuzhijine, fDiscount, fzheduibili, nQbzk) values ('银卡', 500, 0.95, 1, 0);
insert into tbl_Member_Manage (strMemberNumber, strMemberPassword, strMemberName, strMemberJP, strMemberSex, dtAddTime, strmobphone, strLinkPhone, fIntegral, fRemainMoney, iMemberGradeID, strCardNumber, strBeiZhu, jiarudatetime, fxncz, nyxcs) values ('80001', '', '张三', 'ZS', '男', '2026-01-05 10:00:00', '13800000001', '', 120, 1500, 1, '80001', '', '2026-01-05 10:00:00', 0, 0);
insert into tbl_Member_Manage (strMemberNumber, strMemberPassword, strMemberName, strMemberJP, strMemberSex, dtAddTime, strmobphone, strLinkPhone, fIntegral, fRemainMoney, iMemberGradeID, strCardNumber, strBeiZhu, jiarudatetime, fxncz, nyxcs) values ('80002', '', '李四', 'LS', '女', '2026-02-10 15:30:00', '13800000002', '', 40, 620.5, 2, '80002', '', '2026-02-10 15:30:00', 0, 0);
