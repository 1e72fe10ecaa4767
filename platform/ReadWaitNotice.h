#pragma once
// What a list shows while its 查询's read waits for a connection to read
// through (RowResult::Waiting: its program holds as many as it may, each
// one reading): "等待…" over the list, and 取消, which ends that wait
// (RowResult::Cancel). It lies over the list's area whatever the list
// shows, so it never becomes one of its rows.

#include <platform/PlatformExport.h>
#include <platform/RowResult.h>

#include <QFrame>

#include <memory>

class QAbstractScrollArea;
class QLabel;
class QPushButton;

namespace platform {

class PLATFORM_UI_EXPORT ReadWaitNotice : public QFrame {
    Q_OBJECT
public:
    // Over `list`'s area, hidden until a result it follows waits.
    explicit ReadWaitNotice(QAbstractScrollArea* list);

    // Shown while `result` waits (none: hidden); 取消 cancels it. Called
    // again whenever the result tells a change.
    void Follow(const std::shared_ptr<RowResult>& result);
    // What it says.
    static QString Text();
    QPushButton* CancelButton() const { return m_cancel; }

public slots:
    // 取消: the wait of the result followed ends, and the notice goes.
    void OnCancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Over the top of the list's area, below its header.
    void Place();

    QAbstractScrollArea* m_list;
    QLabel* m_text;
    QPushButton* m_cancel;
    std::weak_ptr<RowResult> m_result;
};

} // namespace platform
