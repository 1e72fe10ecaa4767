#pragma once
// The filter lists of the member report pages: 会员等级 (1043: "所有等级"
// with item data 0, then the grades by key) and 分店 (1044: "所有分店", then
// the venues the card movements carry; an empty entry stands for
// movements without one). Each shows its first entry at once and the rest
// once read through a read connection of the member database's context,
// off the window's thread; a read that fails ends the list in "读取失败…",
// the first entry still usable. Without a context only the first entry
// shows.

#include <platform/RowResult.h>

#include <QString>

#include <memory>
#include <optional>

class CGlobal;
class QComboBox;
class QHBoxLayout;
class QWidget;

namespace customers {

QComboBox* GradeFilter(QWidget* page, QHBoxLayout* row, CGlobal* memberGlobal);
QComboBox* VenueFilter(QWidget* page, QHBoxLayout* row, CGlobal* memberGlobal);
// The read of the member grades for a list (name, and the grade's key as
// the row's key) through a read connection of `memberGlobal`; null
// without one.
std::shared_ptr<platform::RowResult> GradesRead(CGlobal* memberGlobal);
// The chosen grade; 0 for all.
int SelectedGrade(const QComboBox* grades);
// The chosen venue; none for "所有分店".
std::optional<QString> SelectedVenue(const QComboBox* venues);

} // namespace customers
