#pragma once
// The in-house guests whose birthday is today (dialog 301 "住店客人生日报表"):
// the guest of each occupied room whose 18-character identity number holds
// today's month and day, with an export of the list to an Excel sheet.
// Opened modally by the room-report dialog's "生日客人报表". Today (the
// desk's clock) and the guests are read off the window's thread as it
// opens; 导出 is enabled once the list is read.

#include <QDate>
#include <QDialog>
#include <QString>

#include <vector>

class CADODatabase;
class QPushButton;
class QTreeWidget;

// One guest of the report.
struct BirthdayGuest {
    QString room;     // strbhname
    QString name;     // strname
    QString arrival;  // dtkssj, "%Y-%m-%d"
    QString idNumber; // strzjhm
};

class CDlgZdkrSrbb : public QDialog {
    Q_OBJECT
public:
    explicit CDlgZdkrSrbb(QWidget* parent = nullptr);

    // The guests of the occupied rooms of `venueKind` whose birthday is
    // `today`, judged from the first open usage row of each room.
    static std::vector<BirthdayGuest> FindBirthdays(CADODatabase& main, int venueKind, const QDate& today);

    int RowCount() const;
    QString RowText(int row, int column) const;

public slots:
    void OnInitDialog();
    // Lists today's guests once read.
    void FillList();
    // "导出": the list into a new Excel worksheet.
    void OnExport();
    // Enter does nothing.
    void OnOK();
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTreeWidget* m_list = nullptr;
    QPushButton* m_btnExport = nullptr;
    bool m_initialised = false;
};
