/*
 * Shows a borderless picture on top of other windows while the program starts, and takes it away
 * after 1.5 seconds or at the first key or mouse press in the application. ShowSplashScreen makes
 * the window only once EnableSplashScreen has allowed it and while c_pSplashWnd holds none. The
 * window filters the whole application's events itself, and both the timer and the filter end in
 * HideSplashScreen. The picture is shared in c_bitmap and drawn at first need, so SetSplashBitmap
 * must come before the window is made to have an effect on it.
 */
#include "SplashWnd.h"

#include "Fonts.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>

CSplashWnd* CSplashWnd::c_pSplashWnd = nullptr;
bool CSplashWnd::c_bShowSplashWnd = false;
QImage CSplashWnd::c_bitmap;

CSplashWnd::CSplashWnd(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_bitmap(SplashBitmap())
{
    // Closing also deletes the object, so a splash must be made with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    setFixedSize(m_bitmap.size());

    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->geometry();
        // Centres on the whole screen: at 1920x1080 the 480x352 picture goes to (959-239, 539-175)
        // = (720, 364).
        move(area.center() - rect().center());
    }

    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1500);
    connect(&m_timer, &QTimer::timeout, this, &CSplashWnd::OnTimer);
    m_timer.start();
    qApp->installEventFilter(this);
}

CSplashWnd::~CSplashWnd()
{
    // Covers a window destroyed without HideSplashScreen, as with its parent; the comparison
    // spares a newer splash's pointer.
    if (c_pSplashWnd == this)
        c_pSplashWnd = nullptr;
}

void CSplashWnd::EnableSplashScreen(bool enable)
{
    c_bShowSplashWnd = enable;
}

bool CSplashWnd::SplashFlagOf(const QStringList& arguments)
{
    // The framework's parser turns the splash off only for embedding and
    // automation starts.
    for (const QString& argument : arguments) {
        // Drops one lead character only, so "/embedding" matches in any case but "--Embedding"
        // does not.
        const QString flag = argument.mid(1);
        if ((argument.startsWith(QLatin1Char('/')) || argument.startsWith(QLatin1Char('-')))
            && (flag.compare(QLatin1String("Embedding"), Qt::CaseInsensitive) == 0
                || flag.compare(QLatin1String("Automation"), Qt::CaseInsensitive) == 0))
            return false;
    }
    return true;
}

void CSplashWnd::ShowSplashScreen(QWidget* parent)
{
    if (!c_bShowSplashWnd || c_pSplashWnd)
        return;
    c_pSplashWnd = new CSplashWnd(parent);
    c_pSplashWnd->show();
    c_pSplashWnd->raise();
}

bool CSplashWnd::PreTranslateAppMessage(QObject* receiver, QEvent* event)
{
    if (!c_pSplashWnd || !event)
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claimed so that no shortcut fires; the key press that follows
        // removes the splash.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
        c_pSplashWnd->HideSplashScreen();
        // The press that ends the splash is used up: the window under it never receives it.
        return true;
    default:
        return false;
    }
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (c_pSplashWnd == this && PreTranslateAppMessage(watched, event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void CSplashWnd::OnTimer()
{
    HideSplashScreen();
}

void CSplashWnd::HideSplashScreen()
{
    // The window goes now; the object follows once the event that ended it
    // has been dispatched.
    if (c_pSplashWnd == this)
        c_pSplashWnd = nullptr;
    m_timer.stop();
    qApp->removeEventFilter(this);
    // A visible owner is repainted at once, without waiting for its next paint event.
    QWidget* owner = parentWidget();
    close();
    if (owner && owner->isVisible())
        owner->repaint();
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_bitmap);
}

QImage CSplashWnd::SplashBitmap()
{
    // A null image given to SetSplashBitmap therefore brings the drawn picture back.
    if (c_bitmap.isNull())
        c_bitmap = DrawSplashBitmap(QStringLiteral("5.00 版"));
    return c_bitmap;
}

void CSplashWnd::SetSplashBitmap(const QImage& bitmap)
{
    c_bitmap = bitmap;
}

QImage CSplashWnd::DrawSplashBitmap(const QString& subtitle)
{
    platform::InstallFontSubstitutions();
    QImage image(480, 352, QImage::Format_RGB888);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // A new QImage's pixels are uninitialised; this fill covers them all and must come first.
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0.0, QColor(18, 44, 96));
    sky.setColorAt(0.65, QColor(44, 92, 168));
    sky.setColorAt(1.0, QColor(214, 170, 90));
    p.fillRect(image.rect(), sky);

    // Fully transparent from radius 120 on, so filling the whole picture changes only the circle.
    QRadialGradient glow(QPointF(380, 70), 120);
    glow.setColorAt(0, QColor(255, 240, 200, 120));
    glow.setColorAt(1, QColor(255, 240, 200, 0));
    p.fillRect(image.rect(), glow);

    // A row of buildings with lit windows along the bottom.
    p.setPen(Qt::NoPen);
    const int heights[] = {90, 130, 70, 160, 110, 80, 140, 100};
    // Eight steps of 60 fill the width of 480 exactly, each building leaving a gap of 4.
    int x = 0;
    for (int i = 0; i < 8; ++i) {
        const int w = 60;
        const int h = heights[i];
        p.setBrush(QColor(20, 30, 56));
        p.drawRect(x, image.height() - h, w - 4, h);
        p.setBrush(QColor(255, 214, 110));
        // Each floor has three windows, one of them dark: on the first building's top floor (wy
        // 272), wx 8 and 36 are lit, while 22 gives 294, divisible by 3.
        for (int wy = image.height() - h + 10; wy < image.height() - 10; wy += 16)
            for (int wx = x + 8; wx < x + w - 12; wx += 14)
                if ((wx + wy + i) % 3 != 0)
                    p.drawRect(wx, wy, 6, 8);
        x += w;
    }

    QFont title(QStringLiteral("黑体"));
    title.setPixelSize(54);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRect(0, 60, image.width(), 70), Qt::AlignCenter, QStringLiteral("Vq5系统"));

    QFont subtitleFont(QStringLiteral("宋体"));
    subtitleFont.setPixelSize(18);
    p.setFont(subtitleFont);
    p.setPen(QColor(220, 230, 250));
    p.drawText(QRect(0, 130, image.width(), 30), Qt::AlignCenter, subtitle);
    return image;
}
