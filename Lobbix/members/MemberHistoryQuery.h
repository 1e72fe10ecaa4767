#pragma once
// The query dialogs over the count-card and month-card history tables: the
// rows written in a period (both ends included, proposed as the current
// business day), each with the member's number and name, in the order they
// were written, and their export to Excel (every cell as text). A member
// of the family names its table's statement, its columns and how a row is
// shown.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class CADORecordset;
class QDateTimeEdit;
class QTreeWidget;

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

    // The member's number and name; both empty when no member has that id.
    static void GetMemberInfo(int memberId, QString& number, QString& name);

public slots:
    // "查询": the rows of the period, the list emptied first.
    void OnQuery();
    // "导出": the list into a new workbook under the family member's title.
    void OnExport();
    void OnOK() {}
    void OnCancel();

protected:
    // `statement` selects the rows between two '?' ends of the period in key order.
    CMemberHistoryQuery(QWidget* parent, int id, const QString& caption, std::vector<Column> columns,
                        QString statement, QString exportTitle);
    // The cells after the member's number and name.
    virtual QStringList Cells(CADORecordset& rs) const = 0;

private:
    QTreeWidget* m_list = nullptr;
    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    QString m_statement;
    QString m_exportTitle;
};
