#pragma once
// The pages of the folder 基础数据 built so far, for the launcher's page
// registry.

class CPageRegistry;

// 消费类型.
void RegisterBaseDataPages(CPageRegistry& registry);
