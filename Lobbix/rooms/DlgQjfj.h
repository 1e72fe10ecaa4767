#pragma once
// Room cleaning (dialog 236 "清洁房间"): a dirty number of the venue kind,
// typed and confirmed with "清洁" or Enter, becomes vacant and clean; the
// dialog stays open for the next one.

#include <QDialog>
#include <QString>

class QLineEdit;

class CDlgQjfj : public QDialog {
    Q_OBJECT
public:
    explicit CDlgQjfj(QWidget* parent = nullptr);

    bool UpdateData(bool save = true);

    QString m_strNumber; // 1144 "编号"

public slots:
    void OnInitDialog();
    // "清洁" and Enter: cleans the number typed; never closes the dialog.
    void OnOK();
    // "关闭" and Esc.
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editNumber = nullptr;
    bool m_initialised = false;
};
