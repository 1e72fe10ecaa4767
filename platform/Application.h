#pragma once
// The application object of the suite's programs: a QApplication whose event
// dispatch catches an error that escaped a handler, runs the registered
// clean-ups (open database transactions are rolled back), shows the error's
// text and lets the program go on. Every label it shows takes its text as
// plain text unless the program marked it as its own rich text
// (platform/PlainText.h). Qt takes its plugins and configuration only from
// its own installed folders (platform/QtFolders.h).

#include <platform/PlatformExport.h>

#include <QApplication>
#include <QLocale>

#include <functional>

namespace platform {

class PLATFORM_UI_EXPORT Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Adds a clean-up run whenever an error escapes a handler, before its
    // text is shown. Returns an id for RemoveEscapeCleanup.
    static int AddEscapeCleanup(std::function<void()> cleanup);
    static void RemoveEscapeCleanup(int id);

    // What notify() does with an escaped error; callable from tests and from
    // code that runs handlers outside the event loop.
    static void HandleEscapedError(const QString& text);
};

// The suite's dialog colours (light grey windows, black text) on the
// application's palette; nothing without a QApplication.
PLATFORM_UI_EXPORT void SetDialogColours();

// Loads Qt's own translations (qtbase_<language>.qm from Qt's translations
// folder) for `locale`, the workstation's language by default, so Qt's
// dialogs (print, print preview, file choice) speak it. False, and nothing
// installed, when Qt has no translation for that language.
PLATFORM_UI_EXPORT bool InstallQtTranslations(const QLocale& locale = QLocale());

// Runs `handler` as the event loop would: an escaped error is handled as
// Application::notify handles it. Returns false when the handler failed.
PLATFORM_UI_EXPORT bool RunGuarded(const std::function<void()>& handler);

} // namespace platform
