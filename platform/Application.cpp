/*
 * Runs event handlers under one catch-all, so that an exception ends the handler and not the
 * program. An event goes through notify() into RunGuarded(), which makes a text of what was thrown
 * and passes it to HandleEscapedError(); that runs the registered clean-ups and then shows the
 * text. The clean-ups are shared by the whole process and guarded by a mutex.
 */
#include <platform/Application.h>
#include <platform/DateTime.h>
#include <platform/MessageBox.h>
#include <platform/PlainText.h>
#include <platform/QtFolders.h>

#include <QLibraryInfo>
#include <QPalette>
#include <QTranslator>

#include <exception>
#include <map>
#include <mutex>

namespace platform {

namespace {

std::mutex g_cleanupMutex;
// Ids only grow and the map is ordered by them, so clean-ups run in the order they were added.
std::map<int, std::function<void()>> g_cleanups;
int g_nextCleanupId = 1;

// Settles the process environment before QApplication starts any thread,
// and Qt's plugin folders before it loads the platform.
int& PrepareProcess(int& argc)
{
    CacheLocalTimeZone();
    return PrepareQtStart(argc);
}

} // namespace

// PrepareProcess() sits in the base-class argument because the constructor's body runs only after
// QApplication has started.
Application::Application(int& argc, char** argv)
    : QApplication(PrepareProcess(argc), argv)
{
    FinishQtStart();
    InstallPlainTextGuard();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // Stays false when the handler threw, so the event then counts as not handled.
    bool handled = false;
    RunGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

int Application::AddEscapeCleanup(std::function<void()> cleanup)
{
    std::lock_guard lock(g_cleanupMutex);
    const int id = g_nextCleanupId++;
    g_cleanups.emplace(id, std::move(cleanup));
    return id;
}

void Application::RemoveEscapeCleanup(int id)
{
    std::lock_guard lock(g_cleanupMutex);
    g_cleanups.erase(id);
}

void Application::HandleEscapedError(const QString& text)
{
    // Copied under the lock and called without it, so a clean-up may itself add or remove
    // clean-ups without a deadlock.
    std::vector<std::function<void()>> cleanups;
    {
        std::lock_guard lock(g_cleanupMutex);
        for (const auto& [id, cleanup] : g_cleanups)
            cleanups.push_back(cleanup);
    }
    for (const auto& cleanup : cleanups) {
        try {
            cleanup();
        } catch (...) {
            // A clean-up that fails must not hide the error being reported.
        }
    }
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

bool InstallQtTranslations(const QLocale& locale)
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

bool RunGuarded(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        Application::HandleEscapedError(QString::fromUtf8(error.what()));
    } catch (...) {
        Application::HandleEscapedError(QStringLiteral("未知错误"));
    }
    return false;
}

void SetDialogColours()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor(226, 226, 226));
    palette.setColor(QPalette::WindowText, Qt::black);
    QApplication::setPalette(palette);
}

} // namespace platform
