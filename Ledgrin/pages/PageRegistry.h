#pragma once
// The seam through which the launcher view finds the page of a bar item.
//
// A page is a QWidget made by a factory that takes the view as parent; the
// view hosts one page at a time in its right-hand part and deletes it when
// another item is chosen (the page never deletes itself). Enter and Esc on
// a page close nothing: a page is no dialog.
//
// A page library offers one function that registers its pages, for
// example
//
//     void RegisterReportPages(CPageRegistry& registry)
//     {
//         registry.Register(LauncherFolderKind::Reports, 1,
//                           [](QWidget* parent) { return new CDlgDybbSycx(parent); });
//     }
//
// and app/BuiltPages.cpp calls it. The key is the folder kind and the
// item code of the launcher's tables. An item whose page is not registered
// stays in the bar and the menu, disabled.
//
// A page that prints also derives from CPrintablePage (PageProtocol.h);
// only such a page gets the frame's print command. A page that wants to
// be asked before it is closed derives from CModuleCloseGuard.

#include <QWidget>

#include <functional>
#include <map>
#include <utility>

// The launcher's folders; the value is the folder's kind.
enum class LauncherFolderKind : int {
    Reports = 0,   // 打印报表
    Analysis = 1,  // 数据分析
    Customers = 2, // 客户中心
    BaseData = 3,  // 基础数据
    Inventory = 4, // 库存管理
    System = 5,    // 系统管理
};

class CPageRegistry {
public:
    // Makes the page as a child of `parent` (the launcher view).
    using Factory = std::function<QWidget*(QWidget* parent)>;

    // Registers the page of item `code` of folder `kind`; a second
    // registration of the same item replaces the first.
    void Register(LauncherFolderKind kind, int code, Factory factory);
    // True when the item has a page.
    bool Has(LauncherFolderKind kind, int code) const;
    // A new page of the item as a child of `parent`; null when the item has
    // no page.
    QWidget* Create(LauncherFolderKind kind, int code, QWidget* parent) const;

private:
    std::map<std::pair<int, int>, Factory> m_factories;
};
