#pragma once
// The contract-company picker: lists the contract companies with their
// agreed room prices, narrowed by prefixes of the agreement number and the
// name, and hands the chosen one to the dialog that opened it (the room
// check-in, the reservation entry). The list is read off the window's
// thread, as it opens and at each 查询, and shown once read: the picker
// says "读取中…" meanwhile, 查询 and 确定 off (platform::PressReadNotice).
//
// Construct on the stack, RunModal; after IDOK m_nXydwsy, m_strXydw and
// m_strPriceText hold the choice. Any other result leaves them empty.

#include <QDialog>
#include <QString>

class CADODatabase;
class QLineEdit;
class QTreeWidget;

namespace platform {
class PressReadNotice;
}

class CDlgXzxydw : public QDialog {
    Q_OBJECT
public:
    explicit CDlgXzxydw(QWidget* parent = nullptr);

    // true: controls to members; false: members to controls.
    bool UpdateData(bool save = true);

    QString m_strXyhFilter;  // edit "协议号" (1281)
    QString m_strXydwFilter; // edit "协议单位" (1282)

    // Set by 确定 only.
    int m_nXydwsy = 0;       // nxydwsy of the chosen company
    QString m_strXydw;       // its name as listed
    QString m_strPriceText;  // its agreed prices as listed

    // The agreed prices of a company as the picker lists them: one
    // "%s:房价%.02f;" per price row (room type name, price) in the order of
    // the rows; empty when it has none.
    static QString PriceText(CADODatabase& main, int companyId);

    int RowCount() const;
    // Selects the list row (-1: none).
    void SelectRow(int row);

public slots:
    // Lists every company.
    void OnInitDialog();
    // "查询": the companies whose agreement number and name begin with the
    // filter texts.
    void OnQuery();
    // "确定" and a double-click on a row: takes the selected row, or says
    // "请选择协议单位" and stays open.
    void OnOK();
    // "放弃": IDCANCEL with nothing chosen.
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editXyh = nullptr;
    QLineEdit* m_editXydw = nullptr;
    QTreeWidget* m_list = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
    bool m_initialised = false;
};
