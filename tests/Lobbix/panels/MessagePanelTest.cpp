// The message panel's chat: two datagrams per message over UDP, here on
// 127.0.0.1 only, on ports the system hands out to the test; what a received
// datagram may show, the bound on the list, and the addresses of the
// settings.

#include "PanelFixture.h"

#include <panels/FormStat.h>

#include <platform/Gbk.h>
#include <platform/MessageBox.h>

#include <QAction>
#include <QMessageBox>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QMenu>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>
#include <QUdpSocket>

#include <cstdio>

namespace {

using paneltest::LoopbackSetup;
using paneltest::OnePixelAnimation;
using paneltest::WaitFor;

// Builds the expected datagram without MakeBroadcastDatagram, so the tests don't compare that
// function with itself. The text may take at most 512 GBK bytes, as nothing is cut here.
QByteArray Padded(const QString& text)
{
    QByteArray bytes = platform::ToGbk(text);
    bytes.append(QByteArray(512 - bytes.size(), '\0'));
    return bytes;
}

class MessagePanelChatTest : public paneltest::PanelInstallation {};

TEST_F(MessagePanelChatTest, TwoPanelsExchangeAMessageOverLoopback)
{
    // The receiver has to come first: its port is known only once its socket is bound, and the
    // sender needs that number as its target.
    CFormStat receiver(nullptr, LoopbackSetup());
    ASSERT_TRUE(receiver.m_sock.m_bCreated);
    const quint16 port = receiver.m_sock.LocalPort();
    ASSERT_NE(port, 0);
    CFormStat sender(nullptr, LoopbackSetup(port));
    sender.show();

    sender.SendEdit()->setText(QStringLiteral("今晚8点开会"));
    // Return in the entry line takes the same way as a user's message. Afterwards both the line
    // and the member behind it must be empty.
    QTest::keyClick(sender.SendEdit(), Qt::Key_Return);
    EXPECT_TRUE(sender.SendEdit()->text().isEmpty());
    EXPECT_TRUE(sender.m_strSend.isEmpty());

    // Datagrams arrive asynchronously, so the test waits for the heading and the two rows of the
    // message: the line with time and sender, then the text.
    ASSERT_TRUE(WaitFor([&] { return receiver.MessageRows().size() >= 3; }));
    EXPECT_EQ(receiver.MessageRows(), QStringList({QStringLiteral("接收信息记录"),
                                                   QStringLiteral("05-01 14:00:05 前台甲"),
                                                   QStringLiteral("今晚8点开会")}));
    // Both datagrams are announced with one pending text.
    EXPECT_EQ(receiver.Announcer().PendingText(), QStringLiteral("Message"));
    // The sender's target is the receiver's port, and a panel does not list what it sends itself,
    // so only the heading is here.
    EXPECT_EQ(sender.MessageRows(), QStringList({QStringLiteral("接收信息记录")}));
}

TEST_F(MessagePanelChatTest, DatagramsAreTwoGbkBuffersOf512BytesAndEmptyEntrySendsNothing)
{
    // A bare socket takes the place of the second panel, so the raw bytes can be compared before
    // any decoding or cutting at a zero.
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    CFormStat panel(nullptr, LoopbackSetup(peer.localPort()));

    // This comes before the real message on purpose: anything sent for the empty line would arrive
    // first and upset both the count and the comparison below.
    panel.OnSendEnter(); // empty entry line
    panel.m_strSend = QStringLiteral("Room 8201 需要毛巾");
    // As in MFC, false carries the members out to the controls, so the entry line and m_strSend
    // agree when OnSendEnter runs.
    panel.UpdateData(false);
    panel.OnSendEnter();

    std::vector<QByteArray> datagrams;
    ASSERT_TRUE(WaitFor([&] {
        // Each poll drains the socket into the same vector, so the two datagrams may arrive in
        // different polls.
        while (peer.hasPendingDatagrams())
            datagrams.push_back(peer.receiveDatagram().data());
        return datagrams.size() >= 2;
    }));
    // The wait ends at two or more; this exact count also catches extra datagrams that came along
    // with them.
    ASSERT_EQ(datagrams.size(), 2u);
    EXPECT_EQ(datagrams[0].toHex(), Padded(QStringLiteral("05-01 14:00:05 前台甲")).toHex());
    EXPECT_EQ(datagrams[1].toHex(), Padded(QStringLiteral("Room 8201 需要毛巾")).toHex());
}

class MessagePanelListTest : public paneltest::PanelFolder {};

TEST_F(MessagePanelListTest, StartsWithTheHeadingRowAndAReadableStatisticsEdit)
{
    CFormStat panel(nullptr, LoopbackSetup());
    EXPECT_EQ(panel.MessageRows(), QStringList({QStringLiteral("接收信息记录")}));
    // Shown, not greyed; never typed in, never reached by Tab.
    EXPECT_TRUE(panel.StatEdit()->isEnabled());
    EXPECT_TRUE(panel.StatEdit()->isReadOnly());
    EXPECT_EQ(panel.StatEdit()->focusPolicy(), Qt::NoFocus);
    panel.SetStatText(QStringLiteral("空房: 3"));
    // SetStatText has to change the member and the edit together, without a separate UpdateData
    // call.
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
    // The length of 7 keeps the zero and the bytes after it in the datagram; the row must stop at
    // "abc".
    peer.writeDatagram(QByteArray("abc\0def", 7), loopback, panel.m_sock.LocalPort());
    // Longer than the receive buffer and without a zero, so the row holds the first 1024 bytes and
    // the remaining 476 are lost.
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

    // The menu is made without a parent, so the test owns it and must delete it.
    std::unique_ptr<QMenu> menu(panel.MakeContextMenu(nullptr));
    EXPECT_EQ(menu->title(), QStringLiteral("信息"));
    // Actions are found by object name, which is the command number as text: 32804 deletes the
    // selected row, 32805 all rows.
    auto* current = menu->findChild<QAction*>(QStringLiteral("32804"));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(), QStringLiteral("删除当前"));
    // No row is selected yet, so there is nothing for the command to delete.
    EXPECT_FALSE(current->isEnabled());

    panel.MessageList()->topLevelItem(1)->setSelected(true);
    // The menu is made anew after the selection, so the check does not rely on an existing menu
    // following a change of selection.
    menu.reset(panel.MakeContextMenu(nullptr));
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("32804"))->isEnabled());
    menu->findChild<QAction*>(QStringLiteral("32804"))->trigger();
    EXPECT_EQ(panel.MessageRows(), QStringList({QStringLiteral("接收信息记录"), QStringLiteral("二")}));

    // Deleting all takes the heading row as well, unlike the trimming of a full list, which keeps
    // it.
    menu->findChild<QAction*>(QStringLiteral("32805"))->trigger();
    EXPECT_TRUE(panel.MessageRows().isEmpty());
}

TEST_F(MessagePanelListTest, DoubleClickShowsTheRowText)
{
    // Must exist before the double click: it records the message box, so the test can read its
    // text and caption and is not held up by it.
    platform::MessageBoxScript boxes;
    CFormStat panel(nullptr, LoopbackSetup());
    // The heading is an ordinary row here and can be viewed like a message.
    panel.OnDblclkListMsg(panel.MessageList()->topLevelItem(0));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("接收信息记录"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("信息查看"));
}

TEST_F(MessagePanelListTest, LogoIsThePictureInTheProgramFolder)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The picture has to be in the folder before the panel is built, because the label is checked
    // straight after construction.
    ASSERT_TRUE(picture.save(FilePath(QStringLiteral("vqlogo.png"))));
    CFormStat panel(nullptr, LoopbackSetup());
    EXPECT_EQ(panel.Logo()->pixmap().size(), QSize(40, 30));
}

// The logo is shown from the bytes read when the file was looked at: an
// animation put in the file's place later (another account's, in a folder
// others may write) never plays, not even when the logo starts over.
TEST_F(MessagePanelListTest, AnAnimatedLogoPlaysFromTheBytesReadOnce)
{
    const QString logo = FilePath(QStringLiteral("vqlogo.gif"));
    QFile first(logo);
    ASSERT_TRUE(first.open(QIODevice::WriteOnly));
    first.write(OnePixelAnimation(qRgb(255, 0, 0)));
    // Closing flushes the red animation to disk before the panel looks for its logo.
    first.close();
    CFormStat panel(nullptr, LoopbackSetup());
    QMovie* movie = panel.Logo()->movie();
    ASSERT_NE(movie, nullptr);

    const QString other = FilePath(QStringLiteral("other.gif"));
    QFile second(other);
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    second.write(OnePixelAnimation(qRgb(0, 0, 255)));
    second.close();
    // The rename puts the blue animation under the logo's own path, so anything that opened the
    // file by name again would now read blue.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(logo).constData()), 0);

    // The movie must first leave frame 0, since a jump to the frame it is already on would do
    // nothing and restart nothing.
    ASSERT_TRUE(movie->jumpToFrame(1));
    ASSERT_TRUE(movie->jumpToFrame(0)); // starting over reads the animation again
    EXPECT_EQ(movie->currentImage().pixel(0, 0), qRgb(255, 0, 0));
}

// ---- What a datagram may show ----

struct DatagramCase {
    const char* name;
    QByteArray bytes;
    const char* shown; // nullptr: not shown
};

class ReceivedDatagramTest : public ::testing::TestWithParam<DatagramCase> {};

TEST_P(ReceivedDatagramTest, IsCheckedBeforeItIsShown)
{
    // An empty optional means the datagram is refused; it is not the same as an empty text.
    const std::optional<QString> text = ReceivedDatagramText(GetParam().bytes);
    if (!GetParam().shown) {
        // Streaming the text shows in a failure message what was wrongly let through.
        EXPECT_FALSE(text.has_value()) << text.value_or(QString()).toStdString();
        return;
    }
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, QString::fromUtf8(GetParam().shown));
}

QByteArray Gbk(const char* utf8)
{
    return platform::ToGbk(QString::fromUtf8(utf8));
}

// 512 GBK characters of two bytes: a kilobyte and more.
QByteArray LongGbk()
{
    // With the extra x this makes 1025 bytes, one more than the 1024-byte receive buffer.
    return platform::ToGbk(QString(512, QChar(0x4E2D))) + "x";
}

// A line break or control character refuses the whole datagram instead of being stripped; tab is
// the exception. The bytes 81 20 are refused because 20 cannot be the second byte of a GBK
// character. A lone lead byte at the very end is only dropped, as a cut at the buffer's end can
// leave one behind.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, ReceivedDatagramTest,
    ::testing::Values(DatagramCase{"plainText", Gbk("今晚8点开会"), "今晚8点开会"},
                      DatagramCase{"textEndsAtTheFirstZero", QByteArray("abc\0def", 7), "abc"},
                      DatagramCase{"markupIsText", Gbk("<b>免费</b>"), "<b>免费</b>"},
                      DatagramCase{"tabIsKept", QByteArray("a\tb"), "a\tb"},
                      DatagramCase{"empty", QByteArray(), nullptr},
                      DatagramCase{"zeroFirst", QByteArray(512, '\0'), nullptr},
                      DatagramCase{"lineBreak", QByteArray("one\r\ntwo"), nullptr},
                      DatagramCase{"controlCharacter", QByteArray("bell\x07"), nullptr},
                      DatagramCase{"notGbk", QByteArray("\x81\x20\xff\xff"), nullptr},
                      DatagramCase{"loneLeadByteAtTheEnd", QByteArray("ok\xd6"), "ok"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReceivedDatagram, LongerThanTheBufferIsCutAtAWholeCharacter)
{
    const std::optional<QString> text = ReceivedDatagramText(LongGbk());
    ASSERT_TRUE(text.has_value());
    // The 1024 bytes kept are exactly 512 characters; only the x is lost.
    EXPECT_EQ(*text, QString(512, QChar(0x4E2D)));
    // A character straddling the buffer's end is left out whole.
    const std::optional<QString> shifted = ReceivedDatagramText("a" + LongGbk());
    ASSERT_TRUE(shifted.has_value());
    // The leading a shifts each pair by one byte: 1 + 511 * 2 is 1023, so the last byte of the
    // buffer is half a character and is dropped.
    EXPECT_EQ(*shifted, QStringLiteral("a") + QString(511, QChar(0x4E2D)));
}

TEST_F(MessagePanelListTest, OnlyDatagramsThatPassTheCheckAreListedAndAnnounced)
{
    CFormStat panel(nullptr, LoopbackSetup());
    QUdpSocket peer;
    const QHostAddress loopback(QHostAddress::LocalHost);
    // The three datagrams to be refused go out ahead of the good one, so they have normally been
    // handled by the time its row appears.
    peer.writeDatagram(QByteArray("\x81\x20\xff\xff"), loopback, panel.m_sock.LocalPort());
    peer.writeDatagram(QByteArray("line\nbreak"), loopback, panel.m_sock.LocalPort());
    // UDP allows a datagram without data; it must not add a blank row.
    peer.writeDatagram(QByteArray(), loopback, panel.m_sock.LocalPort());
    peer.writeDatagram(Padded(QStringLiteral("Room 8201 需要毛巾")), loopback, panel.m_sock.LocalPort());
    ASSERT_TRUE(WaitFor([&] { return panel.MessageRows().size() >= 2; }));
    // Gives a wrongly accepted datagram time to show up before the exact comparison.
    QTest::qWait(100);
    EXPECT_EQ(panel.MessageRows(), QStringList({QStringLiteral("接收信息记录"), QStringLiteral("Room 8201 需要毛巾")}));
}

TEST_F(MessagePanelListTest, ListKeepsItsHeadingAndTheNewestRows)
{
    CFormStat panel(nullptr, LoopbackSetup());
    QUdpSocket peer;
    // Goes 25 messages past the bound, so the list has to drop rows repeatedly.
    const int sent = CFormStat::kMaxMessageRows + 25;
    for (int i = 1; i <= sent; ++i) {
        peer.writeDatagram(QByteArray::number(i), QHostAddress(QHostAddress::LocalHost), panel.m_sock.LocalPort());
        // A few at a time, so the socket's buffer never overflows.
        if (i % 20 == 0 || i == sent) {
            ASSERT_TRUE(WaitFor([&] { return panel.MessageRows().last() == QString::number(i); })) << i;
        }
    }
    const QStringList rows = panel.MessageRows();
    // The heading counts towards the bound, which leaves room for kMaxMessageRows - 1 messages.
    EXPECT_EQ(rows.size(), CFormStat::kMaxMessageRows);
    EXPECT_EQ(rows.first(), QStringLiteral("接收信息记录"));
    // With sent at kMaxMessageRows + 25 this is 27: messages 1 to 26 have been dropped from below
    // the heading.
    EXPECT_EQ(rows.at(1), QString::number(sent - CFormStat::kMaxMessageRows + 2));

    // Without its heading the oldest row goes.
    delete panel.MessageList()->takeTopLevelItem(0);
    // Taking out the heading left one free place. "next" fills it, and "last" then pushes out the
    // oldest row, message 27, so 28 comes first.
    peer.writeDatagram("next", QHostAddress(QHostAddress::LocalHost), panel.m_sock.LocalPort());
    peer.writeDatagram("last", QHostAddress(QHostAddress::LocalHost), panel.m_sock.LocalPort());
    ASSERT_TRUE(WaitFor([&] { return panel.MessageRows().last() == QStringLiteral("last"); }));
    EXPECT_EQ(panel.MessageRows().size(), CFormStat::kMaxMessageRows);
    EXPECT_EQ(panel.MessageRows().first(), QString::number(sent - CFormStat::kMaxMessageRows + 3));
}

TEST_F(MessagePanelListTest, DoubleClickShowsMarkupAsPlainText)
{
    CFormStat panel(nullptr, LoopbackSetup());
    // Passing the list as parent appends the row and gives the list ownership of it.
    auto* row = new QTreeWidgetItem(panel.MessageList(), QStringList{QStringLiteral("<b>点我</b>")});
    // Starts at a value other than the expected one, so the test fails if no box is ever found.
    Qt::TextFormat shown = Qt::AutoText;
    QString text;
    // The double click does not return while its box is open. The timer is therefore set
    // beforehand and fires inside the box's own event loop, where it reads the box.
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                shown = box->textFormat();
                text = box->text();
                // Closes the box, which lets OnDblclkListMsg return; without this the test would
                // hang.
                box->accept();
            }
    });
    panel.OnDblclkListMsg(row);
    EXPECT_EQ(shown, Qt::PlainText);
    EXPECT_EQ(text, QStringLiteral("<b>点我</b>"));
}

TEST_F(MessagePanelListTest, EntryLineHoldsOneDatagram)
{
    CFormStat panel(nullptr, LoopbackSetup());
    panel.SendEdit()->setText(QString(300, QChar(0x4E2D)));
    // The limit counts GBK bytes, not characters: of 600 bytes, 255 whole characters remain, which
    // is 510 bytes.
    EXPECT_EQ(platform::GbkLength(panel.SendEdit()->text()), 510);
    panel.SendEdit()->setText(QString(600, QLatin1Char('a')));
    // One-byte characters can use the limit to the last byte.
    EXPECT_EQ(panel.SendEdit()->text().size(), CFormStat::kMaxSendBytes);
}

// ---- Addresses of the settings ----

TEST(BroadcastEndpoint, ComesFromTheSettingsAddressesAndPort)
{
    // The blanks around the second address must be ignored, and the one port number serves for
    // both sending and listening.
    const BroadcastEndpoint endpoint =
        BroadcastEndpointOf(QStringLiteral("127.0.0.1"), QStringLiteral(" 127.0.0.1 "), 5000);
    EXPECT_EQ(endpoint.sendAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(endpoint.listenAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(endpoint.sendPort, 5000);
    EXPECT_EQ(endpoint.listenPort, 5000);

    const BroadcastEndpoint defaults = BroadcastEndpointOf(QStringLiteral("255.255.255.255"),
                                                           QStringLiteral("0.0.0.0"), 5000);
    // The default addresses written as text must lead to the same endpoint as the built-in
    // defaults.
    EXPECT_EQ(defaults.sendAddress, DefaultBroadcastEndpoint().sendAddress);
    EXPECT_EQ(defaults.listenAddress, DefaultBroadcastEndpoint().listenAddress);
}

TEST(BroadcastEndpoint, TextThatIsNoAddressOrPortGivesNoNetwork)
{
    // Host names are not looked up; text that is no numeric address gives a null address.
    const BroadcastEndpoint names = BroadcastEndpointOf(QStringLiteral("front-desk"), QStringLiteral("every"), 5000);
    EXPECT_TRUE(names.sendAddress.isNull());
    EXPECT_TRUE(names.listenAddress.isNull());
    // A port outside 1 to 65535 voids both addresses, though they are valid here. Merely narrowing
    // 70000 to 16 bits would give port 4464 instead.
    for (int port : {0, -1, 70000}) {
        const BroadcastEndpoint endpoint = BroadcastEndpointOf(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(endpoint.sendAddress.isNull()) << port;
        EXPECT_TRUE(endpoint.listenAddress.isNull()) << port;
    }
}

TEST_F(MessagePanelChatTest, PanelWithoutAnAddressNeitherListensNorSends)
{
    // Set up before the panel, so that a box shown during construction would be counted too.
    platform::MessageBoxScript boxes;
    FormStatSetup setup = LoopbackSetup();
    setup.endpoint = BroadcastEndpointOf(QStringLiteral("front-desk"), QStringLiteral("every"), 5000);
    CFormStat panel(nullptr, setup);
    // With null addresses no socket is made, and the local port reads as 0.
    EXPECT_FALSE(panel.m_sock.m_bCreated);
    EXPECT_EQ(panel.m_sock.LocalPort(), 0);
    panel.m_strSend = QStringLiteral("无人收到");
    panel.UpdateData(false);
    panel.OnSendEnter();
    // The entry line is emptied as after a normal send, although nothing went out.
    EXPECT_TRUE(panel.m_strSend.isEmpty());
    EXPECT_TRUE(boxes.Boxes().empty()) << "socket failures are only traced";
}

} // namespace
