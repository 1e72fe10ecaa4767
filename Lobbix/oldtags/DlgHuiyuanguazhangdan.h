#pragma once
// "会员挂账账单": the member recharges of the earlier model put on account,
// the newest first; "反结账" settles the chosen one (CDlgCzgzjz). The list
// is read, and what a stopped desk left of a settlement completed, off the
// window's thread (varnik::LoadOnPress), as it opens and at each 查询: the
// dialog shows at once, "读取中…" until the list is shown, 查询 and 反结账
// off until then (platform::PressReadNotice).
//
// Opened by the main frame's command 32788, which no menu item or key sends.

#include <QDialog>
#include <QString>

class QPushButton;
class QTreeWidget;

namespace platform {
class PressReadNotice;
}

class CDlgHuiyuanguazhangdan : public QDialog {
    Q_OBJECT
public:
    explicit CDlgHuiyuanguazhangdan(QWidget* parent = nullptr);

    // Empty when there is no such member.
    QString GetMemberName(int memberId);

    QTreeWidget* List() const { return m_list; }

public slots:
    void OnInitDialog();
    // 查询 (1045): the open recharges again, after finishing any settlement
    // a stopped program left half-done; read off the window's thread, the
    // list shown once read.
    void OnQuery();
    // 反结账 (1048): "请选择账单" without a selection.
    void OnSettle();
    // Enter does nothing.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTreeWidget* m_list = nullptr; // 1056
    QPushButton* m_btnSettle = nullptr; // 1048
    platform::PressReadNotice* m_notice = nullptr;
    bool m_initialised = false;
};
