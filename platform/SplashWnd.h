#pragma once
// The splash window that covers the screen for a moment while the main frame
// comes up, shared by the front desk and the back office (each sets its own
// bitmap). At most one exists; it goes after 1.5 seconds or at the first key
// press or mouse press anywhere in the program, which it swallows.

#include <platform/PlatformExport.h>

#include <QImage>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class PLATFORM_UI_EXPORT CSplashWnd : public QWidget {
    Q_OBJECT
public:
    ~CSplashWnd() override;

    // Whether ShowSplashScreen shows anything (off until enabled).
    static void EnableSplashScreen(bool enable);
    // The show-splash flag of a command line: on unless the program was
    // started for embedding or automation (/Embedding, -Automation, ...).
    static bool SplashFlagOf(const QStringList& arguments);
    // Shows the splash over `parent` when splash screens are enabled and
    // none is shown yet.
    static void ShowSplashScreen(QWidget* parent);
    // Called for every event before normal dispatch (the splash also filters
    // the application's events itself while it is shown). Returns true when
    // the event was a key or mouse press that only removed the splash.
    static bool PreTranslateAppMessage(QObject* receiver, QEvent* event);

    // The splash shown now, or null.
    static CSplashWnd* Current() { return c_pSplashWnd; }
    static bool IsEnabled() { return c_bShowSplashWnd; }

    // The bitmap shown (480 x 352 unless a program sets its own).
    static QImage SplashBitmap();
    // Replaces the bitmap of the splashes shown from now on.
    static void SetSplashBitmap(const QImage& bitmap);
    // The suite's splash picture with `subtitle` under the title.
    static QImage DrawSplashBitmap(const QString& subtitle);
    // The timer that removes the splash (1500 ms).
    const QTimer& Timer() const { return m_timer; }

public slots:
    // Timer 1: removes the splash.
    void OnTimer();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CSplashWnd(QWidget* parent);
    void HideSplashScreen();

    static CSplashWnd* c_pSplashWnd;
    static bool c_bShowSplashWnd;
    static QImage c_bitmap;

    QImage m_bitmap;
    QTimer m_timer;
};
