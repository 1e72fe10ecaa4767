#pragma once
// "维修原因": asks for the reason a room goes out of service for repair. Any
// text is accepted, an empty one too; "确定" ends with IDOK and the text in
// m_strReason, "放弃" with IDCANCEL.

#include <QDialog>
#include <QString>

class QPlainTextEdit;

class CDlgFtglWxyy : public QDialog {
    Q_OBJECT
public:
    explicit CDlgFtglWxyy(QWidget* parent = nullptr);

    QString m_strReason; // 1368, kept within tbl_base_bhsz.strms

public slots:
    void OnOK();

private:
    QPlainTextEdit* m_editReason = nullptr;
};
