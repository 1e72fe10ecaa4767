#pragma once
// The line a dialog shows about what it loads as it opens (a bill, a
// record, a number it takes: varnik::LoadOnOpening): "读取中…" while that
// is under way, off the window's thread; in its place, once it failed, why
// and what to do; nothing once what was loaded is shown. The dialog is
// there at once meanwhile, its buttons off until what they act on is shown.

#include <platform/PlatformExport.h>

#include <QLabel>
#include <QString>

namespace platform {

class PLATFORM_UI_EXPORT OpeningLoadNotice : public QLabel {
    Q_OBJECT
public:
    // Under `parent`, hidden; its object name is ObjectName().
    explicit OpeningLoadNotice(QWidget* parent);

    static QString ObjectName();
    // "读取中…".
    static QString LoadingText();

    // Says the load is under way.
    void Loading();
    // Says `text` (why the load failed and what to do), as plain text, and
    // as its tip.
    void Failed(const QString& text);
    // The load is shown: the line goes.
    void Loaded();
    // True while it says the load is under way.
    bool ShowsLoading() const;
};

} // namespace platform
