#pragma once
// "来宾登记": registers guests on hand tags of the earlier model (a new
// bill, or more tags on the open bill an opener names), with one BOSS tag
// that may pay for everybody and the BOSS agreement on the receipt
// printer. The writing is OldTagRegistration's. The registration, the
// BOSS mark and the bath-fee type each post through a press series of
// their own: after a press whose outcome is not known the next press of
// that button looks it up first.
// The bath-fee types and the named bill's tags are read off the window's
// thread as it opens; a tag is typed once the types are in, and 保存 waits
// for the bill's tags.
//
// No menu, key or board action opens it; a caller constructs it on the
// stack and runs it modally.

#include <Varnik/PressSeries.h>

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class CComCtrlEx;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// One row of the list: what it will save or was saved as.
struct CLbdjRow {
    int rowKey = 0;       // ikdspsyID; 0 for a row added in this dialog
    int tagId = 0;        // ishoupaiid
    QString billId;       // strKaiDanID
    int bathFeeType = 0;  // nmenpiaoid
    QDateTime start;      // dtKaiDanTime
    QDateTime stop;       // dtStopTime
    int boss = 0;         // nbossbz
};

class CDlgLbdj : public QDialog {
    Q_OBJECT
public:
    explicit CDlgLbdj(QWidget* parent = nullptr);
    ~CDlgLbdj() override;

    void UpdateData(bool save = true);

    QString m_strTagNo;     // 1032 "牌号"
    QString m_strRemark;    // 1016 "备注"
    QString m_strBillId;    // the bill shown; set by an opener to add tags to it
    QString m_strNewBillId; // the id of a new bill

    // The rows in list order.
    const std::vector<CLbdjRow>& Rows() const { return m_rows; }

public slots:
    void OnInitDialog();
    void OnChangeTag();
    void OnAdd();
    void OnSetBoss();
    void OnSetBathFee();
    void OnPrintBossAgreement();
    void OnCardNoRead(const QString& cardNo);
    void OnOK();

protected:
    // Runs OnInitDialog the first time the dialog shows.
    void showEvent(QShowEvent* event) override;

private:
    // What the press series answered, told; true when the press's own
    // outcome (or this very press found standing) is to be shown next.
    bool Answered(const PressAnswer& answer);
    // Lists `row`, its tag's name and bath fee read now.
    void AddListRow(const CLbdjRow& row);
    // Lists `row` with the names read for it.
    void AddListRow(const CLbdjRow& row, const QString& tagName, const QString& bathFee, double price);
    // The named bill's remark and tags, read off the window's thread.
    void ReadBill();
    void RefreshBossColumn();
    int SelectedRow() const;

    PressSeries m_presses{QStringLiteral("oldregister")};
    PressSeries m_bossPresses{QStringLiteral("oldboss")};
    PressSeries m_bathFeePresses{QStringLiteral("oldbathfee")};
    QLineEdit* m_editTag = nullptr;
    QPlainTextEdit* m_editRemark = nullptr;
    QComboBox* m_comboBathFee = nullptr; // 1017
    QComboBox* m_comboKind = nullptr;    // 1018
    QTreeWidget* m_list = nullptr;       // 1012
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnBoss = nullptr;
    QPushButton* m_btnBathFee = nullptr;
    QPushButton* m_btnPrint = nullptr;
    std::vector<CLbdjRow> m_rows;
    std::unique_ptr<CComCtrlEx> m_reader;
    bool m_initialised = false;
};
