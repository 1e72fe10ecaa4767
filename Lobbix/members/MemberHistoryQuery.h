#pragma once
// The query dialogs over the count-card and month-card history tables: the
// rows written in a period (both ends included, proposed as the current
// business day), each with the member's number and name, in the order they
// were written, and their export to Excel (every cell as text). A member
// of the family names its table's statement, its columns and how a row is
// shown. 查询 reads off the window's thread: the dialog says "读取中…", 查询
// and 导出 off, until the list is shown (platform::PressReadNotice).

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class CADODatabase;
class CADORecordset;
class QDateTimeEdit;
class QTreeWidget;

namespace platform {
class PressReadNotice;
}

class CMemberHistoryQuery : public QDialog {
    Q_OBJECT
public:
    struct Column {
        QString title;
        int width = 0;
    };

    QTreeWidget* List() const { return m_list; }
    QDateTimeEdit* StartPicker() const { return m_start; }
    QDateTimeEdit* EndPicker() const { return m_end; }

    // The member's number and name, read through `db`; both empty when no
    // member has that id.
    static void GetMemberInfo(CADODatabase& db, int memberId, QString& number, QString& name);

public slots:
    // "查询": the rows of the period, the list emptied first.
    void OnQuery();
    // "导出": the list into a new workbook under the family member's title.
    void OnExport();
    void OnOK() {}
    void OnCancel();

protected:
    // The cells of a row after the member's number and name; called off the
    // window's thread, so it reads the row alone.
    using RowCells = QStringList (*)(CADORecordset& rs);
    // `statement` selects the rows between two '?' ends of the period in key order.
    CMemberHistoryQuery(QWidget* parent, int id, const QString& caption, std::vector<Column> columns,
                        QString statement, QString exportTitle, RowCells cells);

private:
    QTreeWidget* m_list = nullptr;
    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    QString m_statement;
    QString m_exportTitle;
    RowCells m_cells = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
};
