#pragma once
// "超过24小时客人": every hand tag of the earlier model still held that was
// registered on its bill at least one day ago, with the time elapsed and an
// estimated place for the guest; "打印" prints the list on the receipt
// printer. Reads only: the list off the window's thread as it opens, shown
// once read.
//
// Opened by the main frame's command 32779, which no menu item, key or
// board action sends.

#include <QDateTime>
#include <QDialog>
#include <QStringList>

#include <vector>

class CADODatabase;
class QTreeWidget;

namespace oldtags {

// "d HH:MM:SS": the whole days, a blank and the rest of the span.
QString ElapsedText(const QDateTime& from, const QDateTime& to);

// The rows (手牌, 登记时间, 消费时间, 估计位置) of the tags held since
// `now` minus one day or earlier, the oldest first.
std::vector<QStringList> OverdueGuests(CADODatabase& main, const QDateTime& now);

} // namespace oldtags

class CDlgChaoshikeren : public QDialog {
    Q_OBJECT
public:
    explicit CDlgChaoshikeren(QWidget* parent = nullptr);

public slots:
    // Lists the tags as of the workstation's time now.
    void FillList();
    // "打印": the list as of now, on the receipt printer.
    void OnPrint();
    // Enter does nothing.
    void OnOK();

private:
    QTreeWidget* m_list = nullptr;
};
