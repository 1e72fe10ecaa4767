#include <platform/MessageBox.h>
#include <platform/PlainText.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>

#include <cstdio>
#include <mutex>

namespace {

std::recursive_mutex g_scriptMutex;
platform::MessageBoxScript* g_script = nullptr;

struct ButtonSpec {
    QMessageBox::ButtonRole role;
    const char* caption;
    int id;
};

std::vector<ButtonSpec> ButtonsOf(unsigned type)
{
    switch (type & 0xF) {
    case MB_OKCANCEL:
        return {{QMessageBox::AcceptRole, "确定", IDOK}, {QMessageBox::RejectRole, "取消", IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::RejectRole, "中止(&A)", IDABORT},
                {QMessageBox::AcceptRole, "重试(&R)", IDRETRY},
                {QMessageBox::ActionRole, "忽略(&I)", IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::YesRole, "是(&Y)", IDYES},
                {QMessageBox::NoRole, "否(&N)", IDNO},
                {QMessageBox::RejectRole, "取消", IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::YesRole, "是(&Y)", IDYES}, {QMessageBox::NoRole, "否(&N)", IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::AcceptRole, "重试(&R)", IDRETRY}, {QMessageBox::RejectRole, "取消", IDCANCEL}};
    default:
        return {{QMessageBox::AcceptRole, "确定", IDOK}};
    }
}

void SetUpBox(QMessageBox& box, const QString& text, const QString& caption, unsigned type)
{
    box.setWindowTitle(caption);
    // A text may come from a datagram or the database: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
}

int ShowOnGuiThread(QWidget* owner, const QString& text, const QString& caption, unsigned type)
{
    QMessageBox box(owner);
    SetUpBox(box, text, caption, type);
    const auto specs = ButtonsOf(type);
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (const auto& spec : specs)
        buttons.emplace_back(box.addButton(QString::fromUtf8(spec.caption), spec.role), spec.id);
    const size_t defaultIndex = (type & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(static_cast<QPushButton*>(buttons[defaultIndex].first));
    // Esc answers the cancel-like button, as on the original platform.
    for (const auto& [button, id] : buttons)
        if (id == IDCANCEL || (specs.size() == 1 && id == IDOK) || ((type & 0xF) == MB_YESNO && id == IDNO))
            box.setEscapeButton(button);
    box.exec();
    for (const auto& [button, id] : buttons)
        if (box.clickedButton() == button)
            return id;
    return (type & 0xF) == MB_OK ? IDOK : IDCANCEL;
}

// What a line of a box keeps of its end when it is cut: a reason or a
// question after a long name stays whole.
constexpr qsizetype kBoxLineEnd = platform::kDisplayLineLength;

// A line of a box: one longer than a name shown whole and a reason after it
// keeps its beginning and its end, cut between.
QString BoxLine(QStringView line)
{
    if (line.size() <= platform::kDisplayLineLength + kBoxLineEnd)
        return line.toString();
    qsizetype head = platform::kDisplayLineLength;
    if (line.at(head - 1).isHighSurrogate())
        --head;
    qsizetype tail = kBoxLineEnd;
    if (line.at(line.size() - tail).isLowSurrogate())
        --tail;
    return line.first(head).toString() + QChar(platform::kDisplayCutMark) + line.last(tail).toString();
}

// `wholeText` as a box shows it, at a height that fits the screen: each line
// cut (BoxLine); when the lines, wrapped as the box wraps them, are more
// than a screenful, the first and the last stay and the lines between are
// kept while they fit, the rest counted (platform::MoreLinesText).
QString BoxText(const QString& wholeText)
{
    QStringList lines;
    for (QStringView line : QStringView(wholeText).split(u'\n'))
        lines << BoxLine(line);
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return lines.join(u'\n');
    // The box's title bar, margins, icon and buttons, with room to spare.
    constexpr int kBoxFrameHeight = 170;
    constexpr int kBoxFrameWidth = 110;
    constexpr int kBoxWrapWidth = 500; // a box wider than this wraps its text
    const QFont font = QApplication::font("QMessageBoxLabel");
    const QFontMetrics metrics(font);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    const int wrapWidth = qMax(100, qMin(screenWidth / 2, kBoxWrapWidth) - kBoxFrameWidth);
    const qsizetype screenful = platform::ScreenfulOfLines(font, kBoxFrameHeight, screen);
    const auto rowsOf = [&](const QString& line) -> qsizetype {
        return qMax(1, (metrics.horizontalAdvance(line) + wrapWidth - 1) / wrapWidth);
    };
    if (lines.size() <= 2)
        return lines.join(u'\n'); // nothing between to leave out
    if (lines.size() <= screenful) {
        qsizetype rows = 0;
        for (const QString& line : lines)
            rows += rowsOf(line);
        if (rows <= screenful)
            return lines.join(u'\n');
    }
    // The first line and the last, and one for the count of those left out.
    qsizetype rows = rowsOf(lines.front()) + rowsOf(lines.back()) + 1;
    QStringList shown{lines.front()};
    qsizetype next = 1;
    for (; next < lines.size() - 1; ++next) {
        const qsizetype lineRows = rowsOf(lines[next]);
        if (rows + lineRows > screenful)
            break;
        rows += lineRows;
        shown << lines[next];
    }
    shown << platform::MoreLinesText(lines.size() - 1 - next) << lines.back();
    return shown.join(u'\n');
}

} // namespace

int MessageBox(QWidget* owner, const QString& wholeText, const QString& caption, unsigned type)
{
    // A text may quote a name of any length, or list many.
    const QString text = BoxText(wholeText);
    {
        std::lock_guard lock(g_scriptMutex);
        if (g_script)
            return g_script->Respond({text, caption, type});
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
        return platform::FirstButtonOf(type);
    }
    if (QThread::currentThread() != app->thread()) {
        int result = IDCANCEL;
        QMetaObject::invokeMethod(
            app, [&] { result = ShowOnGuiThread(nullptr, text, caption, type); }, Qt::BlockingQueuedConnection);
        return result;
    }
    return ShowOnGuiThread(owner, text, caption, type);
}

void ShowNotice(QWidget* owner, const QString& wholeText, const QString& caption)
{
    const QString text = BoxText(wholeText);
    {
        std::lock_guard lock(g_scriptMutex);
        if (g_script) {
            g_script->Respond({text, caption, MB_OK | MB_ICONWARNING, true});
            return;
        }
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
        return;
    }
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [text, caption] { ShowNotice(nullptr, text, caption); }, Qt::QueuedConnection);
        return;
    }
    auto* box = new QMessageBox(owner);
    SetUpBox(*box, text, caption, MB_OK | MB_ICONWARNING);
    box->addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

int AfxMessageBox(const QString& text, unsigned type)
{
    return MessageBox(nullptr, text, platform::ProgramTitle(), type);
}

namespace platform {

int FirstButtonOf(unsigned type)
{
    return ButtonsOf(type).front().id;
}

void InstallMessageBoxReporter()
{
    SetReporter([](const QString& text, const QString& caption) { MessageBox(nullptr, text, caption, MB_OK); });
}

MessageBoxScript::MessageBoxScript()
{
    std::lock_guard lock(g_scriptMutex);
    m_previous = g_script;
    g_script = this;
}

MessageBoxScript::~MessageBoxScript()
{
    std::lock_guard lock(g_scriptMutex);
    g_script = m_previous;
}

void MessageBoxScript::Answer(int id)
{
    m_answers.push_back(id);
}

std::vector<QString> MessageBoxScript::Texts() const
{
    std::vector<QString> texts;
    for (const auto& box : m_boxes)
        texts.push_back(box.text);
    return texts;
}

int MessageBoxScript::Respond(const RecordedMessageBox& box)
{
    m_boxes.push_back(box);
    if (m_handler) {
        if (int answer = m_handler(box))
            return answer;
    }
    if (!m_answers.empty()) {
        int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    return m_defaultAnswer ? m_defaultAnswer : FirstButtonOf(box.type);
}

} // namespace platform
