#pragma once
// Points and redemption (dialog 184 "积分换取"): the member's points with
// the history of earlier redemptions; "积分换取" redeems points through
// CDlgHqjflr and shows the new state. Only the serial card reader serves
// here; the number is typed by holders of right 69. Once a member is
// loaded, the dialog serves that member until it closes.
//
// Opened by the frame (会员管理 > 积分换取, right 21).

#include <QDialog>
#include <QString>

#include <memory>

class CComCtrlEx;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlghytkjfhq : public QDialog {
    Q_OBJECT
public:
    explicit CDlghytkjfhq(QWidget* parent = nullptr);
    ~CDlghytkjfhq() override;

    bool UpdateData(bool save = true);

    QString m_strCardNumber; // 1102 "卡号"
    QString m_strName;       // 1103 "姓名"
    double m_fIntegral = 0;  // 1104 "积分"

    QTreeWidget* List() const { return m_list; }

public slots:
    void OnInitDialog();
    // WM_CARDNO_READ: the reader's number, until a member is loaded.
    void OnCardRead();
    // Loads the member of the card number and its redemptions.
    void LoadMember();
    // "积分换取".
    void OnRedeem();
    void OnOK() {}
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ShowMember(const QString& number);
    void OnNumberEdited();

    QLineEdit* m_editCardNumber = nullptr;
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editIntegral = nullptr;
    QPushButton* m_btnRedeem = nullptr;
    QTreeWidget* m_list = nullptr;
    std::unique_ptr<CComCtrlEx> m_cardReader;
    bool m_initialised = false;
};
