/*
 * Runs a dialog modally or, while a ModalScript lives, hands it to the newest one, which answers
 * by class name without showing it.
 */
#include <platform/ModalRunner.h>
#include <platform/OpeningRead.h>

namespace {
platform::ModalScript* g_modalScript = nullptr;
}

int RunModal(QDialog& dialog)
{
    if (g_modalScript)
        return g_modalScript->Run(dialog);
    const int result = dialog.exec();
    // Rejected is 0 and becomes IDCANCEL (2); Accepted is 1, already IDOK, and passes as it is.
    return result == QDialog::Rejected ? IDCANCEL : result;
}

namespace platform {

ModalScript::ModalScript()
    : m_previous(g_modalScript)
{
    g_modalScript = this;
}

ModalScript::~ModalScript()
{
    // Scripts must end in reverse order of their making, or g_modalScript is left pointing at one
    // already gone.
    g_modalScript = m_previous;
}

void ModalScript::OnClass(const QString& className, Handler handler)
{
    m_handlers[className] = std::move(handler);
}

int ModalScript::Count(const QString& className) const
{
    return static_cast<int>(std::count(m_opened.begin(), m_opened.end(), className));
}

int ModalScript::Run(QDialog& dialog)
{
    const QString className = QString::fromLatin1(dialog.metaObject()->className());
    m_opened.push_back(className);
    auto it = m_handlers.find(className);
    // Matches the exact class only: a handler registered for a base class is not found.
    if (it == m_handlers.end())
        return m_defaultResult;
    // The handler sees the dialog as the desk would once it has opened:
    // with what it reads as it opens shown.
    constexpr int kOpeningReadsMilliseconds = 120000;
    AwaitOpeningReads(&dialog, kOpeningReadsMilliseconds);
    const int result = it->second(dialog);
    return result == QDialog::Rejected ? IDCANCEL : result;
}

} // namespace platform
