#pragma once
// "房费押金": the settled bills whose room deposit is still owed to the guest
// (or was returned), and the refund of a deposit, which asks first, books
// the money paid out and keeps the bill's settling operator. A refund posts
// through the dialog's press series: after a refund whose outcome is not
// known the next press looks it up before the deposit is judged. 查询 reads
// off the window's thread: the dialog says "读取中…", its buttons and the
// list off, until the list is shown (platform::PressReadNotice).
//
// Opened by the frame (command 32830): construct on the stack, RunModal.

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QTreeWidget;

namespace platform {
class PressReadNotice;
}

class CDlgKfFfyj : public QDialog {
    Q_OBJECT
public:
    explicit CDlgKfFfyj(QWidget* parent = nullptr);

    void UpdateData(bool save = true);

    QString m_strBillNo; // 1085 "帐单号": the beginning of the bill number

    QTreeWidget* List() const { return m_list; }
    QComboBox* StateFilter() const { return m_state; }

public slots:
    // "查询".
    void OnQuery();
    // "退还押金", and a double click on a row.
    void OnRefund();
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editBillNo = nullptr;
    QComboBox* m_state = nullptr;
    QTreeWidget* m_list = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
    bool m_initialised = false;
    PressSeries m_presses{QStringLiteral("roomrefund")};
};
