#pragma once
// "技师上钟": the start of a technician's service for a guest. The
// operator types the number and the technician, chooses the kind, the
// department and 轮钟 or 点钟, then picks a service item: the service's
// bill line, its running service row and the technician's state are
// written together, and the dialog closes. A refusal keeps it open. The
// start posts through the dialog's press series: pressed again after a lost
// answer, it is taken once. The pickers and the departments are read off the
// window's thread as it opens; an item is taken once the departments are
// shown.

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

class CFormZjxfLb;
class CFormZjxfQd;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;

class CDlgJsszQd : public QDialog {
    Q_OBJECT
public:
    explicit CDlgJsszQd(QWidget* parent = nullptr);
    void UpdateData(bool save = true);

    QString m_strNumber;  // 1149 "牌号"
    QString m_strTechNo;  // 1078 "技师"
    int m_nCallKind = 0;  // 1334 "轮钟" 0, 1335 "点钟" 1

    CFormZjxfQd* PinyinPicker() const { return m_pickerPinyin; }
    CFormZjxfLb* TreePicker() const { return m_pickerTree; }
    QComboBox* KindCombo() const { return m_comboKind; }
    QComboBox* DeptCombo() const { return m_comboDept; }

public slots:
    void OnInitDialog();
    // A service item chosen in a picker: starts the service.
    void OnItemPicked(int itemId);
    void OnSelchangeTab(int index);
    // Enter does nothing.
    void OnOK() {}

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editNumber = nullptr;
    QLineEdit* m_editTechNo = nullptr;
    QRadioButton* m_radioQueue = nullptr;
    QRadioButton* m_radioAsked = nullptr;
    QComboBox* m_comboKind = nullptr;
    QComboBox* m_comboDept = nullptr;
    QLabel* m_labelDept = nullptr;
    QTabWidget* m_tab = nullptr;
    CFormZjxfLb* m_pickerTree = nullptr;
    CFormZjxfQd* m_pickerPinyin = nullptr;
    bool m_initialised = false;
    PressSeries m_presses{QStringLiteral("service")};
};
