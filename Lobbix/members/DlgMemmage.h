#pragma once
// The member records (dialog 135 "会员管理"): members listed and searched
// by number and initials, added, edited with a photo and deleted. In
// browse mode a card read fills the number search; in edit mode it fills
// the member number (typed only with right 69 and the serial reader). The
// password edit never shows a stored password: it stays empty with a mask
// when one is stored, and a password is stored (as its hash) only when the
// operator types in it; emptying it removes the password. The grades are
// read off the window's thread as it opens; 新增 and 修改 are enabled once
// they are in. 保存 posts through the dialog's press series: pressed again
// after a lost answer, a save is taken once (the points typed move once).
//
// Opened by the frame (会员管理 > 会员管理, F9, right 18).

#include <Varnik/PressSeries.h>

#include <QByteArray>
#include <QDateTime>
#include <QDialog>
#include <QString>

#include <memory>

class CComCtrlEx;
class CIc4442Card;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace platform {
class ResultList;
class RowListView;
}

class CDlgMemmage : public QDialog {
    Q_OBJECT
public:
    explicit CDlgMemmage(QWidget* parent = nullptr);
    ~CDlgMemmage() override;

    // true: controls to members, the points through the amount parser
    // (false after a refusal was shown); false: members to controls.
    bool UpdateData(bool save = true);

    QString m_strSearchNumber;  // 1006 "编号"
    QString m_strSearchJp;      // 1007 "简拼"
    QString m_strNumber;        // 1014 "编号"
    QString m_strName;          // 1023 "姓名"
    QString m_strJp;            // 1018 "简拼"
    QString m_strPhone;         // 1022 "电话"
    QDateTime m_dtBirthday;     // 1015 "生日"
    double m_fIntegral = 0;     // 1019 "积分"
    double m_fIntegralAsRead = 0; // the member's points when the form was filled
    QString m_strIdNumber;      // 1020 "证件"
    QString m_strRemark;        // 1021 "备注"
    QString m_strSex;           // 1016 "性别"
    QString m_strMobile;        // 1027 "手机"
    QString m_strPassword;      // 1028 "密码": as typed, never read from the database
    QString m_strSalesperson;   // 1029 "销售人员"
    int m_nMemberID = 0;        // the member in the form; 0 for a new one
    int m_bEditing = 0;
    bool m_bPasswordTyped = false; // the password edit was typed in
    QByteArray m_photo;         // the photo's file bytes (BMP or JPEG); empty: none

    platform::RowListView* List() const { return m_list; }
    // Pages the list: a search shows the first page of its result,
    // scrolling shows the rest of that same result.
    platform::ResultList* Pager() const { return m_pager; }
    // The members a page of the list holds.
    static constexpr int kMemberPage = 200;
    // How long typing pauses before the list is searched.
    static constexpr int kSearchPauseMs = 300;
    QTimer* SearchTimer() const { return m_searchTimer; }

public slots:
    void OnInitDialog();
    // Searches again: the first page of the members that match now.
    void RefreshList();
    // Appends the next page of the search's result, if there is one.
    void FetchMoreMembers();
    // The initials follow the name as it is typed.
    void OnChangeName();
    void SetEditMode(bool editing);
    void OnAdd();
    // "更新" and a double click: the selected member into the form
    // ("请选择需要修改的项！" without one).
    void OnEdit();
    // "删除": after "是否真的删除该会员！" with what the member holds as it is
    // then (members::DeleteMemberQuestion), asked again when that changes
    // before the delete ("请选择需要删除的项！" without one). Refused, before
    // the question and after it, when the desk's account is gone or no
    // longer holds right 18 (members::MemberDeleteDenial).
    void OnDelete();
    // "保存": "请输入编号" for an empty number; inserts or updates.
    void OnSave();
    void OnAbandon();
    // "上载": a picture chosen with the picture file dialog.
    void OnUpload();
    // "读卡": the IC card's number.
    void OnReadCard();
    // WM_CARDNO_READ: the serial reader's number.
    void OnCardRead();
    void OnOK() {}
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // After an earlier save was found standing: the form now edits the
    // member as that save left it, what was typed kept; the form is closed
    // when the member cannot be read.
    void FollowSavedMember();
    void ClearForm();
    void TakeCardNumber(const QString& number);
    void ShowPhoto();

    QLineEdit* m_editSearchNumber = nullptr;
    QLineEdit* m_editSearchJp = nullptr;
    QLineEdit* m_editNumber = nullptr;
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editJp = nullptr;
    QLineEdit* m_editPhone = nullptr;
    QDateTimeEdit* m_editBirthday = nullptr;
    QLineEdit* m_editIntegral = nullptr;
    QLineEdit* m_editIdNumber = nullptr;
    QLineEdit* m_editRemark = nullptr;
    QComboBox* m_comboSex = nullptr;
    QComboBox* m_comboGrade = nullptr;
    QLineEdit* m_editMobile = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QLineEdit* m_editSalesperson = nullptr;
    QLabel* m_picture = nullptr;
    platform::RowListView* m_list = nullptr;
    platform::ResultList* m_pager = nullptr;
    QTimer* m_searchTimer = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnEdit = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnAbandon = nullptr;
    QPushButton* m_btnUpload = nullptr;
    QPushButton* m_btnRead = nullptr;
    std::unique_ptr<CComCtrlEx> m_cardReader;
    std::unique_ptr<CIc4442Card> m_pIcCard;
    bool m_initialised = false;
    PressSeries m_presses{QStringLiteral("memberrecord")};
};
