#pragma once
// 消费类型: the consumption types of one business system, and the pattern
// every base-data page follows. Browse mode shows the list, the 系统 combo
// and 查询 / 添加 / 修改 / 删除; edit mode the name with 保存 / 取消. The
// list follows the combo only on 查询 and is not reloaded after 保存.

#include <QString>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlgJcXflx : public QWidget {
    Q_OBJECT
public:
    explicit CDlgJcXflx(QWidget* parent = nullptr);

    QString m_strName; // edit 1025
    int m_nId = 0;     // key of the row being edited; 0 inserts
    void UpdateData(bool save);
    QTreeWidget* List() const { return m_list; }
    QComboBox* SystemCombo() const { return m_comboSystem; }
    QPushButton* Button(int id) const;

public slots:
    void OnQuery();
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnSave();
    void OnCancelEdit();

private:
    void RefreshList();
    void EnableEdit(bool edit);
    void ClearEdit();
    int SelectedSystem() const;

    QTreeWidget* m_list = nullptr;
    QLineEdit* m_editName = nullptr;
    QComboBox* m_comboSystem = nullptr;
};
