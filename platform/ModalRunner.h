#pragma once
// Every dialog that business code opens runs through RunModal, so tests can
// answer a dialog class without showing it.

#include <platform/PlatformExport.h>
#include <platform/MessageBox.h>

#include <QDialog>
#include <QString>

#include <functional>
#include <map>
#include <vector>

// Runs the dialog modally and returns its result as the suite's dialogs
// expect it: IDOK when accepted, IDCANCEL when rejected or closed, or the
// code the dialog ended with through done(code).
PLATFORM_UI_EXPORT int RunModal(QDialog& dialog);

namespace platform {

// While alive, RunModal does not show dialogs: it calls the handler
// registered for the dialog's class, once what the dialog reads as it opens
// is shown (AwaitOpeningReads), which may fill the dialog's values (or call
// its handlers) and returns the result. A dialog without a handler is
// recorded and answered with the default result (IDCANCEL unless set).
class PLATFORM_UI_EXPORT ModalScript {
public:
    using Handler = std::function<int(QDialog&)>;

    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    template <class Dialog>
    void On(std::function<int(Dialog&)> handler)
    {
        OnClass(Dialog::staticMetaObject.className(),
                [handler](QDialog& dialog) { return handler(static_cast<Dialog&>(dialog)); });
    }
    void OnClass(const QString& className, Handler handler);
    void SetDefaultResult(int result) { m_defaultResult = result; }

    // Class names of the dialogs run so far, in order.
    const std::vector<QString>& Opened() const { return m_opened; }
    int Count(const QString& className) const;

    int Run(QDialog& dialog);

private:
    std::map<QString, Handler> m_handlers;
    std::vector<QString> m_opened;
    int m_defaultResult = IDCANCEL;
    ModalScript* m_previous = nullptr;
};

} // namespace platform
