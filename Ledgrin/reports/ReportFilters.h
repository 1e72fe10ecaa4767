#pragma once
// The filter lists the report pages share: 部门 (1063, "所有部门" then the
// departments by key), 系统 (1008, "所有系统" then the venue kinds) and 类型
// (1009, "全部类型", the charge entry of the venue kind, then its
// consumption types). The first entry means no filter; item data is the
// key (0 for no filter, -1 on 全部类型). Each list shows its first entries
// at once and the rest once read through a read connection of `global`
// (varnik::OpeningRows), off the window's thread; a read that fails ends
// the list in "读取失败…" with the reason as its tip, the first entries
// still usable. Without a context only the first entries show.

class CGlobal;
class QComboBox;
class QHBoxLayout;
class QString;
class QWidget;

namespace reports {

QComboBox* DepartmentCombo(QWidget* page, QHBoxLayout* row, CGlobal* global);
QComboBox* SystemCombo(QWidget* page, QHBoxLayout* row, CGlobal* global);
QComboBox* TypeCombo(QWidget* page, QHBoxLayout* row);
// Refills 类型 for the venue kind and selects 全部类型; the types follow
// once read, a read still under way for an earlier kind let go.
void FillTypeCombo(QComboBox* types, CGlobal* global, int venueKind);
// The selected department's name; empty for 所有部门.
QString SelectedDepartment(const QComboBox* departments);
// The item data of the selection; `none` when nothing is selected.
int SelectedData(const QComboBox* combo, int none);

} // namespace reports
