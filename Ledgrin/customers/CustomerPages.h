#pragma once
// The pages of the folder 客户中心 and the member report pages of 打印报表,
// for the launcher's page registry.

class CPageRegistry;

// 会员查询, 生日短信, 网关设置 and 员工管理 (客户中心 0 to 3); 会员余额,
// 会员消费, 会员消费明细, 会员消费汇总, 会员销售明细 and 会员销售汇总 (打印报表
// 4, 5, 13, 14, 15 and 16). The pages read the running program's contexts.
void RegisterCustomerPages(CPageRegistry& registry);
