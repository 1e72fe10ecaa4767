#pragma once
// Check-in of hand tags, boxes and tables (venue kinds 2 to 5): vacant
// numbers are listed one at a time with their timing mode, BOSS flag and
// persons, then saved as one new bill whose usage records carry their own
// copy of each number's tariff. A registration slip goes to the receipt
// printer.
//
// Opened by the board: construct on the stack (the controls are set up for
// the current venue kind then), set m_strNumber to the selected number (or
// leave it empty) and RunModal; the number shows in "牌号" when the dialog
// appears. IDOK after a save, IDCANCEL otherwise.

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// One number waiting to be checked in: its id, the values chosen when it
// was added and its tariff as the base data held it then.
struct CNumberRegItem {
    int m_nBhIndex = 0;           // nbhIndex
    QString m_strNumber;          // strbhname as typed
    int m_nTimingMode = 0;        // TimingMode (nfs)
    int m_nPersons = 1;           // nddrs
    double m_fAllDayPrice = 0;    // fytjg
    double m_fHourPrice1 = 0;     // fxsjg
    double m_fFlatPrice1 = 0;     // fysk
    double m_fHourPrice2 = 0;     // fwyjg
    double m_fFlatPrice2 = 0;     // fbtjg
    double m_fHourPrice3 = 0;     // fdssdjs
    double m_fFlatPrice3 = 0;     // fdssdbd
    int m_nSegments = 0;          // nsds
    QString m_strSegmentStart1;   // strdysdks
    QString m_strSegmentStart2;   // strdesdks
    QString m_strSegmentStart3;   // strdssdks
    double m_fFlatHours1 = 0;     // fdysdbdsc
    double m_fFlatHours2 = 0;     // fdesdbdsc
    double m_fFlatHours3 = 0;     // fdssdbdsc
    double m_fLineFactor = 1.0;   // fbjzkl
    int m_nNeverDiscount = 0;     // nbjybdz
    double m_fAfterFlatPrice1 = 0; // fdysdbdhjs
    double m_fAfterFlatPrice2 = 0; // fdesdbdhjs
    double m_fAfterFlatPrice3 = 0; // fdssdbdhjs
    int m_nServiceFee = 0;        // njsfwf
    double m_fServiceFeePerHour = 0; // fjsfwfjs
    QString m_strServiceFeeStart; // strfwfsd
    QString m_strServiceFeeEnd;   // ffwfjssd
    int m_nByMinute = 0;          // nfzjs
    int m_nMinimumQuantity = 0;   // nzdsj
    int m_nNoRoomCharge = 0;      // nbjsbjf
    QString m_strDepartment;      // strbmmc
    double m_fMinimumCharge = 0;  // fzdxf
    int m_nBoss = 0;              // nbossbz
};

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
    QString m_strBillNo; // assigned by the save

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
    // "打印": prints the registration slip; the dialog stays open.
    void OnPrintSlip();
    // "放弃(Esc)": closes with IDCANCEL; nothing is written.
    void OnCancel();
    // Enter does nothing.
    void OnOK();

protected:
    // First show: the members go to the controls and the focus to "牌号".
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The first listed number that is no longer vacant, or empty. A failed
    // query has shown its message and sets `failed` (inside a guarded
    // transaction it throws CAdoError instead).
    QString FirstUnavailableNumber(bool& failed);
    void WriteBill();

    QLineEdit* m_editNumber = nullptr;
    QComboBox* m_comboBoss = nullptr;
    QComboBox* m_comboTiming = nullptr;
    QLineEdit* m_editPersons = nullptr;
    QTreeWidget* m_list = nullptr;
    std::vector<std::unique_ptr<CNumberRegItem>> m_items;
    bool m_bShown = false;
};
