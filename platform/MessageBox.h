#pragma once
// Message boxes as the suite uses them: a text, a caption and a button set,
// answered with the id of the button pressed. Tests install a
// MessageBoxScript that records every box and answers it.

#include <platform/PlatformExport.h>
#include <platform/Reporting.h>

#include <QString>

#include <deque>
#include <functional>
#include <vector>

class QWidget;

enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = 0x40,
    MB_DEFBUTTON2 = 0x100,
};

enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// Shows a modal message box and returns the id of the button pressed.
// The text is shown as it is, never read as markup, each line cut to a
// window's display length (platform::DisplayText); a script records it so.
// Without a running GUI application the text goes to stderr and the first
// button of the set is the answer.
PLATFORM_UI_EXPORT int MessageBox(QWidget* owner, const QString& text, const QString& caption,
                               unsigned type = MB_OK);

// A message box that waits for no one: shown with an OK button and left on
// screen, above `owner`, until it is closed, while the program goes on. For
// what a desk must be told when no one may be there to answer.
PLATFORM_UI_EXPORT void ShowNotice(QWidget* owner, const QString& text, const QString& caption);

// A message box captioned with the running program's title.
PLATFORM_UI_EXPORT int AfxMessageBox(const QString& text, unsigned type = MB_OK);

namespace platform {

struct RecordedMessageBox {
    QString text;
    QString caption;
    unsigned type = 0;
    bool notice = false; // shown by ShowNotice: nothing waited for an answer
};

// While alive, every message box is recorded instead of shown and answered
// from the queue of answers (or with the default answer once it is empty).
// Scripts nest: the newest one answers, the previous one comes back when it
// is destroyed.
class PLATFORM_UI_EXPORT MessageBoxScript {
public:
    MessageBoxScript();
    ~MessageBoxScript();
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;

    // Queues the answer to the next unanswered box.
    void Answer(int id);
    // The answer once the queue is empty; the first button of the set when unset (0).
    void SetDefaultAnswer(int id) { m_defaultAnswer = id; }
    // Called for every box before it is answered; may return an answer (non-zero).
    void SetHandler(std::function<int(const RecordedMessageBox&)> handler) { m_handler = std::move(handler); }

    const std::vector<RecordedMessageBox>& Boxes() const { return m_boxes; }
    std::vector<QString> Texts() const;
    void Clear() { m_boxes.clear(); }

    int Respond(const RecordedMessageBox& box);

private:
    std::vector<RecordedMessageBox> m_boxes;
    std::deque<int> m_answers;
    int m_defaultAnswer = 0;
    std::function<int(const RecordedMessageBox&)> m_handler;
    MessageBoxScript* m_previous = nullptr;
};

// The id of the first button of a button set (IDOK for MB_OK, IDYES for MB_YESNO, ...).
PLATFORM_UI_EXPORT int FirstButtonOf(unsigned type);

// Makes the reports of the libraries without widgets (Reporting.h) message
// boxes with an OK button: MessageBox(nullptr, text, caption, MB_OK). The
// programs call it at start-up; a MessageBoxScript then records them too.
PLATFORM_UI_EXPORT void InstallMessageBoxReporter();

} // namespace platform
