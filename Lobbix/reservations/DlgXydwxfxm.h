#pragma once
// 房费清单 / 消费清单: the bill lines behind one contract company's room
// charges (kind 0) or other consumption (kind 1) in a period, with a 汇总
// row. The opener sets every member before running it. The amounts are
// price x quantity, without the lines' discount factors, so they can differ
// from the report's figures. The lines are read off the window's thread as
// it opens; 导出 is enabled once they are shown.

#include <QDateTime>
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlgXydwxfxm : public QDialog {
    Q_OBJECT
public:
    // Texts empty, kind and company 0, both times the workstation's time.
    explicit CDlgXydwxfxm(QWidget* parent = nullptr);

    QString m_strXyh;  // read-only edit 1281 协议号
    QString m_strXydw; // read-only edit 1282 协议单位
    int m_nKind = 0;   // contract::ConsumptionKind
    int m_nXydwsy = 0;
    QDateTime m_dtStart;
    QDateTime m_dtEnd;

    QTreeWidget* List() const { return m_list; }

public slots:
    // Sets the caption by kind and fills the list. Runs on first show
    // unless called before.
    void OnInitDialog();
    // 导出 (1107): the list as an Excel sheet with its period.
    void OnExport();
    // Enter does nothing; Esc and the close box close the list.
    void OnOK();
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editXyh = nullptr;
    QLineEdit* m_editXydw = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_btnExport = nullptr;
    bool m_initialised = false;
};
