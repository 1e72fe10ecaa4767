#pragma once
// Outside text that is markup to a rich-text reader (hostile room, member,
// item and programme names), and the checks that a window shows it as
// text: literally, at the size a line of text takes, reading no file.

#include <QPoint>
#include <QString>
#include <QTemporaryDir>

#include <functional>

#include <ostream>
#include <vector>

class CADODatabase;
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

// `prefix` followed by as many letters as make two million characters: a
// name as a tool writing straight into a SQLite installation may leave one.
QString LongName(const QString& prefix);

// A name-like column: rooms, their types, items and their types, set meals,
// departments, technicians, sales staff, print stations, venue kinds,
// contract companies, employees, the operators' names (main database);
// members and grades (member database).
struct NameColumn {
    const char* table;
    const char* column;
    bool member; // in the member database
};
const std::vector<NameColumn>& NameColumns();

// Puts a name of two million characters (LongName) in front of every name
// column's value in the first row of its table, straight through SQL as
// another tool would; SQLite keeps texts of any length whatever a column's
// declared size. False, with the test failed, when a statement fails.
bool WriteLongNames(CADODatabase& main, CADODatabase& member);

// What `window` and the widgets in it show longer than a display length,
// polished as before they are first shown: a label's, a button's, a line
// edit's or a group box's text, a window title, a drop-down list item, a
// tab, an item view's cell as its delegate shows it (the first rows), a
// tip's line; a text box's line longer than a window's text. Empty when
// nothing is; otherwise each by class, name and length. The texts shown
// cut (ending in the cut mark) are added to `shownCut` when given.
QString TextsShownLong(QWidget& window, int* shownCut = nullptr);

} // namespace testsupport
