#pragma once
// 宾客预订: one slot of one number in the planner. On a free slot it
// reserves exactly that slot for the person typed; on a held slot its
// button reads 取消预订 and cancels the reservation that holds it, as a
// whole. A slot that ended before now can be neither reserved nor
// cancelled. The planner sets the members and runs it; IDOK means the
// planner must read its cells again. The number and the reservation are
// read off the window's thread as it opens; 保存 waits for them.

#include <QDateTime>
#include <QDialog>
#include <QString>

class QDateTimeEdit;
class QLineEdit;
class QPushButton;

class CDlgYdYdinfo : public QDialog {
    Q_OBJECT
public:
    // Both times the workstation's time, texts empty, both ids 0.
    explicit CDlgYdYdinfo(QWidget* parent = nullptr);

    // true: the edits into the members; false: the members into the controls.
    bool UpdateData(bool save = true);

    int m_nYdsy = 0;      // the reservation in the cell, 0 for a free cell
    int m_nBhIndex = 0;   // the number
    QDateTime m_dtStart;  // picker 1125, disabled: the slot's start
    QDateTime m_dtEnd;    // picker 1126, disabled: the slot's end
    QString m_strBhname;  // read-only edit 1385 编号
    QString m_strBm;      // read-only edit 1390 别名
    QString m_strYdr;     // edit 1145 预订人
    QString m_strLxfs;    // edit 1146 联系方式

    QPushButton* SaveButton() const { return m_buttonSave; }

public slots:
    // Shows the number and, for a held slot, its reservation, with the focus
    // on 预订人. Runs on first show unless called before.
    void OnInitDialog();
    // 保存 / 取消预订 (1193): reserves or cancels and closes with IDOK; a
    // refusal is told and the dialog stays open.
    void OnSave();
    // Enter does nothing; 放弃 (2), Esc and the close box: IDCANCEL.
    void OnOK();
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QDateTimeEdit* m_pickStart = nullptr;
    QDateTimeEdit* m_pickEnd = nullptr;
    QLineEdit* m_editBhname = nullptr;
    QLineEdit* m_editBm = nullptr;
    QLineEdit* m_editYdr = nullptr;
    QLineEdit* m_editLxfs = nullptr;
    QPushButton* m_buttonSave = nullptr;
    bool m_initialised = false;
};
