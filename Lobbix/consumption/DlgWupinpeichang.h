#pragma once
// "其它消费": one typed line that is no consumption item, posted to an
// occupied number's open bill, with an optional kitchen job for a printer
// typed by number. The dialog stays open for the next line; the number,
// the choices, the printer and the remark stay as they were. The
// departments and consumption types are read off the window's thread as it
// opens; 保存 is enabled once both are shown. Each 保存 posts through the
// dialog's press series: a line pressed again after a lost answer is taken
// once.

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDlgWupinpeichang : public QDialog {
    Q_OBJECT
public:
    explicit CDlgWupinpeichang(QWidget* parent = nullptr);
    // true: controls to members, the amounts through the amount parser
    // (false after a refusal, shown); false: members to controls.
    bool UpdateData(bool save = true);

    QString m_strNumber;       // 1032
    QString m_strName;         // 1056 "名称"
    double m_fPrice = 0.0;     // 1057 "价格"
    double m_fQuantity = 1.0;  // 1033 "数量"
    int m_nNoMinimum = 0;      // 1240 "不计入最低消费"
    int m_nPrinter = 0;        // 1034 "打印机号"
    QString m_strRemark;       // 1035 "备注"

public slots:
    void OnInitDialog();
    // "保存": posts the line; "请输入商品名称" without a name.
    void OnSave();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The fields emptied for the next line, once this one stands.
    void NextLine();

    QPushButton* m_btnSave = nullptr;
    QLabel* m_labelNumber = nullptr;
    QLineEdit* m_editNumber = nullptr;
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editPrice = nullptr;
    QLineEdit* m_editQuantity = nullptr;
    QLineEdit* m_editPrinter = nullptr;
    QLineEdit* m_editRemark = nullptr;
    QCheckBox* m_checkNoMinimum = nullptr;
    QComboBox* m_comboDept = nullptr;
    QComboBox* m_comboDiscount = nullptr;
    QComboBox* m_comboKind = nullptr;
    QComboBox* m_comboType = nullptr;
    bool m_initialised = false;
    PressSeries m_presses{QStringLiteral("otherline")};
};
