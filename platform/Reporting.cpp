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

struct ReportCollector::State {
    ReportCollector* outer = nullptr; // the collector this one hides on its thread
    QStringList texts;
};

namespace {

// The innermost collector of this thread. Each thread keeps its own, so
// collectors of several threads may come and go in any order.
thread_local ReportCollector* t_collector = nullptr;

} // namespace

void Report(const QString& text, const QString& caption)
{
    if (t_collector) {
        t_collector->m_state->texts << text;
        return;
    }
    Reporter reporter;
    {
        std::lock_guard lock(g_mutex);
        reporter = g_reporter;
    }
    ReportThrough(reporter, text, caption);
}

ReportCollector::ReportCollector()
    : m_state(std::make_shared<State>())
{
    m_state->outer = t_collector;
    t_collector = this;
}

ReportCollector::~ReportCollector()
{
    t_collector = m_state->outer;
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
