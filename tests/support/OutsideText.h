#pragma once
// Outside text that is markup to a rich-text reader (hostile room, member,
// item and programme names), and the checks that a window shows it as
// text: literally, at the size a line of text takes, reading no file.

#include <QPoint>
#include <QString>
#include <QTemporaryDir>

#include <ostream>
#include <vector>

class QLabel;
class QWidget;

namespace testsupport {

// A small file in a short folder under /tmp, watched for opens. A hostile
// name makes it its image, in place of /dev/zero: a label that took the name
// as rich text would open it, and a regression costs nothing but a failure.
class FileOpenTrap {
public:
    FileOpenTrap();
    ~FileOpenTrap();
    FileOpenTrap(const FileOpenTrap&) = delete;
    FileOpenTrap& operator=(const FileOpenTrap&) = delete;

    // False when the file or its watch could not be made.
    bool Ready() const { return m_watch >= 0; }
    QString Path() const { return m_path; }
    // Whether anything opened the file since the trap was laid.
    bool Opened();

private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_watch = -1;
    bool m_opened = false;
};

enum class Hostile {
    Image,     // <img src="..."> of the trap's file
    GiantSpan, // <span style="font-size:400px">x</span>
    FileLink,  // <a href="file:///etc/passwd">x</a>
};
std::vector<Hostile> AllHostileNames();
std::string HostileName(Hostile kind);
inline void PrintTo(Hostile kind, std::ostream* out) { *out << HostileName(kind); }
// The name of `kind`; at most 50 characters, so it fits a name column whole.
QString HostileText(Hostile kind, const FileOpenTrap& trap);

// Empty when `label` shows `text` literally: plain text, the text holding
// `text`, and a size hint no taller than a few lines of its font (eight).
// Otherwise what is wrong.
QString LiteralLabelProblem(const QLabel& label, const QString& text);

// Asks `widget` for its tool tip at `pos` as a hover does; the label Qt
// shows the tip in, null when none shows. QToolTip::hideText() closes it.
QLabel* HoverToolTip(QWidget& widget, QPoint pos = QPoint(2, 2));

// The labels of `window`, polished as before it is first shown, that would
// read a text as markup (platform::ReadsTextAsMarkup); empty when none.
QString LabelsReadingMarkup(QWidget& window);

} // namespace testsupport
