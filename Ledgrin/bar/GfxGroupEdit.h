#pragma once
// The small editor the outlook bar lays over a folder button or an item
// caption so that the user can type a new caption. Enter or a click
// elsewhere ends the editing and reports the text (when it is not empty) to
// the bar, which asks its owner whether to take it; Escape ends it without a
// report. The editor then closes and deletes itself: nobody else deletes it.
// Item editors grow with their text, up to the bar's edges.

#include <QString>
#include <QTextEdit>

class CGfxGroupEdit : public QTextEdit {
    Q_OBJECT
public:
    // The looks Create combines.
    enum Style {
        MultiLine = 0x01,  // the text wraps; otherwise one line that scrolls sideways
        Centred = 0x02,    // each line is centred
        Border = 0x04,     // a plain one-pixel border
        ClientEdge = 0x08, // a sunken border
    };

    explicit CGfxGroupEdit(QWidget* pParent);

    // Places the editor at `rect` of its parent with the control id as its
    // object name and the bar's caption font.
    void Create(const QRect& rect, int nID, int nStyle);
    void SetText(const QString& text);
    QString GetText() const;

    // Widens a single-line editor, or widens or lengthens a multi-line one,
    // so that its text fits, never past the parent's right and bottom edges.
    void FitToText();

    // Escape ended the editing: nothing is reported.
    bool m_bEscape = false;
    // The final text, read when the editing ends.
    QString m_strText;
    // The code reported: BAR_FOLDER_EDITED (3), or BAR_ITEM_EDITED (2).
    int m_nNotifyCode = 3;
    // 1 for an item editor of the small-icon view, which grows to the right.
    quint8 m_bSingleLine = 0;
    // The folder or item whose caption is edited.
    int m_nIndex = -1;

signals:
    // WM_BAR_NOTIFY to the bar: the editing ended with a non-empty text. The
    // bar reads m_nIndex and m_strText during the call.
    void BarNotify(int nCode, CGfxGroupEdit* pEdit);

public slots:
    // The editor lost the focus (or Enter closed it): ends the editing once,
    // reports the text unless Escape ended it, and closes the editor.
    void OnKillFocus();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void PostClose();

    bool m_bEnded = false;
    bool m_bClosePosted = false;
};
