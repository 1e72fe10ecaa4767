#pragma once
// The member balance list (dialog 186 "会员信息"): the members of one grade
// or of all grades with their personal data, points and stored value,
// and their export to Excel (every cell as text). Nothing is written.
// The grades follow "所有等级" once read off the window's thread. 查询 reads
// off the window's thread too, the list filled a batch at a time: the
// dialog says "读取中…", 查询 and 导出 off, until the list is whole
// (platform::PressReadNotice).
//
// Opened by the frame (查询 > 会员信息, right 24).

#include <QDialog>

class QComboBox;
class QTreeWidget;

namespace platform {
class PressReadNotice;
}

class CDlgHyyejf : public QDialog {
    Q_OBJECT
public:
    explicit CDlgHyyejf(QWidget* parent = nullptr);

    QTreeWidget* List() const { return m_list; }
    QComboBox* GradeCombo() const { return m_comboGrade; }

public slots:
    void OnInitDialog();
    // "查询": the members of the chosen grade ("所有等级": every member), by id.
    void OnQuery();
    // "导出": the list into a new workbook titled "会员信息表".
    void OnExport();
    void OnOK() {}
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* m_comboGrade = nullptr;
    QTreeWidget* m_list = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
    bool m_initialised = false;
};
