#pragma once
// The dialogs that take one technician number and run one queue step on it
// (技师报到, 技师报走, 技师停钟): the number edit, 确定 and 放弃. A dialog
// names its template, caption and step; the base does the rest.

#include <technicians/TechnicianQueue.h>

#include <QDialog>
#include <QString>

#include <functional>

class CADODatabase;
class QLineEdit;

class CTechnicianNumberDialog : public QDialog {
    Q_OBJECT
public:
    // The queue step run on the typed number.
    using Step = std::function<TechnicianResult(CADODatabase&, const QString&)>;

    void UpdateData(bool save = true);

    QString m_strTechNo; // 1078 "技师编号"

public slots:
    // "确定": runs the step; IDOK when done, else the refusal is shown and
    // the dialog stays open.
    void OnOK();

protected:
    CTechnicianNumberDialog(QWidget* parent, int templateId, const QString& caption, Step step);
    void showEvent(QShowEvent* event) override;

private:
    Step m_step;
    QLineEdit* m_editTechNo = nullptr;
};
