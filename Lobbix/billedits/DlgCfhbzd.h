#pragma once
// "合并账单": joins the open bills of two occupied numbers, so that one guest
// pays for both. The bill of the first number survives; everything of the
// second bill moves onto it (BillEdits::Merge) and its header goes, which
// the operation log records with "合并账单，废弃单号%s".
//
// Opened by the board's command 1010 with nothing handed in: construct on
// the stack, RunModal. IDOK means the bills were merged.

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

class CDlgCfhbzd : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCfhbzd(QWidget* parent = nullptr);

    // true: controls to members; false: members to controls.
    void UpdateData(bool save = true);

    QString m_strNumber1; // 1155: its bill survives
    QString m_strNumber2; // 1156: its bill is absorbed

public slots:
    // Rooms are labelled "房号1"/"房号2"; the focus goes to the first number.
    void OnInitDialog();
    // "合并": every refusal is told and leaves the dialog open.
    void OnMerge();
    // Enter does nothing.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLineEdit* m_edit1 = nullptr;
    QLineEdit* m_edit2 = nullptr;
    bool m_initialised = false;
    PressSeries m_presses{QStringLiteral("merge")};
};
