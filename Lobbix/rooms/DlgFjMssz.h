#pragma once
// "房间门锁设置": which door lock belongs to which number. Lists every number
// of the venue kind with its lock number (strMsbh); a double click on a row
// edits it: "读取" reads the lock number from a card on the lock-kind-2
// encoder, "保存" stores it for the number, "取消" leaves the edit. The
// numbers are listed once read off the window's thread as it opens.
//
// Opened by the frame (command 32817): construct on the stack, RunModal.

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlgFjMssz : public QDialog {
    Q_OBJECT
public:
    explicit CDlgFjMssz(QWidget* parent = nullptr);

    void UpdateData(bool save = true);

    QString m_strRoom;   // 1359, read-only
    QString m_strLockNo; // 1360, read-only
    int m_nIndex = 0;    // nbhIndex of the number being edited; 0 when none
    int m_nItem = 0;     // list row being edited

    QTreeWidget* List() const { return m_list; }
    bool InEditMode() const;

public slots:
    void OnInitDialog();
    // Edits the selected row; "请选择房号" without one.
    void OnDblclkList();
    // "读取": only for guest rooms with lock kind 2.
    void OnReadCard();
    // "保存": stores the lock number for the number being edited.
    void OnSave();
    // "取消": leaves the edit; nothing is written.
    void OnCancelEdit();
    void SetEditMode(int edit);
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidget* m_list = nullptr;
    QLineEdit* m_editRoom = nullptr;
    QLineEdit* m_editLockNo = nullptr;
    QPushButton* m_btnRead = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnCancel = nullptr;
    bool m_initialised = false;
};
