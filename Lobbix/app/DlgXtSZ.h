#pragma once
// System settings: receipt printer and card-reader ports, receipt titles
// and footers, and the front desk's switches and times. The caller copies
// the values in, runs it and takes them back after OK.

#include <QDialog>
#include <QString>

class CLobbixApp;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CDlgXtSZ : public QDialog {
    Q_OBJECT
public:
    explicit CDlgXtSZ(QWidget* parent = nullptr);

    // true: controls to members (false, after a message, when an integer
    // edit holds no whole number); false: members to controls.
    bool UpdateData(bool save = true);

    // The fourteen values from the application object (the audit hour from
    // the leading digits of its night-audit time) and back to it (the hour
    // as two digits).
    void CopyFrom(const CLobbixApp& app);
    void CopyTo(CLobbixApp& app) const;

    QString m_strCardReaderPort;  // list 1110
    QString m_strReceiptPort;     // list 1111
    QString m_strReceiptTitle1;   // edit 1112
    QString m_strReceiptTitle2;   // edit 1113
    QString m_strReceiptFooter1;  // edit 1114
    QString m_strReceiptFooter2;  // edit 1115
    int m_nDbbh = 0;              // check 1238
    int m_nSymrbm = 0;            // check 1254
    int m_nHourlyRoomHours = 0;   // edit 1257
    int m_nCssj = 0;              // edit 1285
    int m_nJzoneh = 0;            // check 1286
    int m_nZdxfabmjs = 0;         // check 1255
    bool m_bAutoNightAudit = false; // check 1365
    int m_nNightAuditHour = 0;    // edit 1367

public slots:
    // Fills the two port lists, selects the stored ports and shows the
    // values; hides the hourly-room and night-audit controls unless the
    // venue kind is 1. Runs on first show unless called before.
    void OnInitDialog();
    // 保存 (1) and Enter: takes the values and closes with OK.
    void OnOK();
    // 放弃 (2), Escape and the close box: closes with nothing taken.
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* m_comboCardReader = nullptr;
    QComboBox* m_comboReceiptPort = nullptr;
    QLineEdit* m_editTitle1 = nullptr;
    QLineEdit* m_editTitle2 = nullptr;
    QLineEdit* m_editFooter1 = nullptr;
    QLineEdit* m_editFooter2 = nullptr;
    QCheckBox* m_checkDbbh = nullptr;
    QCheckBox* m_checkSymrbm = nullptr;
    QLabel* m_labelHourlyRoom = nullptr;
    QLineEdit* m_editHourlyRoom = nullptr;
    QLineEdit* m_editCssj = nullptr;
    QCheckBox* m_checkJzoneh = nullptr;
    QCheckBox* m_checkZdxfabmjs = nullptr;
    QCheckBox* m_checkAutoAudit = nullptr;
    QLabel* m_labelAuditHour = nullptr;
    QLineEdit* m_editAuditHour = nullptr;
    bool m_initialised = false;
};

// Command 32815 (系统维护 > 系统设置): runs CDlgXtSZ on the application
// object's values; after OK writes the operation log "修改打印设置" on the
// main context, stores the values in `app` and writes them to global.dll.
// Returns the dialog's result.
int RunSystemSettings(CLobbixApp& app);
