#pragma once
// "客房反打单": a settled guest-room bill opened again to correct its guest
// kind, payment split and remark ("结   账(F2)", stored when it balances,
// then IDOK) and to print its lines on pages: every line ("打印账单(F4)") or
// the ticked ones ("选择打印(F5)"). 结账 posts through the dialog's press
// series: after a press whose outcome is not known the next one looks it up
// first, and a split found standing is what the dialog then holds as loaded.
//
// Opened by CDlgFdd on a guest-room installation: construct, set m_strKdh,
// RunModal. The bill shows once read off the window's thread; its buttons
// wait for it, and a bill that could not be read is told so at 结账.

#include <bills/ClosedBill.h>
#include <Varnik/PressSeries.h>
#include <rooms/RoomCheckoutPrint.h>

#include <QDialog>
#include <QString>

#include <optional>

class QButtonGroup;
class QLineEdit;
class QPainter;
class QPushButton;
class QTreeWidget;
struct CPrintInfo;

class CDlgFddKf : public QDialog {
    Q_OBJECT
public:
    explicit CDlgFddKf(QWidget* parent = nullptr);

    bool UpdateData(bool save = true);

    int m_nGuestKind = 0; // radio group 1247: 散客 .. 自用 = 0 .. 5; -1 none
    double m_fFkje = 0;   // 1178 "付款金额"
    double m_fXszr = 0;   // 1145 "销售折让"
    double m_fXj = 0;     // 1263 "现金"
    double m_fYhk = 0;    // 1124 "POS"
    double m_fYsq = 0;    // 1146 "预授权"
    QString m_strBz;      // 1076 "备注"
    QString m_strKdh;     // the bill, set by the caller

    const bills::ClosedBill& Bill() const { return m_bill; }
    QTreeWidget* List() const { return m_list; }
    // What the last print command handed to its frame.
    const RoomCheckoutPrintData& PrintData() const { return m_printData; }
    int PrintPages() const { return m_nPrintPages; }

public slots:
    void OnInitDialog();
    void LoadBill();
    void OnSettle();
    void OnPrintBill();
    void OnPrintSelected();
    void OnSelectAll();
    void OnSelectNone();
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The bill is read off the window's thread as the dialog opens; what
    // acts on it is enabled once it is shown.
    void EnableBillButtons(bool enable);
    QPushButton* Button(int id) const;
    void ShowBill(bills::ClosedBill bill);
    void Print(bool onlyTicked);
    static void DrawPageCallback(QPainter* painter, CPrintInfo* info, int reserved, void* owner);

    bills::ClosedBill m_bill;
    PressSeries m_presses{QStringLiteral("resettle")};
    // The split of the press whose outcome is not known.
    std::optional<bills::ResettleInput> m_pressedSplit;
    QButtonGroup* m_kinds = nullptr;
    QLineEdit* m_editFkje = nullptr;
    QLineEdit* m_editXszr = nullptr;
    QLineEdit* m_editXj = nullptr;
    QLineEdit* m_editYhk = nullptr;
    QLineEdit* m_editYsq = nullptr;
    QLineEdit* m_editBz = nullptr;
    QTreeWidget* m_list = nullptr;
    QTreeWidget* m_tree = nullptr;
    RoomCheckoutPrintData m_printData;
    int m_nPrintPages = 0;
    bool m_initialised = false;
};
