#pragma once
// "押金管理": deposits guests leave at the desk apart from any bill. "查询"
// lists the held or the refunded ones; "收取押金" opens the entry, "收取确认"
// takes the deposit (with its payment record) and prints the deposit form,
// "收取放弃" leaves the entry; "退还押金" refunds the chosen held deposit.
// 查询 reads the list off the window's thread and shows it once read: the
// dialog says "读取中…" meanwhile, the list and its browsing buttons off
// (platform::PressReadNotice).
// Both presses post through the dialog's press series, keyed by what they
// post: after a press whose outcome is not known the next press looks it
// up first; other content (another room, amount or guest, another
// deposit) is a posting of its own once that press's fate is known.
//
// Opened by the frame (command 32813): construct on the stack, RunModal.

#include <bills/BillPages.h>

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

#include <vector>

class QComboBox;
class QLineEdit;
class QPainter;
class QPushButton;
class QTreeWidget;
struct CPrintInfo;

namespace platform {
class PressReadNotice;
}

class CDlgCzYjgl : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCzYjgl(QWidget* parent = nullptr);

    // true: the amount through the amount parser; false (told already) when refused.
    bool UpdateData(bool save = true);

    QString m_strRoom;      // 1302 "房号"
    QString m_strGuestName; // 1056 "姓名"
    QString m_strIdNumber;  // 1118 "证件"
    double m_fAmount = 0;   // 1069 "押金"
    QString m_strRemark;    // 1076 "备注"

    QTreeWidget* List() const { return m_list; }
    QComboBox* StateCombo() const { return m_state; }
    bool InEntryMode() const;
    const bills::DepositFormData& FormData() const { return m_form; }

public slots:
    void SetEntryMode(bool entry);
    void OnQuery();
    void OnStartTake();
    void OnCancelTake();
    void OnConfirmTake();
    void OnRefund();
    void OnOK();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    static void DepositFormCallback(QPainter* painter, CPrintInfo* info, int reserved, void* owner);

    QLineEdit* m_editRoom = nullptr;
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editId = nullptr;
    QLineEdit* m_editAmount = nullptr;
    QLineEdit* m_editRemark = nullptr;
    QComboBox* m_state = nullptr;
    QTreeWidget* m_list = nullptr;
    std::vector<int> m_ids;
    std::vector<QPushButton*> m_browseButtons;
    std::vector<QPushButton*> m_entryButtons;
    bills::DepositFormData m_form;
    platform::PressReadNotice* m_reading = nullptr;
    // One series per button that posts: 收取确认 and 退还押金.
    PressSeries m_presses{QStringLiteral("deskdeposit")};
    PressSeries m_refundPresses{QStringLiteral("deskrefund")};
};
