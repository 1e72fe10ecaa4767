#pragma once
// The updater's window: shown while the program files are copied, closed
// by itself as soon as they are.

#include "ProgramUpdate.h"

#include <QDialog>

class CFetchelDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFetchelDlg(QWidget* parent = nullptr);

    // Inputs, set before the dialog runs.
    QString m_strAppDir;
    QString m_strServerPath;
    fetchel::UpdateLimits m_limits;
    // What the copy did, read after the dialog ends.
    fetchel::UpdateReport m_report;

public slots:
    // Copies the program files, then closes the dialog as OK.
    void OnInitDialog();
};
