#pragma once
// "消费登记": posting goods and services to the open bill of an occupied
// number. The operator loads the number's bill (开单), picks items in the
// three pickers (a technician prompt for service items, a salesperson
// prompt for items with a sales commission), adjusts the new lines and
// confirms (开单确认): the lines, their kitchen jobs and stock moves are
// posted together. Posted lines can be rushed, returned, transferred to
// another number and listed on the guest's order voucher.
//
// Opened by the board: construct, set m_strNumber (possibly empty),
// RunModal; the number handed in is loaded at once. The pickers and the
// departments are read off the window's thread as it opens, each shown once
// read; an item picked is taken once the departments are shown. 开单 (the
// number handed in, as the dialog opens, or typed) reads the number's bill
// off the window's thread too (varnik::LoadOnOpening): "读取中…" until its
// lines are shown, the entry's presses off until then.
//
// 开单确认, 退单, 转单 and 修改类型 post through the dialog's one press
// series: after a press whose outcome is not known nothing else is posted
// until it is looked up; found posted, the desk is told what stands and the
// bill is shown as it stands, with the lines picked since kept to be posted.

#include <consumption/OrderItem.h>

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

#include <memory>
#include <set>
#include <vector>

class CCoolHeaderCtrl;
class CDlgZjxfbh;
class CDragDropListCtrl;
class CFormZjxfLb;
class CFormZjxfQd;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace platform {
class OpeningLoadNotice;
}

class CDlgXiaofeidengji : public QDialog {
    Q_OBJECT
public:
    explicit CDlgXiaofeidengji(QWidget* parent = nullptr);
    ~CDlgXiaofeidengji() override;

    // true: controls to members (the quantity is read when an item is
    // picked); false: members to controls.
    void UpdateData(bool save = true);

    QString m_strNumber;       // 1030
    double m_fQuantity = 1.0;  // 1033 "数量": quantity of the next pick
    int m_bAddOrder = 0;       // 1214 "加菜"
    int m_nPersons = 0;        // 1224 "人数", shown only
    QString m_strRemark;       // 1076 "备注"

    // The listed line of `row`, or null.
    COrderItem* ItemAt(int row) const;
    int RowCount() const;
    CDragDropListCtrl* OrderList() const { return m_listOrder; }
    CFormZjxfQd* PinyinPicker() const { return m_pickerPinyin; }
    CFormZjxfLb* TreePicker() const { return m_pickerTree; }
    CDlgZjxfbh* NumberPicker() const { return m_pickerNumber; }
    // The bill loaded (empty in the entry state).
    QString BillNo() const { return m_strBillNo; }
    bool Loaded() const;

public slots:
    void OnInitDialog();
    void EnableEntry(bool loaded);
    // 开单(F2): loads the number's open bill and its lines off the window's
    // thread; the entry is live once they are shown.
    void OnOpenBill();
    // 开单确认(F3): posts the new lines.
    void OnConfirm();
    // 开单放弃(F4): back to the entry state, nothing written.
    void OnAbandon();
    // 特殊要求(F5): the tastes of a new line.
    void OnTaste();
    // 催菜(F6), 退单(F7), 转单(F9), 打印.
    void OnRush();
    void OnReturn();
    void OnTransfer();
    void OnPrintVoucher();
    // 修改数量(F8), 修改价格(F10), 修改类型.
    void OnChangeQuantity();
    void OnChangePrice();
    void OnChangeKind();
    // An item chosen in a picker.
    void OnItemPicked(int itemId);
    void OnSelchangeTab(int index);
    // Enter does nothing.
    void OnOK() {}

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AppendRow(std::unique_ptr<COrderItem> line);
    void ShowRow(int row);
    void RemoveRow(int row);
    void ClearLines();
    // The number and bill checks of a handler, with their messages; false
    // stops the handler. `printedText` empty: the printed state is not tested.
    bool CheckNumber(const QString& printedText);
    // The bill's lines read into the list, with their times and operators.
    void LoadBillLines();
    // What the press series answered, told; true when the press posted (its
    // own result to be told next), false when nothing was posted now.
    bool Answered(const PressAnswer& answer, bool orderPress);
    // After an earlier press was found standing: the bill's lines read again
    // and the lines picked since that press kept, to be posted. With
    // `pressedStand` false (another dialog's press stood), the lines of this
    // dialog's own press whose outcome is not known are kept as they are.
    void ShowBillAsItStands(bool pressedStand = true);

    QLabel* m_labelNumber = nullptr;
    QLineEdit* m_editNumber = nullptr;
    QLineEdit* m_editQuantity = nullptr;
    QLineEdit* m_editPersons = nullptr;
    QLineEdit* m_editRemark = nullptr;
    QCheckBox* m_checkAddOrder = nullptr;
    QComboBox* m_comboKind = nullptr;
    QComboBox* m_comboDept = nullptr;
    QLabel* m_labelDept = nullptr;
    QTabWidget* m_tab = nullptr;
    CDragDropListCtrl* m_listOrder = nullptr;
    CCoolHeaderCtrl* m_header = nullptr;
    CFormZjxfLb* m_pickerTree = nullptr;
    CFormZjxfQd* m_pickerPinyin = nullptr;
    CDlgZjxfbh* m_pickerNumber = nullptr;
    QPushButton* m_btnOpen = nullptr;
    platform::OpeningLoadNotice* m_notice = nullptr;
    // 开单's read is under way.
    bool m_opening = false;
    // 退单's right, read with the bill.
    bool m_bReturnRight = false;
    QPushButton* m_btnConfirm = nullptr;
    QPushButton* m_btnAbandon = nullptr;
    QPushButton* m_btnTaste = nullptr;
    QPushButton* m_btnRush = nullptr;
    QPushButton* m_btnReturn = nullptr;
    QPushButton* m_btnQuantity = nullptr;
    QPushButton* m_btnTransfer = nullptr;
    QPushButton* m_btnPrice = nullptr;
    QPushButton* m_btnKind = nullptr;
    QPushButton* m_btnPrint = nullptr;
    // The lines in list order; row i of the list shows line i.
    std::vector<std::unique_ptr<COrderItem>> m_lines;
    QString m_strBillNo;
    bool m_initialised = false;
    // One series per button that posts: 确认, 退单, 转单 and 修改类型.
    PressSeries m_orderPresses{QStringLiteral("order")};
    PressSeries m_returnPresses{QStringLiteral("linereturn")};
    PressSeries m_transferPresses{QStringLiteral("linetransfer")};
    PressSeries m_kindPresses{QStringLiteral("linekind")};
    int m_nLastEntry = 0;
    // The lines (their entry numbers) of the order press whose outcome is not known.
    std::set<int> m_pressedEntries;
};
