#pragma once
// The pages of the folder 基础数据, for the launcher's page registry.

class CPageRegistry;

// 技师管理, 类型设置, 编号设置, 消费类型, 消费项目, 部门设置, 销售人员,
// 打印服务器 and 口味常用语.
void RegisterBaseDataPages(CPageRegistry& registry);
