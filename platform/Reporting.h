#pragma once
// How the libraries without widgets (the data libraries, the database
// context) tell the operator about an error: through a reporter each
// program installs at start-up. The programs install one that shows the
// suite's message box (see InstallMessageBoxReporter in MessageBox.h);
// without one the report goes to stderr.

#include <platform/PlatformExport.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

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

// While alive, the reports made on the thread that made it are kept instead
// of shown, for code that runs with no one at the desk to answer a box;
// reports of other threads go where they went before.
class PLATFORM_CORE_EXPORT ReportCollector {
public:
    ReportCollector();
    ~ReportCollector();
    ReportCollector(const ReportCollector&) = delete;
    ReportCollector& operator=(const ReportCollector&) = delete;

    // The texts kept so far, in order.
    const QStringList& Texts() const;

private:
    friend void Report(const QString& text, const QString& caption);
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
