#pragma once
// Check-in of hand tags, boxes and tables (venue kinds 2 to 5): vacant
// numbers are listed one at a time with their timing mode, BOSS flag and
// persons, then saved as one new bill whose usage records carry their own
// copy of each number's tariff. A registration slip goes to the receipt
// printer. The dialog moves values; the posting (CheckInPosting) and the
// slip (CheckInSlip) do the work.
//
// Opened by the board: construct on the stack (the controls are set up for
// the current venue kind then), set m_strNumber to the selected number (or
// leave it empty) and RunModal; the number shows in "牌号" when the dialog
// appears. IDOK after a save, IDCANCEL otherwise.
//
// 保存 posts through the dialog's press series: after a save whose outcome
// is not known the next one looks it up first; found saved, the dialog
// closes as saved, or, when numbers were listed since, those numbers stay
// listed for a bill of their own.

#include "CheckInPosting.h"

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

#include <vector>

class QComboBox;
class QLineEdit;
class QTreeWidget;

class CDlgCflbdj : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCflbdj(QWidget* parent = nullptr);
    ~CDlgCflbdj() override;

    // true: controls to members (false when "人数" holds no integer, after
    // saying so); false: members to controls.
    bool UpdateData(bool save = true);

    QString m_strNumber; // edit "牌号" (1149); the board's selected number
    int m_nPersons = 1;  // edit "人数" (1224)
    QString m_strBillNo; // taken by the first save, kept for the next one when it fails

    // The numbers listed so far, in list order.
    int ItemCount() const { return static_cast<int>(m_items.size()); }
    const CNumberRegItem* ItemAt(int row) const;

    // The list label of a timing mode: venue kind 2 shows "普通" for every
    // code; any code outside 0 to 4 shows like 5.
    static QString ListLabel(int venueKind, int timingMode);

public slots:
    // "加入(Ctrl+A)": lists the typed number when it is vacant and not yet listed.
    void OnAdd();
    // "保存(Ctrl+S)": writes the bill in one transaction and closes with IDOK;
    // a refusal or a failure writes nothing and leaves the dialog open.
    void OnSave();
    // "打印": prints the registration slip; the dialog stays open. A printer
    // that did not take the whole slip is reported.
    void OnPrintSlip();
    // "放弃(Esc)": closes with IDCANCEL; nothing is written.
    void OnCancel();
    // Enter does nothing.
    void OnOK();

protected:
    // First show: the members go to the controls and the focus to "牌号".
    void showEvent(QShowEvent* event) override;

private:
    // Says that `number` is not available (save and print).
    void SayUnavailable(const QString& number);

    QLineEdit* m_editNumber = nullptr;
    QComboBox* m_comboBoss = nullptr;
    QComboBox* m_comboTiming = nullptr;
    QLineEdit* m_editPersons = nullptr;
    QTreeWidget* m_list = nullptr;
    std::vector<CNumberRegItem> m_items;
    bool m_bShown = false;
    PressSeries m_presses{QStringLiteral("checkin")};
    // The numbers (their ids) of the save whose outcome is not known.
    std::vector<int> m_pressedNumbers;
};
