#pragma once
// A launcher-like bar to test against: a 200 x 400 bar in a shown host,
// pictures drawn here (plain squares of known colours), and helpers that
// send the mouse to the bar and record what it tells its owner.

#include <bar/GfxOutBarCtrl.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace bartest {

constexpr int kBarWidth = 200;
constexpr int kBarHeight = 400;
// The launcher's flag word: large icons, slide and selection frame, no drag.
constexpr quint32 kLauncherFlags = 0x037C;

// The colour of picture i of a test strip.
inline QColor PictureColour(int i)
{
    static const QColor colours[] = {QColor(200, 30, 30), QColor(30, 160, 30), QColor(30, 30, 200),
                                     QColor(200, 160, 30)};
    return colours[i % 4];
}

// A strip of `count` square pictures of side `side`.
inline QPixmap PictureStrip(int side, int count)
{
    QPixmap strip(side * count, side);
    QPainter painter(&strip);
    for (int i = 0; i < count; ++i)
        painter.fillRect(QRect(i * side, 0, side, side), PictureColour(i));
    return strip;
}

// One notification as the owner saw it.
struct Notice {
    int code;
    int param;        // index of BarNotify; -1 for a record
    BarNotifyInfo info;
};

class BarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(kBarWidth, kBarHeight);
        m_large.Create(32, 32);
        m_large.Add(PictureStrip(32, 4));
        m_small.Create(16, 16);
        m_small.Add(PictureStrip(16, 4));
        m_bar = new CGfxOutBarCtrl;
        ASSERT_TRUE(m_bar->Create(QRect(0, 0, kBarWidth, kBarHeight), m_host.get(), 0, kLauncherFlags));
        m_bar->SetImageList(&m_large, BAR_IMAGES_LARGE);
        m_bar->SetImageList(&m_small, BAR_IMAGES_SMALL);
        QObject::connect(m_bar, &CGfxOutBarCtrl::BarNotify, m_bar,
                         [this](int code, int param) { m_notices.push_back({code, param, {}}); });
        QObject::connect(m_bar, &CGfxOutBarCtrl::BarNotifyRecord, m_bar,
                         [this](int code, const BarNotifyInfo& info, long* result) {
                             m_notices.push_back({code, -1, info});
                             *result = m_reply;
                         });
        m_host->show();
    }

    // Folders "F0".."F<n-1>", the first with `items` items without captions
    // (picture i % 4), folder 0 open.
    void Fill(int folders, int items)
    {
        for (int f = 0; f < folders; ++f)
            m_bar->AddFolder(QStringLiteral("F%1").arg(f), quint32(f));
        for (int i = 0; i < items; ++i)
            m_bar->InsertItem(0, -1, QString(), i % 4, quint32(100 + i));
        m_bar->m_nSelFolder = 0;
    }

    // Paints the bar as the screen would and returns the picture (the paint
    // also places the scroll arrows).
    QImage Paint() { return m_bar->grab().toImage(); }

    void Send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), QPointF(m_bar->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(m_bar, &event);
    }
    void Press(QPoint at) { Send(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void Move(QPoint at, bool held = true) { Send(QEvent::MouseMove, at, held ? Qt::LeftButton : Qt::NoButton); }
    void Release(QPoint at) { Send(QEvent::MouseButtonRelease, at, Qt::NoButton); }
    void Click(QPoint at)
    {
        Press(at);
        Release(at);
    }

    QPoint ItemCentre(int i) const { return m_bar->GetIconRect(m_bar->m_nSelFolder, i).center(); }
    QPoint FolderCentre(int f) const
    {
        QRect r;
        m_bar->GetFolderRect(f, r);
        return r.center();
    }
    // Item data words of the open folder, in order.
    std::vector<quint32> ItemOrder() const
    {
        std::vector<quint32> order;
        for (int i = 0; i < m_bar->GetItemCount(); ++i)
            order.push_back(m_bar->GetItemData(i));
        return order;
    }

    std::unique_ptr<QWidget> m_host;
    CImageList m_large;
    CImageList m_small;
    CGfxOutBarCtrl* m_bar = nullptr;
    std::vector<Notice> m_notices;
    long m_reply = 0;
};

} // namespace bartest
