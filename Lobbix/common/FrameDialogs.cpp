/*
 * Maps dialog class names to the functions that run them, so the caller needs only a name. Openers
 * are registered first; availability checks and opening then look up the same map. Both treat a
 * missing entry and an empty function alike, as no dialog.
 */
#include "FrameDialogs.h"

void FrameDialogs::Register(const QString& dialog, Opener opener)
{
    // Registering an empty function over an existing name makes that dialog unavailable again.
    m_openers[dialog] = std::move(opener);
}

bool FrameDialogs::IsAvailable(const QString& dialog) const
{
    const auto it = m_openers.find(dialog);
    return it != m_openers.end() && it->second;
}

int FrameDialogs::Open(const QString& dialog, FrameDialogCall& call) const
{
    const auto it = m_openers.find(dialog);
    // Calling an empty std::function would throw, so it is caught here together with an unknown
    // name, and `call` stays untouched.
    if (it == m_openers.end() || !it->second)
        return 0;
    // The opener works on the caller's own object, so whatever it writes into `values` can be read
    // after the return.
    return it->second(call);
}

int FrameDialogs::Open(const QString& dialog) const
{
    // For dialogs that need no input: no parent, not modeless, and anything left in `values` is
    // dropped.
    FrameDialogCall call;
    return Open(dialog, call);
}

QStringList FrameDialogs::AllNames()
{
    // The list is independent of what has been registered. Lookup compares names case-sensitively,
    // so an opener must be registered with the exact spelling used here, as in CDlghyjb with its
    // small h.
    return {
        QStringLiteral("CDlgCgpw"),          QStringLiteral("CAboutDlg"),
        QStringLiteral("CDlgXtSZ"),          QStringLiteral("CDlgJzset"),
        QStringLiteral("CDlgBkyd"),          QStringLiteral("CDlgYdTxyd"),
        QStringLiteral("CDlgWupinpeichang"), QStringLiteral("CDlgGuaZhangZhangDan"),
        QStringLiteral("CDlgKfftgl"),        QStringLiteral("CDlgFdd"),
        QStringLiteral("CDlgTcgl"),          QStringLiteral("CDlgQjfj"),
        QStringLiteral("CDlgJsgl"),          QStringLiteral("CDlgCzcpgl"),
        QStringLiteral("CDlgBaseXydw"),      QStringLiteral("CDlgShYjsh"),
        QStringLiteral("CDlgCzYjgl"),        QStringLiteral("CDlgSjtx"),
        QStringLiteral("CDlgKfFfyj"),        QStringLiteral("CDlghyjb"),
        QStringLiteral("CDlgMemmage"),       QStringLiteral("CDlgMemcz"),
        QStringLiteral("CDlgMemXiaofei"),    QStringLiteral("CDlghytkjfhq"),
        QStringLiteral("CDlgMemberXncz"),    QStringLiteral("CDlgHyCscz"),
        QStringLiteral("CDlgHyYkcz"),        QStringLiteral("CDlgHyCkxf"),
        QStringLiteral("CDlgHyykxfX"),       QStringLiteral("CDlgShouyinChaXun"),
        QStringLiteral("CDlgGkZdcx"),        QStringLiteral("CDlgHyyejf"),
        QStringLiteral("CDlgKfftfx"),        QStringLiteral("CDlgKfcxPrintReport"),
        QStringLiteral("CDlgCxPrintReport"), QStringLiteral("CDlgCxZdkr"),
        QStringLiteral("CDlgHycxCkcz"),      QStringLiteral("CDlgHycxykcz"),
        QStringLiteral("CDlgHycxCkxf"),      QStringLiteral("CDlgHycxYkxf"),
        QStringLiteral("CDlgFjMssz"),        QStringLiteral("CDlgYdYdset"),
        QStringLiteral("CDlgBxcx"),          QStringLiteral("CDlgJscx"),
        QStringLiteral("CDlgSpwzcx"),        QStringLiteral("CDlgGKbzcx"),
        QStringLiteral("CDlgHuiyuanguazhangdan"), QStringLiteral("CDlgChaoshikeren"),
        QStringLiteral("CDlgRkTj"),          QStringLiteral("CDlgXftj"),
        QStringLiteral("CDlgJsszmx"),
    };
}

FrameDialogs& FrameDialogs::Standard()
{
    // Built on the first call and shared by every later one. Callers should hold it by reference,
    // as a copy would miss openers registered afterwards.
    static FrameDialogs dialogs;
    return dialogs;
}
