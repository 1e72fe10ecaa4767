#pragma once
// What the numbers and the consumption-items pages share: a list of the
// rows of one type, the type chosen in a combo that follows the 系统 combo,
// and a form below the list that 添加 and 修改 open for editing and 保存 or
// 取消 close. The page supplies how its list is read and which of its form
// values stay over 添加. The lists are read off the window's thread, each
// filled once read.

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace basedata {

class CTypedFormPage : public QWidget {
    Q_OBJECT
public:
    // The key of the row being edited; 0 while adding.
    int m_nId = 0;

    QTreeWidget* List() const { return m_list; }
    QComboBox* SystemCombo() const { return m_comboSystem; }
    QComboBox* TypeCombo() const { return m_comboType; }
    QComboBox* DepartmentCombo() const { return m_comboDepartment; }
    QPushButton* Button(int id) const;
    QLineEdit* Edit(int id) const;
    QCheckBox* Check(int id) const;

public slots:
    void OnSystemChange();
    void OnTypeChange();
    void OnQuery();
    void OnAdd();
    void OnCancelEdit();

protected:
    // The types of a system: `sql` takes the system as its one value.
    struct TypeSource {
        QString sql;
        QString nameColumn;
        QString keyColumn;
    };
    // `browseButtons`: the buttons that work only while no row is edited
    // (保存 1024 and 取消 1017 work only while one is).
    CTypedFormPage(TypeSource types, std::vector<int> browseButtons, QWidget* parent);

    // Reads what the page shows as it opens, off the window's thread: the
    // systems, the types of the first, its rows (RefreshList), and the
    // departments; each control fills once read, and one whose read
    // failed says so.
    void ReadLists();
    // Refills the types of the system shown; `filled` runs once they are in.
    void FillTypes(std::function<void()> filled);
    void EnableEdit(bool edit);
    // The start of 修改: the form cleared and m_nId set to the selected
    // row's key; false after telling that no row is selected.
    bool TakeSelectedRow();
    // Refills the list of the type shown, once read off the window's thread.
    virtual void RefreshList() = 0;
    virtual void ClearEdit() = 0;

    QTreeWidget* m_list = nullptr;
    QComboBox* m_comboSystem = nullptr;
    QComboBox* m_comboType = nullptr;
    QComboBox* m_comboDepartment = nullptr;
    std::map<int, QLineEdit*> m_edits;
    std::map<int, QCheckBox*> m_checks;

private:
    TypeSource m_types;
    std::vector<int> m_browseButtons;
};

} // namespace basedata
