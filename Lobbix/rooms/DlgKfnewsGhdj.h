#pragma once
// The change of registration of an occupied guest room: the rooms of its
// open bill are listed, and the registration data of the chosen one (price,
// rate mode, persons, guest, the bill's remark) are changed through
// CDlgKfXgdjxx, written at once and logged. The bill of the room handed in
// (or typed) is read off the window's thread and listed once read. A change
// posts through the dialog's press series: after a change whose outcome is
// not known the next one looks it up first, and a change found standing is
// what the room shows.
//
// Opened by the board's command 32819 (right 9): construct on the stack,
// set m_strRoomNo to the selected room, RunModal.

#include <Varnik/PressSeries.h>
#include <rooms/RoomRegItem.h>
#include <rooms/RoomRegistration.h>

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QButtonGroup;
class QLineEdit;
class QTreeWidget;

class CDlgKfnewsGhdj : public QDialog {
    Q_OBJECT
public:
    explicit CDlgKfnewsGhdj(QWidget* parent = nullptr);
    ~CDlgKfnewsGhdj() override;

    bool UpdateData(bool save = true);

    QString m_strRoomNo;  // 1144 "当前房号"
    QString m_strRemark;  // 1076 "备注", shown only
    int m_nGuestKind = 0; // radios, shown disabled
    QString m_strBillNo;  // the loaded bill

    const std::vector<CRoomRegItem>& Rooms() const { return m_rooms; }
    QString RoomListText(int row, int column) const;
    // Selects the list row (-1: none).
    void SelectRow(int row);
    bool RoomEditable() const;

public slots:
    void OnInitDialog();
    // Loads the open bill of the current room; once loaded the room stays.
    void LoadRoomBill();
    // "修改登记信息".
    void OnEditRegistration();
    void OnOK();
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Row `row` shows room `row` of m_rooms, its rate mode named `rateModeName`.
    void ShowRow(int row, const QString& rateModeName);
    // The same, the name read now.
    void ShowRow(int row);
    // The room of `row` as `change` leaves it.
    void ShowChange(int row, const RegistrationChange& change);

    QLineEdit* m_editRoomNo = nullptr;
    QLineEdit* m_editRemark = nullptr;
    QButtonGroup* m_guestKinds = nullptr;
    QTreeWidget* m_list = nullptr;
    std::vector<CRoomRegItem> m_rooms;
    bool m_initialised = false;
    PressSeries m_presses{QStringLiteral("registration")};
    // The change of the press whose outcome is not known.
    std::optional<RegistrationChange> m_pressedChange;
};
