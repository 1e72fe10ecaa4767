/*
 * Holds the launcher's fixed table and the searches in it. BuildFolders writes the table out,
 * LauncherFolders builds it on the first call and returns that same vector from then on, and the
 * lookups by folder kind and by menu command both go through it.
 */
#include "LauncherTable.h"

namespace {

std::vector<LauncherFolder> BuildFolders()
{
    using K = LauncherFolderKind;
    auto s = [](const char* text) { return QString::fromUtf8(text); };
    // An item reads code, caption, right, image, command: code 1 of the first folder needs right
    // 28 and has command 32774. Codes are unique only within their folder, but a command must be
    // unique in the whole table, since FindLauncherCommand stops at the first match.
    return {
        {K::Reports, s("打印报表"), 2,
         {{0, s("技师提成"), 27, 0, 32773},      {1, s("收银查询"), 28, 1, 32774},
          {2, s("营业收入"), 29, 2, 32775},      {3, s("商品消耗"), 30, 3, 32776},
          {4, s("会员余额"), 32, 4, 32777},      {5, s("会员消费"), 33, 5, 32778},
          {6, s("部门结算"), 47, 6, 32779},      {7, s("退货列表"), 48, 7, 32780},
          {8, s("商品消耗汇总"), 49, 8, 32781},  {9, s("销售提成"), 58, 9, 32782},
          {10, s("部门汇总"), 70, 10, 32783},    {11, s("销售员汇总"), 71, 11, 32784},
          {12, s("企业部门汇总"), 72, 12, 32785}, {13, s("会员消费明细"), 74, 13, 32786},
          {14, s("会员消费汇总"), 75, 14, 32787}, {15, s("会员销售明细"), 76, 15, 32788},
          {16, s("会员销售汇总"), 77, 16, 32789}, {17, s("营业收入汇总"), 89, 17, 32790}}},
        {K::Analysis, s("数据分析"), 3, {{0, s("营业收入"), 34, 1, 32791}, {1, s("商品消耗"), 35, 2, 32792}}},
        {K::Customers, s("客户中心"), 51,
         {{0, s("会员查询"), 52, 1, 32793},
          {1, s("生日短信"), 53, 2, 32794},
          {2, s("网关设置"), 54, 3, 32795},
          {3, s("员工管理"), 91, 4, 32816}}},
        {K::BaseData, s("基础数据"), 4,
         {{0, s("技师管理"), 36, 1, 32796},
          {1, s("类型设置"), 37, 2, 32797},
          {2, s("编号设置"), 38, 3, 32798},
          {3, s("消费类型"), 39, 4, 32799},
          {4, s("消费项目"), 40, 5, 32800},
          {5, s("部门设置"), 46, 6, 32801},
          {6, s("销售人员"), 47, 7, 32802},
          {7, s("打印服务器"), 61, 8, 32803},
          {8, s("口味常用语"), 62, 9, 32804}}},
        {K::Inventory, s("库存管理"), 85,
         {{0, s("库存设置"), 41, 1, 32805},
          {1, s("库存报表"), 31, 2, 32806},
          {2, s("库存汇总"), 50, 3, 32807},
          {3, s("入库汇总"), 79, 4, 32808},
          {4, s("当前库存汇总"), 80, 5, 32809},
          {5, s("出库汇总"), 81, 6, 32810}}},
        {K::System, s("系统管理"), kNoRightNeeded,
         {{0, s("用户管理"), 42, 1, 32811},
          {1, s("日志管理"), 43, 2, 32812},
          {2, s("系统设置"), 64, 3, 32813},
          {3, s("清空营业数据"), 78, 4, 32814},
          {4, s("更改口令"), kNoRightNeeded, 4, 32815}}},
    };
}

} // namespace

const std::vector<LauncherFolder>& LauncherFolders()
{
    static const std::vector<LauncherFolder> folders = BuildFolders();
    return folders;
}

const LauncherFolder& LauncherFolderOf(LauncherFolderKind kind)
{
    // The kind's number is used as the position, so the folders above must stand in the order of
    // the enumeration. A number past the end makes at throw std::out_of_range.
    return LauncherFolders().at(size_t(kind));
}

bool FindLauncherCommand(int command, LauncherFolderKind& kind, int& code)
{
    // Command 32797, for example, gives BaseData and code 1. Without a match kind and code are
    // left untouched, so callers must test the result before they read them.
    for (const LauncherFolder& folder : LauncherFolders()) {
        for (const LauncherItem& item : folder.items) {
            if (item.command == command) {
                kind = folder.kind;
                code = item.code;
                return true;
            }
        }
    }
    return false;
}
