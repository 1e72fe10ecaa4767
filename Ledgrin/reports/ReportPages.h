#pragma once
// The sales and revenue pages of the folders 打印报表 and 数据分析, for the
// launcher's page registry.

class CPageRegistry;

// 打印报表 items 0–3, 6–12 and 17; 数据分析 items 0 and 1.
void RegisterReportPages(CPageRegistry& registry);
