#pragma once
// The base-data page as most of the folder 基础数据 shows it: one table of
// the main database in a report list, one form of edits below a row of
// 查询 / 添加 / 修改 / 删除 / 保存 / 取消, browse and edit mode. A page
// names its table, key, form fields, list columns, log texts and the
// tables a delete takes along; this class runs the handlers the same way
// for all of them:
// - a typed number that the shared parser refuses stops 保存 before
//   anything is written;
// - a delete and the deletes that depend on it run in one transaction;
// - the list is read again after 保存, so the row saved shows without 查询;
// - the systems and the list are read off the window's thread, each shown
//   once read (the list of the system shown once the systems are); a read
//   that fails says so in its control, and no row is saved under a system
//   that was not read.

#include <platform/AmountParser.h>

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class CADODatabase;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace basedata {

enum class FieldKind { Text, Amount, Integer };

// One edit of the form and the column it fills.
struct PageField {
    int id = 0;
    QString label;
    QString column;
    FieldKind kind = FieldKind::Text;
    int gbkBytes = 50;                  // texts: the column's size
    money::AmountField amount{};        // amounts: what the parser accepts
    QString requiredPrompt;             // texts: the prompt when left empty
};

// A text edit of `gbkBytes` bytes; `requiredPrompt` refuses it empty.
inline PageField TextField(int id, const QString& label, const QString& column, int gbkBytes,
                           const QString& requiredPrompt = QString())
{
    PageField field;
    field.id = id;
    field.label = label;
    field.column = column;
    field.gbkBytes = gbkBytes;
    field.requiredPrompt = requiredPrompt;
    return field;
}
// An amount read through the shared parser for `amount`.
inline PageField AmountEditField(int id, const QString& label, const QString& column, const money::AmountField& amount)
{
    PageField field;
    field.id = id;
    field.label = label;
    field.column = column;
    field.kind = FieldKind::Amount;
    field.amount = amount;
    return field;
}
// A whole number, not negative.
inline PageField IntegerField(int id, const QString& label, const QString& column)
{
    PageField field;
    field.id = id;
    field.label = label;
    field.column = column;
    field.kind = FieldKind::Integer;
    return field;
}

// One column of the list; an empty `column` shows the row's position.
struct PageListColumn {
    QString title;
    int width = 80;
    QString column;
    FieldKind kind = FieldKind::Text;
};

struct PageSetup {
    int idd = 0;
    QString title;
    QString table;
    QString key;
    int listId = 0;
    std::vector<PageListColumn> listColumns;
    std::vector<PageField> fields;
    // The list's select; with a 系统 combo it has one `?` for its system.
    QString listQuery;
    // The 系统 combo 1008: the business system of a new row.
    bool systemCombo = false;
    // A saved change also moves the row to the system the combo shows.
    bool systemOnUpdate = false;
    // Columns a new row also gets.
    std::vector<std::pair<QString, QVariant>> insertValues;
    QString deleteLog;
    QString updateLog;
    // Statements run after the row's own delete in the same transaction,
    // each with one `?` for the row's key.
    std::vector<QString> dependentDeletes;
    // Rewrite the 序号 column after a delete so it stays gapless.
    bool renumberAfterDelete = false;
    // The text that refuses deleting row `key`; empty allows it.
    std::function<QString(CADODatabase& db, int key)> deleteRefusal;
};

// The edit's text as an integer in [minimum, maximum]; false after a
// prompt, with the caret back in the edit.
bool ReadIntegerEdit(QLineEdit* edit, int minimum, int maximum, int& value);
// Fills a 系统 combo from tbl_dic_xtlb (item data nxtlbIndex) once read
// through a read connection, off the window's thread, and selects the
// first entry; then `filled` runs. A read that fails says so in the combo
// (nothing selected), then `failed` runs with why (none: nothing).
void FillSystemCombo(QComboBox* combo, std::function<void()> filled = {},
                     std::function<void(const QString& failure)> failed = {});
// True when `combo` shows a choice; else false after `prompt` over `page`
// (its entries not read yet, or their read failed).
bool HasChoice(QWidget* page, const QComboBox* combo, const QString& prompt);
// The combo's item data, or -1 when nothing is selected.
int SelectedData(const QComboBox* combo);
// A float as the edit boxes show it ("%g" with six digits).
QString FloatText(double value);

class CBaseDataPage : public QWidget {
    Q_OBJECT
public:
    CBaseDataPage(const PageSetup& setup, QWidget* parent);

    QTreeWidget* List() const { return m_list; }
    QComboBox* SystemCombo() const { return m_comboSystem; }
    QPushButton* Button(int id) const;
    QLineEdit* Edit(int id) const;
    // The key of the row being edited; 0 while adding.
    int m_nId = 0;

public slots:
    void OnQuery();
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnSave();
    void OnCancelEdit();

protected:
    void RefreshList();
    void EnableEdit(bool edit);
    void ClearEdit();

private:
    // Reads every edit into `values`; false after a refused number.
    bool ReadForm(std::map<QString, QVariant>& values) const;

    PageSetup m_setup;
    QTreeWidget* m_list = nullptr;
    QComboBox* m_comboSystem = nullptr;
    std::map<int, QLineEdit*> m_edits;
};

} // namespace basedata
