// The message panel's chat: two datagrams per message over UDP, here on
// 127.0.0.1 only, on ports the system hands out to the test.

#include "PanelFixture.h"

#include <panels/FormStat.h>

#include <platform/Gbk.h>
#include <platform/MessageBox.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QMenu>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>
#include <QUdpSocket>

namespace {

using paneltest::LoopbackSetup;
using paneltest::WaitFor;

QByteArray Padded(const QString& text)
{
    QByteArray bytes = platform::ToGbk(text);
    bytes.append(QByteArray(512 - bytes.size(), '\0'));
    return bytes;
}

class MessagePanelChatTest : public paneltest::PanelInstallation {};

TEST_F(MessagePanelChatTest, TwoPanelsExchangeAMessageOverLoopback)
{
    CFormStat receiver(nullptr, LoopbackSetup());
    ASSERT_TRUE(receiver.m_sock.m_bCreated);
    const quint16 port = receiver.m_sock.LocalPort();
    ASSERT_NE(port, 0);
    CFormStat sender(nullptr, LoopbackSetup(port));
    sender.show();

    sender.SendEdit()->setText(QStringLiteral("今晚8点开会"));
    QTest::keyClick(sender.SendEdit(), Qt::Key_Return);
    EXPECT_TRUE(sender.SendEdit()->text().isEmpty());
    EXPECT_TRUE(sender.m_strSend.isEmpty());

    ASSERT_TRUE(WaitFor([&] { return receiver.MessageRows().size() >= 3; }));
    EXPECT_EQ(receiver.MessageRows(), QStringList({QStringLiteral("接收信息记录"),
                                                   QStringLiteral("05-01 14:00:05 前台甲"),
                                                   QStringLiteral("今晚8点开会")}));
    // Both datagrams are announced with one pending text.
    EXPECT_EQ(receiver.Announcer().PendingText(), QStringLiteral("Message"));
    EXPECT_EQ(sender.MessageRows(), QStringList({QStringLiteral("接收信息记录")}));
}

TEST_F(MessagePanelChatTest, DatagramsAreTwoGbkBuffersOf512BytesAndEmptyEntrySendsNothing)
{
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    CFormStat panel(nullptr, LoopbackSetup(peer.localPort()));

    panel.OnSendEnter(); // empty entry line
    panel.m_strSend = QStringLiteral("Room 8201 需要毛巾");
    panel.UpdateData(false);
    panel.OnSendEnter();

    std::vector<QByteArray> datagrams;
    ASSERT_TRUE(WaitFor([&] {
        while (peer.hasPendingDatagrams())
            datagrams.push_back(peer.receiveDatagram().data());
        return datagrams.size() >= 2;
    }));
    ASSERT_EQ(datagrams.size(), 2u);
    EXPECT_EQ(datagrams[0].toHex(), Padded(QStringLiteral("05-01 14:00:05 前台甲")).toHex());
    EXPECT_EQ(datagrams[1].toHex(), Padded(QStringLiteral("Room 8201 需要毛巾")).toHex());
}

class MessagePanelListTest : public paneltest::PanelFolder {};

TEST_F(MessagePanelListTest, StartsWithTheHeadingRowAndADisabledStatisticsEdit)
{
    CFormStat panel(nullptr, LoopbackSetup());
    EXPECT_EQ(panel.MessageRows(), QStringList({QStringLiteral("接收信息记录")}));
    EXPECT_FALSE(panel.StatEdit()->isEnabled());
    panel.SetStatText(QStringLiteral("空房: 3"));
    EXPECT_EQ(panel.m_strStat, QStringLiteral("空房: 3"));
    EXPECT_EQ(panel.StatEdit()->toPlainText(), QStringLiteral("空房: 3"));
    // No logo file in the folder: nothing is shown.
    EXPECT_EQ(panel.Logo()->pixmap().isNull(), true);
    EXPECT_EQ(panel.Logo()->movie(), nullptr);
}

TEST_F(MessagePanelListTest, EveryDatagramIsARowUpToItsFirstZeroOrTheBufferEnd)
{
    CFormStat panel(nullptr, LoopbackSetup());
    QUdpSocket peer;
    const QHostAddress loopback(QHostAddress::LocalHost);
    peer.writeDatagram(QByteArray("abc\0def", 7), loopback, panel.m_sock.LocalPort());
    peer.writeDatagram(QByteArray(1500, 'x'), loopback, panel.m_sock.LocalPort());
    ASSERT_TRUE(WaitFor([&] { return panel.MessageRows().size() >= 3; }));
    EXPECT_EQ(panel.MessageRows().at(1), QStringLiteral("abc"));
    EXPECT_EQ(panel.MessageRows().at(2), QString(1024, QLatin1Char('x')));
}

TEST_F(MessagePanelListTest, ContextMenuDeletesTheSelectedRowOrAll)
{
    CFormStat panel(nullptr, LoopbackSetup());
    panel.MessageList()->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("一")}));
    panel.MessageList()->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("二")}));

    std::unique_ptr<QMenu> menu(panel.MakeContextMenu(nullptr));
    EXPECT_EQ(menu->title(), QStringLiteral("信息"));
    auto* current = menu->findChild<QAction*>(QStringLiteral("32804"));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(), QStringLiteral("删除当前"));
    EXPECT_FALSE(current->isEnabled());

    panel.MessageList()->topLevelItem(1)->setSelected(true);
    menu.reset(panel.MakeContextMenu(nullptr));
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("32804"))->isEnabled());
    menu->findChild<QAction*>(QStringLiteral("32804"))->trigger();
    EXPECT_EQ(panel.MessageRows(), QStringList({QStringLiteral("接收信息记录"), QStringLiteral("二")}));

    menu->findChild<QAction*>(QStringLiteral("32805"))->trigger();
    EXPECT_TRUE(panel.MessageRows().isEmpty());
}

TEST_F(MessagePanelListTest, DoubleClickShowsTheRowText)
{
    platform::MessageBoxScript boxes;
    CFormStat panel(nullptr, LoopbackSetup());
    panel.OnDblclkListMsg(panel.MessageList()->topLevelItem(0));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("接收信息记录"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("信息查看"));
}

TEST_F(MessagePanelListTest, LogoIsThePictureInTheProgramFolder)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(FilePath(QStringLiteral("vqlogo.png"))));
    CFormStat panel(nullptr, LoopbackSetup());
    EXPECT_EQ(panel.Logo()->pixmap().size(), QSize(40, 30));
}

} // namespace
