#pragma once
// "今日生日": the employees whose birthday is today, shown once at start-up
// before the main window opens.

#include <QDialog>

#include <vector>

class QTreeWidget;

class CDlgYgsrxs : public QDialog {
    Q_OBJECT
public:
    explicit CDlgYgsrxs(QWidget* parent = nullptr);

    // The employees to show (nygsyid), filled before the box runs.
    std::vector<int> m_arrYgsyid;

    // Fills the list from m_arrYgsyid once read, off the window's thread;
    // run when the box is shown.
    void OnInitDialog();
    QTreeWidget* List() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTreeWidget* m_list = nullptr;
    bool m_initialised = false;
};
