#pragma once
// "宾客预期离店清单": every occupied room with its guest, arrival, registered
// departure, advance and what is left of it, filled once when the dialog
// opens, read off the window's thread; "导出" copies it to a new workbook,
// once it is read.
//
// Opened by the room report hub: construct on the stack, RunModal.

#include <QDialog>

class QPushButton;
class QTreeWidget;

class CDlgKfbkyqldqd : public QDialog {
    Q_OBJECT
public:
    explicit CDlgKfbkyqldqd(QWidget* parent = nullptr);

    QTreeWidget* List() const { return m_list; }

public slots:
    void OnInitDialog();
    // "导出".
    void OnExport();
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTreeWidget* m_list = nullptr;
    QPushButton* m_btnExport = nullptr;
    bool m_initialised = false;
};
