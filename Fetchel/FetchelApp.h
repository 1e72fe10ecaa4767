#pragma once
// The updater's application object: reads the two paths, runs the copy
// window, and reports files that could not be replaced.

#include <QString>

class CFetchelApp {
public:
    // Program folder (without trailing separator) and ServerPath.
    QString m_strAppDir;
    QString m_strServerPath;

    // Reads both paths from the program folder's global.dll.
    void ReadSettings();
    // Runs the copy window; shows the files that were not replaced.
    // Returns 0 when every file was replaced, else 1 (the exit code).
    int Run();
};
