#pragma once
// "顾客备注查询": the tags in use on the open bill (earlier hand-tag model)
// whose remark contains a text typed by the cashier: a guest described by
// a note taken at check-in. Reads only, off the window's thread: the
// dialog says "读取中…", 查询 off, until the tags are shown
// (platform::PressReadNotice).
//
// The frame opens it on its command 32776 (Ctrl+4): construct on the stack,
// RunModal.

#include <QDialog>
#include <QString>

class QLineEdit;

namespace platform {
class PressReadNotice;
}

class CDlgGKbzcx : public QDialog {
    Q_OBJECT
public:
    explicit CDlgGKbzcx(QWidget* parent = nullptr);

    // true: controls to members; false: members to controls.
    void UpdateData(bool save = true);

    QString m_strRemark; // 1016 "备注"

public slots:
    // "查询": "请填写查询内容！" for an empty text; the tags ("A;B;") or "没有找到" in 1039.
    void OnQuery();

private:
    QLineEdit* m_editRemark = nullptr;
    QLineEdit* m_editResult = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
};
