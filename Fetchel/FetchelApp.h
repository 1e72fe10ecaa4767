#pragma once
// The updater's application object: reads the two paths, runs the copy
// window, and reports files that could not be replaced.

#include <QString>
#include <QtGlobal>

class CFetchelApp {
public:
    // Program folder (without trailing separator) and ServerPath.
    QString m_strAppDir;
    QString m_strServerPath;
    // The largest file the update copies (MaxFileSize).
    qint64 m_nMaxFileBytes = 0;

    // Reads both paths and the file limit from the program folder's global.dll.
    void ReadSettings();
    // Runs the copy window; shows the files that were not replaced.
    // Returns 0 when every file was replaced, else 1 (the exit code).
    int Run();
};
