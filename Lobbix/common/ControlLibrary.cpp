/*
 * Gives the dialogs their small Qt widgets, each named by its control id in decimal. The list
 * keeps its state in Qt's own items: a row's integer sits in column 0 under Qt::UserRole, and a
 * column's right alignment on the header item, where it is read again as rows are inserted.
 * Columns therefore have to exist before the rows that should follow their alignment. Colour and
 * grid setters store their value and rebuild one style sheet. Picture bytes, from a file or a
 * stored photo, pass through one decoder and are scaled into the label.
 */
#include "ControlLibrary.h"

#include <platform/Picture.h>

#include <QFile>

namespace {
const QColor kSelectedBackground(0x0A, 0x24, 0x6A);
const QColor kSelectedText(Qt::white);
} // namespace

CCoolButton::CCoolButton(QWidget* parent, int id, const QString& caption)
    : QPushButton(caption, parent)
{
    setObjectName(QString::number(id));
    // Inside a QDialog, Qt makes a push button auto-default unless told otherwise, and a focused
    // one would then take Enter.
    setAutoDefault(false);
    setDefault(false);
}

CCoolHeaderCtrl::CCoolHeaderCtrl(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setStretchLastSection(false);
    // A QHeaderView built on its own does not react to clicks, so this has to be switched on.
    setSectionsClickable(true);
    Set3DFace(0xE2E2E2);
}

void CCoolHeaderCtrl::SubclassHeader(QTreeWidget* list)
{
    // The list takes ownership and deletes its former header. Column widths live in the header, so
    // this belongs before the columns are inserted.
    list->setHeader(this);
    setStretchLastSection(false);
}

void CCoolHeaderCtrl::Set3DFace(unsigned rgb)
{
    m_face = QColor::fromRgb(rgb);
    setStyleSheet(QStringLiteral("QHeaderView::section { background-color: %1; border: 1px solid #c8c8c8; "
                                 "padding: 2px; }")
                      .arg(m_face.name()));
}

CDragDropListCtrl::CDragDropListCtrl(QWidget* parent, int id)
    : QTreeWidget(parent)
{
    setObjectName(QString::number(id));
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    setUniformRowHeights(true);
    // A new QTreeWidget already has one column. InsertColumn appends at the current count, so
    // without this reset the first title would land in column 1.
    setColumnCount(0);
    header()->setStretchLastSection(false);
    ApplyColors();
}

void CDragDropListCtrl::SetExtendedStyle(int styles)
{
    m_styles = styles;
    ApplyColors();
}

void CDragDropListCtrl::SetBkColor(const QColor& color)
{
    m_background = color;
    ApplyColors();
}

void CDragDropListCtrl::SetDisableColor(const QColor& color)
{
    m_disabled = color;
    ApplyColors();
}

// Each call builds the whole sheet from the stored colours and styles, because setStyleSheet
// replaces the previous one.
void CDragDropListCtrl::ApplyColors()
{
    QString sheet = QStringLiteral("QTreeWidget { background-color: %1; } QTreeWidget:disabled { background-color: %2; }")
                        .arg(m_background.name(), m_disabled.name());
    // Bit 0x1 alone decides the grid: kReportStyles (0x121) has it, while 0x20 by itself draws no
    // lines.
    if (m_styles & 0x1)
        sheet += QStringLiteral(" QTreeWidget::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }");
    // The style sheet takes the style's selection colours away: the selected
    // row gets its own, dark under light text, also while the list has no
    // focus (right after a pick the focus is elsewhere).
    sheet += QStringLiteral(" QTreeWidget::item:selected { background-color: %1; color: %2; }"
                            " QTreeWidget::item:selected:!active { background-color: %1; color: %2; }")
                 .arg(kSelectedBackground.name(), kSelectedText.name());
    setStyleSheet(sheet);
}

void CDragDropListCtrl::UseHeader(CCoolHeaderCtrl* header)
{
    header->SubclassHeader(this);
}

void CDragDropListCtrl::InsertColumn(const QString& title, int width, bool rightAligned)
{
    // The old count is the new column's index: with two columns present, the new one is column 2
    // and the count becomes 3. The count has to grow before the width is set, since the section
    // must exist first.
    const int at = columnCount();
    setColumnCount(at + 1);
    headerItem()->setText(at, title);
    if (rightAligned)
        headerItem()->setData(at, Qt::UserRole + 1, true);
    setColumnWidth(at, width);
}

void CDragDropListCtrl::SetColumns(std::initializer_list<std::pair<QString, int>> columns)
{
    for (const auto& [title, width] : columns)
        InsertColumn(title, width);
}

int CDragDropListCtrl::InsertItem(int row, const QString& text)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, text);
    AlignCells(item);
    // A row out of range appends: with three rows, -1 and 7 both give index 3. Callers need the
    // returned index for SetItemText and SetItemData.
    const int at = row < 0 || row > topLevelItemCount() ? topLevelItemCount() : row;
    insertTopLevelItem(at, item);
    return at;
}

void CDragDropListCtrl::AlignCells(QTreeWidgetItem* item) const
{
    for (int column = 0; column < columnCount(); ++column)
        if (headerItem()->data(column, Qt::UserRole + 1).toBool())
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
}

void CDragDropListCtrl::SetItemText(int row, int column, const QString& text)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setText(column, text);
}

QString CDragDropListCtrl::GetItemText(int row, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

void CDragDropListCtrl::SetItemData(int row, qint64 data)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setData(0, Qt::UserRole, data);
}

qint64 CDragDropListCtrl::GetItemData(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    // 0 stands both for a missing row and for a row whose data was never set.
    return item ? item->data(0, Qt::UserRole).toLongLong() : 0;
}

void CDragDropListCtrl::DeleteItem(int row)
{
    // Taking the item detaches it and leaves its deletion to the caller; an index out of range
    // yields null, which delete ignores. Rows below move up by one, so a loop deleting several
    // should run from the bottom.
    delete takeTopLevelItem(row);
}

void CDragDropListCtrl::DeleteAllItems()
{
    clear();
}

int CDragDropListCtrl::GetSelectionMark() const
{
    // A click makes even an unselectable row (a failed read's entry) current;
    // such a row is no choice.
    QTreeWidgetItem* item = currentItem();
    return item && (item->flags() & Qt::ItemIsSelectable) ? indexOfTopLevelItem(item) : -1;
}

void CDragDropListCtrl::SetSelectionMark(int row)
{
    QTreeWidgetItem* item = topLevelItem(row);
    // A row out of range, such as -1, gives a null item and leaves no current row; the highlight
    // is then cleared too, so the list agrees with GetSelectionMark.
    setCurrentItem(item);
    if (!item)
        clearSelection();
}

int CPicturex::Load(const QByteArray& bytes)
{
    // Replaces the former picture even when decoding fails, so a stale one never remains.
    m_pixmap = QPixmap::fromImage(platform::DecodePicture(bytes));
    return m_pixmap.isNull() ? 0 : 1;
}

void CPicturex::Free()
{
    m_pixmap = QPixmap();
}

CStaticPicEx::CStaticPicEx(QWidget* parent, int id)
    : QLabel(parent)
{
    setObjectName(QString::number(id));
    setFrameShape(QFrame::Box);
    setAlignment(Qt::AlignCenter);
}

void CStaticPicEx::SetShowFileName(const QString& path)
{
    QFile file(path);
    QByteArray bytes;
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    ShowPicture(bytes);
}

void CStaticPicEx::ShowPicture(const QByteArray& bytes)
{
    m_picture.Load(bytes);
    ShowLoaded();
}

void CStaticPicEx::ShowLoaded()
{
    if (!m_picture.IsLoaded()) {
        // Without this the label would go on showing the previous picture.
        clear();
        return;
    }
    // The label gets a scaled copy while m_picture keeps the full size: a 200x100 picture in a
    // 100x100 control shows as 100x50. The size is taken at this moment, so a later resize does
    // not rescale it.
    setPixmap(m_picture.Pixmap().scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
