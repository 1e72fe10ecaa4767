#pragma once
// The points redeemed (dialog 185 "积分换取录入"): a whole number of points
// and a remark; the points are taken off the member set by the opener and
// the redemption recorded. "请录入正确的换取积分" and "积分不足，不能换取。"
// keep the dialog open. The redemption posts through the dialog's press
// series: pressed again after a lost answer, it is taken once.

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

class QLineEdit;

class CDlgHqjflr : public QDialog {
    Q_OBJECT
public:
    explicit CDlgHqjflr(QWidget* parent = nullptr);

    // true: controls to members (false after the parser refused the
    // points); false: members to controls.
    bool UpdateData(bool save = true);

    double m_fPoints = 0;       // 1103 "换取积分"
    QString m_strRemark;        // 1016 "备注"
    QString m_strMemberNumber;  // set by the opener

public slots:
    void OnInitDialog();
    void OnOK();
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editPoints = nullptr;
    QLineEdit* m_editRemark = nullptr;
    bool m_initialised = false;
    PressSeries m_presses{QStringLiteral("redeem")};
};
