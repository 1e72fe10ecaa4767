#pragma once
// The filter lists of the member report pages: 会员等级 (1043: "所有等级"
// with item data 0, then the grades by key) and 分店 (1044: "所有分店", then
// the venues the card movements carry; an empty entry stands for
// movements without one).

#include <QString>

#include <optional>

class CADODatabase;
class QComboBox;
class QHBoxLayout;
class QWidget;

namespace customers {

QComboBox* GradeFilter(QWidget* page, QHBoxLayout* row, CADODatabase* db);
QComboBox* VenueFilter(QWidget* page, QHBoxLayout* row, CADODatabase* db);
// The chosen grade; 0 for all.
int SelectedGrade(const QComboBox* grades);
// The chosen venue; none for "所有分店".
std::optional<QString> SelectedVenue(const QComboBox* venues);

} // namespace customers
