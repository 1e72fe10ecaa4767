#include <platform/Reporting.h>

#include <QCoreApplication>

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::mutex g_mutex;
Reporter g_reporter;
QString g_programTitle;

} // namespace

Reporter SetReporter(Reporter reporter)
{
    std::lock_guard lock(g_mutex);
    std::swap(g_reporter, reporter);
    return reporter;
}

void Report(const QString& text, const QString& caption)
{
    Reporter reporter;
    {
        std::lock_guard lock(g_mutex);
        reporter = g_reporter;
    }
    if (reporter) {
        reporter(text, caption);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
}

void ReportError(const QString& text)
{
    Report(text, ProgramTitle());
}

QString ProgramTitle()
{
    std::lock_guard lock(g_mutex);
    if (!g_programTitle.isEmpty())
        return g_programTitle;
    if (auto* app = QCoreApplication::instance())
        return app->applicationName();
    return {};
}

void SetProgramTitle(const QString& title)
{
    std::lock_guard lock(g_mutex);
    g_programTitle = title;
}

} // namespace platform
