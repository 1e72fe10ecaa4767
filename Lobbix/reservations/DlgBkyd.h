#pragma once
// 宾客预定: the reservations of the venue kind held until a day of a date
// range, with the commands to enter, edit, check in, cancel and restore a
// reservation. The frame opens it from 操作 > 宾客预定 for the list view and
// always for guest rooms. No command refreshes the list; 查询 does, off
// the window's thread: the page says "读取中…", 查询 and the commands on the
// list off, until the list is shown (platform::PressReadNotice).

#include <QDateTime>
#include <QDialog>

class QDateEdit;
class QPushButton;
class QTreeWidget;

namespace platform {
class PressReadNotice;
}

class CDlgBkyd : public QDialog {
    Q_OBJECT
public:
    // The range starts at today's server date and ends one day later.
    explicit CDlgBkyd(QWidget* parent = nullptr);

    // true: the pickers into the members; false: the members into the pickers.
    bool UpdateData(bool save = true);

    QDateTime m_dtFrom; // picker 1125 保留日期: only its date is used
    QDateTime m_dtTo;   // picker 1126 至

    QTreeWidget* List() const { return m_list; }
    int SelectedRow() const;

public slots:
    // Sets up the columns (编号 for a venue kind other than guest rooms,
    // which also has no 预定入住) with the focus on 查询. Runs on first show
    // unless called before.
    void OnInitDialog();
    // 查询 (1079): the reservations held until a moment strictly inside the
    // range's days.
    void OnQuery();
    // 预定录入 (1141): the entry dialog for a new reservation.
    void OnNew();
    // 预定更新 (1142): the entry dialog of the selected reservation while it
    // is still reserved.
    void OnEdit();
    // 预定入住 (1143), 预定取消 (1229), 预定恢复 (1014): the selected
    // reservation's state becomes checked in, cancelled or reserved.
    void OnCheckIn();
    void OnCancelReservation();
    void OnRestore();
    // Enter does nothing; Esc and the close box close the page.
    void OnOK();
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ChangeState(int state);

    QDateEdit* m_pickFrom = nullptr;
    QDateEdit* m_pickTo = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_buttonQuery = nullptr;
    QPushButton* m_buttonCheckIn = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
    bool m_initialised = false;
};
