#pragma once
// "消费复制": every line of one occupied number copied onto another
// occupied number's bill, stamped with the time and the operator of the copy.
// 确定 posts through the dialog's press series: a copy pressed again after a
// lost answer is taken once.

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

class QLineEdit;

class CDlgXfCopy : public QDialog {
    Q_OBJECT
public:
    explicit CDlgXfCopy(QWidget* parent = nullptr);
    void UpdateData(bool save = true);

    QString m_strSource; // 1398 "原 编 号"
    QString m_strTarget; // 1399 "目标编号"

public slots:
    // The preset source number into its edit; the focus on the target.
    void OnInitDialog();
    // "确定": copies and closes with IDOK; refusals keep the dialog open.
    void OnCopy();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editSource = nullptr;
    QLineEdit* m_editTarget = nullptr;
    bool m_shown = false;
    PressSeries m_presses{QStringLiteral("copy")};
};
