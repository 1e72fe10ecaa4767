#pragma once
// 用户管理: the operator accounts of the suite (login, name, telephones,
// password) and, through 权限设置, their rights. Browse mode shows the list
// and 添加 / 修改 / 删除 / 权限设置; edit mode the five boxes with 保存 /
// 取消. A stored password is never shown: on 修改 the password box stays
// empty, and saving it empty keeps the stored one. The accounts are read
// off the window's thread and listed once read.

#include <QWidget>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CDlgYhgl : public QWidget {
    Q_OBJECT
public:
    explicit CDlgYhgl(QWidget* parent = nullptr);

    QTreeWidget* List() const { return m_list; }
    QLineEdit* Edit(int id) const;
    QPushButton* Button(int id) const;
    int m_nMode = 0; // 0 browse, 1 adding, 2 modifying
    int m_nItem = -1;

public slots:
    void OnAdd();
    void OnModify();
    void OnSave();
    void OnCancelEdit();
    void OnDelete();
    void OnSetRights();

private:
    void OnInitDialog();
    // Lists the accounts once read, off the window's thread.
    void ReadAccounts();
    void EnableEdit(bool edit);
    void ClearEdits();
    void SetRow(QTreeWidgetItem* item, int account, const QString& login, const QString& name,
                const QString& mobile, const QString& fixed);

    QTreeWidget* m_list = nullptr;
    QLineEdit* m_editLogin = nullptr;
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QLineEdit* m_editMobile = nullptr;
    QLineEdit* m_editFixed = nullptr;
    QWidget* m_buttons = nullptr;
};
