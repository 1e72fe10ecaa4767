#pragma once
// The maker's control library as the front-desk dialogs use it: an
// owner-drawn push button, a list header with its own face colour, the
// report list with row item data and a selection mark, and the picture
// controls of the member photos. Small Qt widgets; the dialogs bind them
// to their control ids (objectName) and do all the work in their handlers.

#include <QByteArray>
#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTreeWidget>

#include <initializer_list>

// A push button that only draws; it never becomes a default button, so
// Enter stays with the dialog.
class CCoolButton : public QPushButton {
    Q_OBJECT
public:
    CCoolButton(QWidget* parent, int id, const QString& caption);
};

// A list header drawn in one 3-D face colour (the front desk uses
// 0xE2E2E2).
class CCoolHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CCoolHeaderCtrl(QWidget* parent = nullptr);
    // Takes the place of `list`'s header.
    void SubclassHeader(QTreeWidget* list);
    // Face colour as 0xRRGGBB.
    void Set3DFace(unsigned rgb);
    QColor Face() const { return m_face; }

private:
    QColor m_face = QColor(0xE2, 0xE2, 0xE2);
};

// The report list of the dialogs: whole rows, fixed column widths, rows
// carrying an integer item data, and the selection mark (the row last
// selected, -1 for none). Columns and rows are numbered from 0.
class CDragDropListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    // The extended styles the dialogs set (grid lines, full-row select, flat
    // scroll bars).
    static constexpr int kReportStyles = 0x121;

    CDragDropListCtrl(QWidget* parent, int id);

    // Grid lines (0x1) draw cell borders; full-row select (0x20) is always on.
    void SetExtendedStyle(int styles);
    int GetExtendedStyle() const { return m_styles; }
    // The window told of drags between lists; the lists of these dialogs
    // start no drag, so it is only kept.
    void SetParent(QWidget* receiver) { m_receiver = receiver; }
    QWidget* DragReceiver() const { return m_receiver; }
    // Background colour, also while disabled.
    void SetBkColor(const QColor& color);
    void SetDisableColor(const QColor& color);
    // The header drawn by `header` (which the list then owns).
    void UseHeader(CCoolHeaderCtrl* header);

    // Appends a column; `rightAligned` aligns its cells to the right.
    void InsertColumn(const QString& title, int width, bool rightAligned = false);
    void SetColumns(std::initializer_list<std::pair<QString, int>> columns);
    // Inserts a row at `row` (past the end: appended) with the text of
    // column 0; the row's index.
    int InsertItem(int row, const QString& text);
    // Aligns `item`'s cells as their columns are (right where the column
    // was inserted so).
    void AlignCells(QTreeWidgetItem* item) const;
    void SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    void SetItemData(int row, qint64 data);
    qint64 GetItemData(int row) const;
    int GetItemCount() const { return topLevelItemCount(); }
    void DeleteItem(int row);
    void DeleteAllItems();
    // The row last selected (-1: none).
    int GetSelectionMark() const;
    void SetSelectionMark(int row);

private:
    int m_styles = 0;
    QPointer<QWidget> m_receiver;
    QColor m_background = Qt::white;
    QColor m_disabled = Qt::white;
    void ApplyColors();
};

// A picture: the bytes of a BMP, JPEG or PNG file.
class CPicturex {
public:
    // Non-zero when the bytes hold a picture.
    int Load(const QByteArray& bytes);
    void Free();
    bool IsLoaded() const { return !m_pixmap.isNull(); }
    const QPixmap& Pixmap() const { return m_pixmap; }

private:
    QPixmap m_pixmap;
};

// A picture control that shows a picture file, scaled into its frame.
class CStaticPicEx : public QLabel {
    Q_OBJECT
public:
    CStaticPicEx(QWidget* parent, int id);
    // Loads the file and shows it; an empty or unreadable file clears the control.
    void SetShowFileName(const QString& path);
    // Shows the picture's bytes (a stored photo); empty bytes clear it.
    void ShowPicture(const QByteArray& bytes);
    CPicturex& Picture() { return m_picture; }

private:
    void ShowLoaded();
    CPicturex m_picture;
};
