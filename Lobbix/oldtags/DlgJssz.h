#pragma once
// "技师根目录设置": chooses the department (tbl_Department_Manage) under
// which the technician overview's tree starts, stored in the front desk's
// per-user profile as "jishiset"/"jishiroot". The departments are read off
// the window's thread as it opens and the tree is built once read.
//
// No menu, key or board action opens it; a caller constructs it on the
// stack and runs it modally.

#include "OldTechnicianQueries.h"

#include <QDialog>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

class CDlgJssz : public QDialog {
    Q_OBJECT
public:
    explicit CDlgJssz(QWidget* parent = nullptr);

    // The stored root department; 0 when none was chosen.
    static int StoredRoot();

public slots:
    void OnInitDialog();
    // Stores the selected department and closes; nothing selected: stays open.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Adds the departments of `all` under `department` below `node`, and
    // theirs below them.
    void AddSubDepartments(const std::vector<oldtech::Department>& all, QTreeWidgetItem* node, int department,
                           int depth);

    QTreeWidget* m_tree = nullptr; // 1017
    bool m_initialised = false;
};
