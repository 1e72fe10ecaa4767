#pragma once
// The notes panel, left of the room-status board under its tab "便签": the
// workstation's notepad, kept in mybq.dat in the program folder, with a
// button that appends the current time.

#include <QString>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

class CFormBq : public QWidget {
    Q_OBJECT
public:
    // Builds the controls and loads the notes (OnInitDialog).
    explicit CFormBq(QWidget* parent = nullptr);

    // true: the edit's text to m_strNote; false: m_strNote to the edit. The
    // note keeps the file's line breaks ("\r\n"). A note with a line longer
    // than a window's text (platform::kWindowTextLineLength) is shown with
    // its lines cut and cannot be edited: m_strNote keeps it whole, and
    // 插入时间 and 保存 work on the whole note.
    bool UpdateData(bool save = true);

    QString m_strNote; // edit 1192

    QPlainTextEdit* NoteEdit() const { return m_editNote; }
    // mybq.dat in the program folder.
    static QString NotesPath();

public slots:
    void OnInitDialog();
    // 插入时间 (1191)
    void OnInsertTime();
    // 保存 (1193). A note that cannot reach its file is refused at once
    // with a message naming the file, and stays in the edit.
    void OnSave();

private:
    QPlainTextEdit* m_editNote = nullptr;
    bool m_bFileKept = false; // the file was there but not read: never written over
    bool m_bNoteCut = false;  // the edit shows the note cut, read-only
};
