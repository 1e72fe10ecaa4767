#pragma once
// 权限设置: the rights of one account as a tree of check boxes built from
// the rights dictionary. Each box is one right by itself. A right the
// logged-in account does not hold is shown but cannot be changed, and
// saving keeps it as the account had it. Saving is refused when the account
// has meanwhile come to hold a right the logged-in account lacks.

#include "UserAccounts.h"

#include <QDialog>
#include <QString>

#include <vector>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CDlgSystemQxset : public QDialog {
    Q_OBJECT
public:
    explicit CDlgSystemQxset(QWidget* parent = nullptr);

    int m_nAccount = 0;     // set by the opener
    QString m_strUserName;  // edit 1016 (the person's name)
    int m_nNodeCount = 0;

    // Builds the tree for m_nAccount once its rights are read, off the
    // window's thread; the opener calls it before the run. 保存 stays off
    // until then, and a read that fails says so in the tree.
    void OnInitDialog();
    QTreeWidget* Tree() const { return m_tree; }
    // The tree item of a right; null when not in the tree.
    QTreeWidgetItem* ItemOf(int right) const;

public slots:
    // 保存 (1001): stores the rights, logs "修改权限" and closes with OK.
    void OnSave();

private:
    void BuildTree(QTreeWidgetItem* parent, int parentRight);

    QTreeWidget* m_tree = nullptr;
    QLineEdit* m_editUser = nullptr;
    QPushButton* m_save = nullptr;
    std::vector<RightNode> m_rights;
    QString m_granterRights; // the desk account's rights text, as read with the tree
    QString m_accountRights; // m_nAccount's, as read with the tree
};
