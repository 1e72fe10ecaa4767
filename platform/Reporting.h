#pragma once
// How the libraries without widgets (the data libraries, the database
// context) tell the operator about an error: through a reporter each
// program installs at start-up. The programs install one that shows the
// suite's message box (see InstallMessageBoxReporter in MessageBox.h);
// without one the report goes to stderr.

#include <platform/PlatformExport.h>

#include <QString>

#include <functional>

namespace platform {

// Shows or records one report: the text and the caption of its box.
using Reporter = std::function<void(const QString& text, const QString& caption)>;

// Installs `reporter` for the whole process (an empty one restores the
// stderr default) and returns the one it replaces.
PLATFORM_CORE_EXPORT Reporter SetReporter(Reporter reporter);

// Reports `text` under `caption` through the installed reporter. Callable
// from any thread; the reporter decides where it is shown.
PLATFORM_CORE_EXPORT void Report(const QString& text, const QString& caption);

// Reports `text` captioned with the running program's title, as the
// provider's errors are shown.
PLATFORM_CORE_EXPORT void ReportError(const QString& text);

// The running program's title: the one set, else the application's name.
PLATFORM_CORE_EXPORT QString ProgramTitle();
PLATFORM_CORE_EXPORT void SetProgramTitle(const QString& title);

} // namespace platform
