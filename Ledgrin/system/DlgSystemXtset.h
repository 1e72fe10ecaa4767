#pragma once
// 系统设置: the business systems (tbl_dic_xtlb), the number of each venue
// kind the installation uses and its name. Base-data page pattern; a
// system's number is given when it is added and cannot change.

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlgSystemXtset : public QWidget {
    Q_OBJECT
public:
    explicit CDlgSystemXtset(QWidget* parent = nullptr);

    QString m_strNo;   // edit 1079, the number as typed
    QString m_strName; // edit 1080
    int m_nId = 0;     // the number being changed; 0 for a new row
    bool m_bNew = true;
    void UpdateData(bool save);
    QTreeWidget* List() const { return m_list; }
    QPushButton* Button(int id) const;

public slots:
    void OnQuery();
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnSave();
    void OnCancelEdit();

private:
    void RefreshList();
    void EnableEdit(bool edit);
    void ClearEdit();

    QTreeWidget* m_list = nullptr;
    QLineEdit* m_editNo = nullptr;
    QLineEdit* m_editName = nullptr;
};
