#pragma once
// The second set of number-mode dialogs beside the live check-in and
// checkout: "来宾登记" (CDlgXylbdj) checks guests in on vacant numbers at
// the all-day flat price and opens one bill for them through the live
// check-in posting; "更换登记" (CDlgXyghdj) and "来宾结账" (CDlgXylbjz)
// carry their layout and values only.
//
// No menu, key or board action opens them; a caller constructs them on the
// stack and runs them modally.

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

#include <vector>

class QComboBox;
class QLineEdit;
class QTreeWidget;

// One row of the list.
struct CXylbdjRow {
    int m_nBhIndex = 0;   // nbhIndex
    QString m_strNumber;  // strbhname as typed
    double m_fPrice = 0;  // the all-day flat price
    int m_nBoss = 0;      // 0 普通, 1 BOSS
};

class CDlgXylbdj : public QDialog {
    Q_OBJECT
public:
    explicit CDlgXylbdj(QWidget* parent = nullptr);

    QString m_strTagNo;  // 1149 "牌号"
    QString m_strBillNo; // the bill written; empty until saved

    const std::vector<CXylbdjRow>& Rows() const { return m_rows; }

public slots:
    // "加入" (Ctrl+A): a vacant number of the venue kind joins the list.
    void OnAdd();
    // "保存" (Ctrl+S): one bill for every number listed.
    void OnSave();
    // Enter does nothing.
    void OnOK();

private:
    PressSeries m_presses{QStringLiteral("agreementcheckin")};
    QLineEdit* m_editTag = nullptr;
    QComboBox* m_comboKind = nullptr; // 1150, hidden: the kind stays 普通
    QTreeWidget* m_list = nullptr;    // 1012
    std::vector<CXylbdjRow> m_rows;
};

class CDlgXyghdj : public QDialog {
    Q_OBJECT
public:
    explicit CDlgXyghdj(QWidget* parent = nullptr);
};

class CDlgXylbjz : public QDialog {
    Q_OBJECT
public:
    explicit CDlgXylbjz(QWidget* parent = nullptr);

    QString m_strNumber;      // 1033
    QString m_strMemberNo;    // 1061
    QString m_strText1066;    // 1066
    QString m_strDocNo;       // 1144
    double m_f1067 = 0, m_f1068 = 0, m_f1062 = 0, m_fSettleAmount = 0, m_f1069 = 0, m_f1116 = 0, m_f1065 = 0;
    double m_fCash = 0, m_fVoucher = 0, m_fStoredValue = 0, m_fCreditCard = 0, m_f1136 = 0;
    int m_nCheckoutKind = -1; // radio group 1126; none checked
};
