#pragma once
// "发送内容": the text of a bulk SMS, typed before the numbers go out. An
// empty text is refused and the dialog stays open.

#include <QDialog>
#include <QString>

class QPlainTextEdit;

class CDlgSendMsg : public QDialog {
    Q_OBJECT
public:
    explicit CDlgSendMsg(QWidget* parent = nullptr);

    QString m_strText; // edit 1070
    void UpdateData(bool save);
    QPlainTextEdit* TextEdit() const { return m_edit; }

public slots:
    // Takes the text; "请输入发送的内容" when it is empty, else closes with OK.
    void OnOK();

private:
    QPlainTextEdit* m_edit = nullptr;
};
