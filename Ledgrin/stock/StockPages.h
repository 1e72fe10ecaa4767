#pragma once
// The pages of the folder 库存管理, for the launcher's page registry.

class CPageRegistry;

// 库存设置, 库存报表, 库存汇总, 入库汇总, 当前库存汇总 and 出库汇总.
void RegisterStockPages(CPageRegistry& registry);
