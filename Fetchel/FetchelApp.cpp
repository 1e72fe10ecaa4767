/*
 * Feeds the settings into the modal copy dialog and turns the report left in it into the exit
 * code; ReadSettings must run before Run.
 */
#include "FetchelApp.h"

#include "FetchelDlg.h"

#include <platform/AppDir.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>

void CFetchelApp::ReadSettings()
{
    m_strAppDir = platform::AppDir();
    m_strServerPath = fetchel::ReadServerPath(m_strAppDir);
    m_nMaxFileBytes = fetchel::ReadMaxFileBytes(m_strAppDir);
}

int CFetchelApp::Run()
{
    CFetchelDlg dialog;
    dialog.m_strAppDir = m_strAppDir;
    dialog.m_strServerPath = m_strServerPath;
    // Zero, the value before ReadSettings runs, leaves the dialog's own limit in force.
    if (m_nMaxFileBytes > 0)
        dialog.m_limits.maxFileBytes = m_nMaxFileBytes;
    RunModal(dialog);
    if (dialog.m_report.Complete())
        return 0;
    const QString text = fetchel::FailureText(dialog.m_report);
    MessageBox(nullptr, text, QStringLiteral("正在更新程序"), MB_OK | MB_ICONWARNING);
    return 1;
}
