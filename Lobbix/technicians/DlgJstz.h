#pragma once
// "技师停钟": The stop of a technician's running service: the service ends and he goes to the end of the idle queue.

#include <QDialog>
#include <QString>

class QLineEdit;

class CDlgJstz : public QDialog {
    Q_OBJECT
public:
    explicit CDlgJstz(QWidget* parent = nullptr);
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
