#pragma once
// "客人查询" (mode 0, the stays still open) and "客史查询" (mode 1, every stay):
// guests found by the leading characters of their name, identity document
// number or number/room.
//
// Opened by the frame (commands 32806 and 32807): construct on the stack,
// set m_nMode, RunModal.

#include <QDialog>
#include <QString>

class QLineEdit;

namespace platform {
class ResultList;
class RowListView;
}

class CDlgCxZdkr : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCxZdkr(QWidget* parent = nullptr);

    void UpdateData(bool save = true);

    QString m_strGuestName; // 1277 "客人姓名"
    QString m_strIdNumber;  // 1278 "证件号码"
    QString m_strRoom;      // 1302 "房号"
    int m_nMode = 0;        // 0 in-house guests, 1 guest history

    platform::RowListView* List() const { return m_list; }
    // Pages the list: 查询 shows the first page of its result, scrolling
    // shows the rest of that same result.
    platform::ResultList* Pager() const { return m_pager; }

public slots:
    // Sets the title and the last column by the mode; runs on first show
    // unless called before.
    void OnInitDialog();
    void OnQuery();
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editId = nullptr;
    QLineEdit* m_editRoom = nullptr;
    platform::RowListView* m_list = nullptr;
    platform::ResultList* m_pager = nullptr;
    bool m_initialised = false;
};
