#pragma once
// "套餐管理": the venue kind's set meals, each a name and a price; 设置
// opens the items of the selected one. Browse mode lists and chooses;
// edit mode (after 添加 or 更新) takes a name and a price until 保存 or 放弃.
// 查询 reads off the window's thread: the dialog says "读取中…", the list and
// its commands off, until the list is shown (platform::PressReadNotice).

#include <QDialog>
#include <QString>

class CCoolHeaderCtrl;
class CDragDropListCtrl;
class QLineEdit;
class QPushButton;

namespace platform {
class PressReadNotice;
}

class CDlgTcgl : public QDialog {
    Q_OBJECT
public:
    explicit CDlgTcgl(QWidget* parent = nullptr);
    // true: controls to members, the price through the amount parser (false
    // after a refusal, shown); false: members to controls.
    bool UpdateData(bool save = true);

    QString m_strName;     // 1200 "套餐名称"
    double m_fPrice = 0.0; // 1202 "价格"
    int m_nEditId = 0;     // the set meal being edited; 0: a new one

    CDragDropListCtrl* List() const { return m_list; }
    bool Editing() const;

public slots:
    void OnInitDialog();
    void EnableEditing(bool editing);
    void ClearEdit();
    void OnQuery();
    void OnSetItems();
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnSave();
    void OnAbandon();
    // Enter does nothing.
    void OnOK() {}

protected:
    void showEvent(QShowEvent* event) override;

private:
    CDragDropListCtrl* m_list = nullptr;
    CCoolHeaderCtrl* m_header = nullptr;
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editPrice = nullptr;
    QPushButton* m_btnQuery = nullptr;
    QPushButton* m_btnSet = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnModify = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnAbandon = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
    bool m_initialised = false;
};
