#pragma once
// 批量添加编号: the prefix, digit count and counter range of a run of new
// numbers. The run holds at least two numbers (start below end), neither
// end negative.

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;

class CDlgBaseBhpltj : public QDialog {
    Q_OBJECT
public:
    explicit CDlgBaseBhpltj(QWidget* parent = nullptr);

    QString m_strPrefix; // edit 1114
    int m_nStart = 0;    // edit 1116
    int m_nEnd = 9;      // edit 1117
    int m_nDigits = 2;   // combo 1115, taken when 确定 succeeds

    QLineEdit* PrefixEdit() const { return m_editPrefix; }
    QLineEdit* StartEdit() const { return m_editStart; }
    QLineEdit* EndEdit() const { return m_editEnd; }
    QComboBox* DigitsCombo() const { return m_comboDigits; }

public slots:
    // 确定: checks the range; closes with IDOK only when it holds.
    void OnOK();

private:
    QLineEdit* m_editPrefix = nullptr;
    QLineEdit* m_editStart = nullptr;
    QLineEdit* m_editEnd = nullptr;
    QComboBox* m_comboDigits = nullptr;
};
