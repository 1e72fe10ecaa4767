/*
 * Fills the launcher's system folder by giving positions 0 to 4 a factory each; a page is built
 * only when its factory is called, with the parent passed on, so registering creates no widget and
 * reads no account.
 */
#include "SystemPages.h"

#include "DlgSystemGhkl.h"
#include "DlgSystemLogm.h"
#include "DlgSystemQksj.h"
#include "DlgSystemXtset.h"
#include "DlgYhgl.h"

#include <pages/PageRegistry.h>

void RegisterSystemPages(CPageRegistry& registry)
{
    using K = LauncherFolderKind;
    registry.Register(K::System, 0, [](QWidget* parent) { return new CDlgYhgl(parent); });
    registry.Register(K::System, 1, [](QWidget* parent) { return new CDlgSystemLogm(parent); });
    registry.Register(K::System, 2, [](QWidget* parent) { return new CDlgSystemXtset(parent); });
    registry.Register(K::System, 3, [](QWidget* parent) { return new CDlgSystemQksj(parent); });
    registry.Register(K::System, 4, [](QWidget* parent) { return new CDlgSystemGhkl(parent); });
}
