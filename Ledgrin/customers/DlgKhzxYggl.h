#pragma once
// 员工管理: the venue's employees (number, name, phone, identity-card
// number, home address). Browse mode shows the list with 查询 / 添加 / 修改 /
// 删除; edit mode the five edits with 保存 / 取消. The list is refilled only
// by 查询, read off the window's thread and shown once read. The card
// number is kept in strjtdz and the address in strzjhm, as the start-up
// birthday search reads them.

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlgKhzxYggl : public QWidget {
    Q_OBJECT
public:
    explicit CDlgKhzxYggl(QWidget* parent = nullptr);

    QString m_strNumber;   // 1132 工号
    QString m_strName;     // 1002
    QString m_strPhone;    // 1004
    QString m_strIdNumber; // 1134 证件
    QString m_strAddress;  // 1135 家庭住址
    int m_nEmployeeId = 0; // the row being changed; 0 adds one
    void UpdateData(bool save);
    QTreeWidget* List() const { return m_list; }
    QPushButton* Button(int id) const;
    QLineEdit* Edit(int id) const;

public slots:
    void OnQuery();
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnSave();
    void OnCancelEdit();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetEditMode(bool edit);
    void ClearEdits();
    void RefreshList();

    QTreeWidget* m_list = nullptr;
};
