#pragma once
// The pictures of the launcher's items: a tile in the colour of the item's
// folder with a pictogram drawn on it (a sheet, a chart, a person, a box,
// a key, ...) and, where items of a kind would look alike, a small second
// sign in the corner. Every item has a picture of its own.

#include <pages/PageRegistry.h>

#include <QPixmap>
#include <QSize>

// The place of an item's picture in LauncherStrip(): the items in folder
// order, then item order; -1 for an item not in the launcher table.
int LauncherPictureIndex(LauncherFolderKind kind, int code);

// The pictures of every launcher item, side by side, each `cell` large,
// on `background`.
QPixmap LauncherStrip(QSize cell, const QColor& background);
