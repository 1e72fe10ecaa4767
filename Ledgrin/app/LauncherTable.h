#pragma once
// The launcher's folders and items: caption, the right that puts a folder
// or an item into the bar (and enables its menu command), the bar image and
// the menu command. Without widgets, so the launcher view, the frame's menu
// and the tests read the same table.

#include <pages/PageRegistry.h>

#include <QString>

#include <vector>

// Right number meaning "no right needed".
constexpr int kNoRightNeeded = 0;

struct LauncherItem {
    int code = 0;
    QString caption;
    int right = kNoRightNeeded;
    int image = 0; // shared between items; the bar shows each item its own pictogram (LauncherPictograms.h)
    int command = 0;
};

struct LauncherFolder {
    LauncherFolderKind kind = LauncherFolderKind::Reports;
    QString caption;
    int right = kNoRightNeeded;
    std::vector<LauncherItem> items; // in code order
};

// The six folders in kind order.
const std::vector<LauncherFolder>& LauncherFolders();
// The folder of a kind.
const LauncherFolder& LauncherFolderOf(LauncherFolderKind kind);

// A menu command's folder and item; false for a command that is none.
bool FindLauncherCommand(int command, LauncherFolderKind& kind, int& code);
