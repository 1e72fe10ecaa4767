#pragma once
// The about box of the help menu: the program icon and its version line.
// It has no buttons; Escape and the close box close it.

#include <QDialog>

class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // The program icon shown in static 1000 (32 x 32).
    static QPixmap ProgramIcon();

private:
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
};
