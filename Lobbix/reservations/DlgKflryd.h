#pragma once
// 录入预定: one reservation of a room or number for a walk-in guest or a
// contract company, held from a start to a hold-until time. The opener sets
// m_nYdsy (0 for a new reservation) and runs it; 保存 checks and writes it
// (reservation::SaveReservation) and closes with IDOK. 选择 asks the
// contract-company picker and is disabled while none is installed. A
// reservation given is read off the window's thread as it opens; 保存
// waits for it.

#include <QDateTime>
#include <QDialog>
#include <QString>

class QButtonGroup;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;

class CDlgKflryd : public QDialog {
    Q_OBJECT
public:
    // Texts empty, walk-in, no company, a new reservation held from the
    // server's time to today 18:00:00.
    explicit CDlgKflryd(QWidget* parent = nullptr);

    // true: the controls into the members; false: the members into the controls.
    bool UpdateData(bool save = true);

    int m_nYdsy = 0;      // 0: a new reservation
    QString m_strBhname;  // edit 1144 房号 / 编号
    QString m_strYdr;     // edit 1145 预定人
    QString m_strLxfs;    // edit 1146 联系方式
    QString m_strXydw;    // read-only edit 1282 协议单位
    int m_nKrlx = 0;      // radios 1247 散客 / 1267 协议 (ReservationGuestKind)
    int m_nXydwsy = 0;    // the chosen company
    QDateTime m_dtStart;  // picker 1125 保留开始
    QDateTime m_dtEnd;    // picker 1126 保留结束

public slots:
    // Loads an existing reservation, names the number 编号 for a venue kind
    // other than guest rooms and puts the focus on it. Runs on first show
    // unless called before.
    void OnInitDialog();
    // 选择 (1344): the picker; a chosen company is named and the guest kind
    // becomes 协议.
    void OnSelectCompany();
    // 保存 (1011): checks, writes and closes with IDOK; a refusal is told and
    // the dialog stays open with its fields.
    void OnSave();
    // Enter does nothing; 放弃 (1012), Esc and the close box: IDCANCEL.
    void OnOK();
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* m_btnSave = nullptr;
    QLabel* m_labelNumber = nullptr;
    QLineEdit* m_editBhname = nullptr;
    QLineEdit* m_editYdr = nullptr;
    QLineEdit* m_editLxfs = nullptr;
    QLineEdit* m_editXydw = nullptr;
    QButtonGroup* m_groupKrlx = nullptr;
    QDateTimeEdit* m_pickStart = nullptr;
    QDateTimeEdit* m_pickEnd = nullptr;
    QPushButton* m_buttonSelect = nullptr;
    bool m_initialised = false;
};
