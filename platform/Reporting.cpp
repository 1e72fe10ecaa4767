#include <platform/Reporting.h>

#include <QCoreApplication>

#include <cstdio>
#include <mutex>
#include <thread>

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

namespace {

void ReportThrough(const Reporter& reporter, const QString& text, const QString& caption)
{
    if (reporter) {
        reporter(text, caption);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
}

} // namespace

void Report(const QString& text, const QString& caption)
{
    Reporter reporter;
    {
        std::lock_guard lock(g_mutex);
        reporter = g_reporter;
    }
    ReportThrough(reporter, text, caption);
}

struct ReportCollector::State {
    Reporter previous;
    std::thread::id thread;
    QStringList texts;
};

ReportCollector::ReportCollector()
    : m_state(std::make_shared<State>())
{
    m_state->thread = std::this_thread::get_id();
    std::lock_guard lock(g_mutex);
    m_state->previous = g_reporter;
    g_reporter = [state = m_state](const QString& text, const QString& caption) {
        if (std::this_thread::get_id() == state->thread)
            state->texts << text;
        else
            ReportThrough(state->previous, text, caption);
    };
}

ReportCollector::~ReportCollector()
{
    std::lock_guard lock(g_mutex);
    g_reporter = m_state->previous;
}

const QStringList& ReportCollector::Texts() const
{
    return m_state->texts;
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
