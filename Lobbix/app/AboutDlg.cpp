/*
 * Builds a small dialog from a painted 32 x 32 picture and one line of text. The picture comes
 * from a static function, so it can be had without creating the dialog; the login dialog takes its
 * window icon from there.
 */
#include "AboutDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("100"));
    setWindowTitle(QStringLiteral("关于Vq5系统"));

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("1000"));
    m_icon->setPixmap(ProgramIcon());
    m_icon->setFixedSize(32, 32);

    m_text = new QLabel(QStringLiteral("Vq5系统5.00 版"), this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 24, 16);
    layout->setSpacing(16);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1, Qt::AlignVCenter);
    setMinimumWidth(260);
}

QPixmap CAboutDlg::ProgramIcon()
{
    // QPixmap needs a running QGuiApplication, so this must not be called from a static
    // initialiser.
    QPixmap icon(32, 32);
    // A new pixmap has undefined content; without the fill the area around the house would show
    // garbage.
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    // A small hotel front: a roof over a block of lit windows.
    QLinearGradient wall(0, 8, 0, 32);
    wall.setColorAt(0, QColor(90, 140, 220));
    wall.setColorAt(1, QColor(40, 80, 170));
    p.setPen(Qt::NoPen);
    p.setBrush(wall);
    p.drawRect(QRectF(5, 11, 22, 20));
    p.setBrush(QColor(200, 60, 50));
    const QPointF roof[] = {{2, 12}, {16, 2}, {30, 12}};
    p.drawPolygon(roof, 3);
    p.setBrush(QColor(255, 230, 120));
    // Columns start at x 8, 14 and 20, rows at y 14 and 20. The last window ends at 24 both ways,
    // inside the wall (x 5 to 27) and above the door at y 26.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRect(QRectF(8 + col * 6, 14 + row * 6, 4, 4));
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(QRectF(14, 26, 4, 5));
    return icon;
}
