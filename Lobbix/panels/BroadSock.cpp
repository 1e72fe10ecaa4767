/*
 * Sends and receives short GBK texts as UDP datagrams. Free functions build the endpoint and
 * convert between text and bytes; the class owns one socket, made on first use, and reports
 * through notify when data arrives. Create binds it for listening and stores the endpoint that
 * Send uses afterwards. Outgoing datagrams are padded to a fixed size, and received ones end at
 * their first zero byte.
 */
#include "BroadSock.h"

#include <platform/Gbk.h>

#include <QDebug>
#include <QUdpSocket>

namespace {

void TraceFailure()
{
    qDebug().noquote() << QStringLiteral("创建失败！");
}

} // namespace

BroadcastEndpoint DefaultBroadcastEndpoint()
{
    BroadcastEndpoint endpoint;
    endpoint.sendAddress = QHostAddress(QHostAddress::Broadcast);
    endpoint.sendPort = 5000;
    endpoint.listenAddress = QHostAddress(QHostAddress::AnyIPv4);
    endpoint.listenPort = 5000;
    return endpoint;
}

// Text that is no address gives a null address, which turns off that direction: Create returns
// false and Send transmits nothing.
BroadcastEndpoint BroadcastEndpointOf(const QString& sendAddress, const QString& listenAddress, int port)
{
    BroadcastEndpoint endpoint;
    const auto address = [](const QString& text) {
        QHostAddress parsed;
        return parsed.setAddress(text.trimmed()) ? parsed : QHostAddress();
    };
    // Checked before the cast, which would otherwise wrap: 65537 would become port 1.
    const quint16 validPort = port > 0 && port <= 65535 ? quint16(port) : 0;
    endpoint.sendAddress = address(sendAddress);
    endpoint.sendPort = validPort;
    endpoint.listenAddress = address(listenAddress);
    endpoint.listenPort = validPort;
    if (validPort == 0) {
        // No port to listen on: no network rather than a port of chance.
        endpoint.sendAddress.clear();
        endpoint.listenAddress.clear();
    }
    return endpoint;
}

// Cutting to one byte less than the size leaves room for at least one zero, so a receiver finds
// the end of even the longest text.
QByteArray MakeBroadcastDatagram(const QString& text)
{
    QByteArray datagram = platform::CutGbkBytes(platform::ToGbk(text), kBroadcastDatagramSize - 1);
    datagram.append(QByteArray(kBroadcastDatagramSize - datagram.size(), '\0'));
    return datagram;
}

// Converts without checking; a datagram without a zero byte is taken whole.
QString BroadcastDatagramText(const QByteArray& datagram)
{
    const qsizetype end = datagram.indexOf('\0');
    return platform::FromGbk(end < 0 ? datagram : datagram.left(end));
}

// The strict counterpart of BroadcastDatagramText: empty, undecodable or control-character content
// gives no value. A tab is allowed, a line feed is not.
std::optional<QString> ReceivedDatagramText(const QByteArray& datagram)
{
    const qsizetype end = datagram.indexOf('\0');
    const QByteArray bytes =
        platform::CutGbkBytes(end < 0 ? datagram : datagram.left(end), kBroadcastReceiveSize);
    if (bytes.isEmpty())
        return std::nullopt;
    // GBK that reads back to the same bytes, and no line breaks or other
    // control characters.
    const QString text = platform::FromGbk(bytes);
    // Bytes that are not valid GBK do not survive the round trip, so a difference shows a damaged
    // text.
    if (platform::ToGbk(text) != bytes)
        return std::nullopt;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\t'))
            return std::nullopt;
    return text;
}

CBroadSock::CBroadSock(QObject* parent)
    : QObject(parent)
    , m_endpoint(DefaultBroadcastEndpoint())
{
}

CBroadSock::~CBroadSock()
{
    if (m_hSocket)
        m_hSocket->close();
}

// The socket is a child of this object and is made once, so readyRead is connected a single time.
void CBroadSock::MakeSocket()
{
    if (m_hSocket)
        return;
    m_hSocket = new QUdpSocket(this);
    connect(m_hSocket, &QUdpSocket::readyRead, this, &CBroadSock::notify);
}

// The endpoint is stored before anything can fail, so Send has its target even when listening was
// not possible.
bool CBroadSock::Create(const BroadcastEndpoint& endpoint)
{
    m_endpoint = endpoint;
    MakeSocket();
    if (endpoint.listenAddress.isNull())
        return false;
    // Several programs on one workstation may listen on the same port.
    if (!m_hSocket->bind(endpoint.listenAddress, endpoint.listenPort,
                         QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        return false;
    // Qt turns broadcasting on for every UDP socket it makes.
    m_bCreated = true;
    return true;
}

// Returns true in every case; a failed send shows only in the debug output.
bool CBroadSock::Send(const char* buffer, int length)
{
    // Without a socket from Create the datagram still goes out (from any port).
    MakeSocket();
    if (m_endpoint.sendAddress.isNull()) {
        TraceFailure();
        return true;
    }
    const qint64 sent = m_hSocket->writeDatagram(buffer, length, m_endpoint.sendAddress, m_endpoint.sendPort);
    if (sent <= 0)
        TraceFailure();
    return true;
}

// Takes one datagram per call. Whatever exceeds length is lost, and no terminator is added to the
// buffer.
bool CBroadSock::Receive(char* buffer, int length)
{
    if (!m_hSocket || !m_hSocket->hasPendingDatagrams())
        return false;
    if (m_hSocket->readDatagram(buffer, length) < 0) {
        TraceFailure();
        return false;
    }
    return true;
}

bool CBroadSock::HasPending() const
{
    return m_hSocket && m_hSocket->hasPendingDatagrams();
}

// 0 until a bind in Create has succeeded, even if Send has already made the socket.
quint16 CBroadSock::LocalPort() const
{
    return m_bCreated && m_hSocket ? m_hSocket->localPort() : 0;
}
