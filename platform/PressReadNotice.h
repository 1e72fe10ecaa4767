#pragma once
// The line a dialog shows about a read one of its buttons made after it
// opened (查询, 刷新, 统计: varnik::ReadOnPress): "读取中…" while that read is
// under way, off the window's thread, with the button and the controls
// that act on what it shows (导出, 打印, the list itself) off; once the read
// is shown the line goes and they are on again, and what the user typed or
// chose in the dialog meanwhile stays (InputDuringRead). A read that failed
// is said in the line, in the system's words, with which button reads it
// again; no box. A newer read replaces one not shown yet, and a dialog
// closed while it reads lets the read go.

#include <platform/OpeningLoadNotice.h>
#include <platform/PlatformExport.h>
#include <platform/RowResult.h>

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform {

class InputDuringRead;

class PLATFORM_UI_EXPORT PressReadNotice : public OpeningLoadNotice {
    Q_OBJECT
public:
    // Under `dialog`, hidden: `press` the button whose read it shows (its
    // caption says what reads again after a failure), `others` the
    // controls that act on what the read shows; all are off while a read
    // is under way.
    PressReadNotice(QWidget* dialog, QAbstractButton* press, std::vector<QWidget*> others = {});
    ~PressReadNotice() override;

    // A read starts: the line says "读取中…", the controls that were on are
    // off, and what the user types or chooses in the dialog from now on is
    // kept. Again while a read is under way: the same read goes on.
    void ReadStarted();
    // The read has ended: the controls it switched off are on again, `show`
    // shows what was read, then what the user changed meanwhile is given
    // back and the line goes.
    void ReadShown(const std::function<void()>& show);
    // The read failed: the controls it switched off are on again and the
    // line says `failure` and "请稍后按“…”重新读取。".
    void ReadFailed(const QString& failure);
    // True from ReadStarted until the read is shown or told failed.
    bool Reading() const { return m_reading; }

    // Fills `list` from `read` as FillListWhenRead does (in batches), as a
    // read of this press: ReadStarted, the list off meanwhile; once the
    // last row is in, ReadShown with `filled` (none: nothing); a failure
    // shows ShowListReadFailure, then ReadFailed, then `failed` (none:
    // nothing).
    void FillList(QTreeWidget* list, std::shared_ptr<RowResult> read,
                  std::function<void(QTreeWidgetItem* item, const TextRow& row)> dress = {},
                  std::function<void()> filled = {}, std::function<void(const QString& failure)> failed = {});

    // What the line says after a failure of the read `press` makes: the
    // failure, then "请稍后按“<press's caption>”重新读取。".
    static QString FailedText(const QString& failure, const QString& caption);

private:
    // Switches `control` off for the read under way, when it was on.
    void SwitchOff(QWidget* control);
    // The read has ended: what it switched off is on again.
    void Ended();

    QPointer<QWidget> m_dialog;
    QPointer<QAbstractButton> m_press;
    std::vector<QPointer<QWidget>> m_controls;
    std::vector<QPointer<QWidget>> m_switchedOff;
    std::shared_ptr<InputDuringRead> m_input;
    bool m_reading = false;
};

} // namespace platform
