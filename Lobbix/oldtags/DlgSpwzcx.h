#pragma once
// "手牌位置查询": where the guest holding a hand tag of the earlier model is
// now: the private room holding the tag, else the number of the tag's
// latest line, else "冲凉"; "没有找到" when the tag is not in use. 查询
// reads off the window's thread: the dialog says "读取中…", 查询 off, until
// the place is shown (platform::PressReadNotice).
//
// The frame opens it on its command 32773 (Ctrl+3): construct on the stack,
// RunModal.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

namespace platform {
class PressReadNotice;
}

class CDlgSpwzcx : public QDialog {
    Q_OBJECT
public:
    explicit CDlgSpwzcx(QWidget* parent = nullptr);

    // true: controls to members; false: members to controls.
    void UpdateData(bool save = true);

    QString m_strTagNo; // 1039 "牌号"

public slots:
    // "查询": the location in static 1046.
    void OnQuery();

private:
    QLineEdit* m_editTag = nullptr;
    QLabel* m_labelPlace = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
};
