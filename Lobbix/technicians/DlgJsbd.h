#pragma once
// "技师报到": Check-in of a technician who comes on duty: he joins the end of the idle queue.

#include <QDialog>
#include <QString>

class QLineEdit;

class CDlgJsbd : public QDialog {
    Q_OBJECT
public:
    explicit CDlgJsbd(QWidget* parent = nullptr);
    void UpdateData(bool save = true);

    QString m_strTechNo; // 1078 "技师编号"

public slots:
    // "确定": IDOK when done; a refusal is shown and the dialog stays open.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editTechNo = nullptr;
};
