#pragma once
// "更换手牌": puts a free hand tag in place of one in use on its open bill
// (OldTagBillEdits::SwapTag).
//
// No menu, key or board action opens it; a caller constructs it on the
// stack and runs it modally.

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

class QLineEdit;

class CDlgGenghuansp : public QDialog {
    Q_OBJECT
public:
    explicit CDlgGenghuansp(QWidget* parent = nullptr);

    QString m_strOldTag; // 1034 "更换前手牌"
    QString m_strNewTag; // 1035 "更换后手牌"

public slots:
    void OnOK();

private:
    QLineEdit* m_editOld = nullptr;
    QLineEdit* m_editNew = nullptr;
    PressSeries m_presses{QStringLiteral("oldswap")};
};
