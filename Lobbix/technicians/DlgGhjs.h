#pragma once
// "更换技师": a running service handed over from the technician who serves
// to an idle one; the bill line follows the service, and the old
// technician goes to the end of the idle queue. 确定 posts through the
// dialog's press series: pressed again after a lost answer, it is taken once.

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

class QLineEdit;

class CDlgGhjs : public QDialog {
    Q_OBJECT
public:
    explicit CDlgGhjs(QWidget* parent = nullptr);
    void UpdateData(bool save = true);

    QString m_strCurrentNo; // 1213 "当前技师"
    QString m_strNewNo;     // 1214 "更换技师"

public slots:
    // "确定": IDOK when done; a refusal is shown and the dialog stays open.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editCurrent = nullptr;
    QLineEdit* m_editNew = nullptr;
    PressSeries m_presses{QStringLiteral("techchange")};
};
