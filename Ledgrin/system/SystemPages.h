#pragma once
// The pages of the folder 系统管理, for the launcher's page registry.

class CPageRegistry;

// 用户管理, 日志管理, 系统设置, 清空营业数据 and 更改口令.
void RegisterSystemPages(CPageRegistry& registry);
