#pragma once
// 协议单位信息: one contract company with its agreed price and rebate for
// every room type of the venue kind. The opener sets m_nXydwsy (0 for a new
// company) and runs it; 保存 writes the company and one price row per room
// type in one transaction (contract::SaveCompany) and closes with IDOK. A
// price is changed in the small price dialog by double-clicking its row;
// nothing is stored before 保存. The prices and the company are read off
// the window's thread as it opens; 保存 is enabled once they are shown.

#include "ContractCompanies.h"

#include <QDialog>
#include <QString>

#include <vector>

class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlgBaseXydwxx : public QDialog {
    Q_OBJECT
public:
    explicit CDlgBaseXydwxx(QWidget* parent = nullptr);

    // true: the edits into the members; false: the members into the edits.
    bool UpdateData(bool save = true);

    int m_nXydwsy = 0;  // 0: a new company; the new id after it was saved
    QString m_strXyh;   // edit 1281 协议号
    QString m_strXydw;  // edit 1282 协议单位
    QString m_strLxr;   // edit 1288 联系人
    QString m_strLxdh;  // edit 1289 联系电话
    QString m_strCz;    // edit 1290 传真
    QString m_strDz;    // edit 1291 地址

    // The room types in list order with the prices the dialog holds.
    const std::vector<contract::RoomTypePrice>& Prices() const { return m_prices; }
    QTreeWidget* PriceList() const { return m_list; }

public slots:
    // Lists the room types of the venue kind, loads an existing company
    // (its 协议号 then cannot be changed) and puts the focus on 协议号.
    // Runs on first show unless called before.
    void OnInitDialog();
    // Double-click on price row `row`: the price dialog, preset with the
    // row's values; after OK the row shows the new values.
    void OnEditPrice(int row);
    // 保存 (1): stores and closes with IDOK; "请填写协议号" without an
    // agreement number, and a company deleted meanwhile or a database error
    // is told; the dialog then stays open and nothing is written.
    void OnOK();
    // 放弃 (2), Esc and the close box: IDCANCEL, nothing stored.
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowPrice(int row);

    QLineEdit* m_editXyh = nullptr;
    QLineEdit* m_editXydw = nullptr;
    QLineEdit* m_editLxr = nullptr;
    QLineEdit* m_editLxdh = nullptr;
    QLineEdit* m_editCz = nullptr;
    QLineEdit* m_editDz = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_btnSave = nullptr;
    std::vector<contract::RoomTypePrice> m_prices;
    bool m_initialised = false;
};
