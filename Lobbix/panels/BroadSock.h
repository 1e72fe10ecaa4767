#pragma once
// The front desk's chat over the local network: every message is two UDP
// datagrams of exactly 512 bytes (a header with the sender's time and user
// name, then the text), GBK, each ended by zero bytes.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <optional>

class QUdpSocket;

// Where messages go and where the panel listens. The one place the address
// and port come from; tests and local demonstrations send to 127.0.0.1.
struct BroadcastEndpoint {
    QHostAddress sendAddress;
    quint16 sendPort = 0;
    QHostAddress listenAddress;
    quint16 listenPort = 0; // 0: any free port
};

// 255.255.255.255:5000, listening on port 5000 of every local address.
BroadcastEndpoint DefaultBroadcastEndpoint();

// The endpoint of the installation's settings: messages to `sendAddress`,
// heard on `listenAddress`, both on `port`. An address text that is no IP
// address gives a null address, on which the socket neither binds nor sends
// (the panel goes on without the network, as after any socket failure).
BroadcastEndpoint BroadcastEndpointOf(const QString& sendAddress, const QString& listenAddress, int port);

// Size of every datagram of a message.
inline constexpr int kBroadcastDatagramSize = 512;
// Size of the receive buffer.
inline constexpr int kBroadcastReceiveSize = 1024;

// The 512-byte datagram of a text: its GBK bytes, cut to 511 bytes without
// splitting a character so a zero byte always ends it, then zero bytes.
QByteArray MakeBroadcastDatagram(const QString& text);
// The text of a received datagram: the bytes up to the first zero byte, or
// up to its end when there is none.
QString BroadcastDatagramText(const QByteArray& datagram);
// The text a received datagram may show: its text (as above) of at most
// kBroadcastReceiveSize bytes, cut at a whole character. Nothing for an
// empty text, bytes that are not GBK, or control characters (a row is one
// line of plain text).
std::optional<QString> ReceivedDatagramText(const QByteArray& datagram);

class CBroadSock : public QObject {
    Q_OBJECT
public:
    explicit CBroadSock(QObject* parent = nullptr);
    ~CBroadSock() override;

    // Makes the UDP socket, allows broadcasting and binds it to the
    // endpoint's listening address and port; its read events then come as
    // notify(). False on failure (the socket stays open until destruction).
    bool Create(const BroadcastEndpoint& endpoint = DefaultBroadcastEndpoint());
    // Sends `length` bytes of `buffer` as one datagram to the endpoint;
    // a refusal only writes the diagnostic trace. Returns true.
    bool Send(const char* buffer, int length);
    // Receives one datagram of at most `length` bytes into `buffer` (the
    // rest of a longer one is dropped); false on a socket error or when
    // nothing is waiting.
    bool Receive(char* buffer, int length);
    // True while a datagram waits to be received.
    bool HasPending() const;

    // The port the socket listens on (0 before a successful Create).
    quint16 LocalPort() const;

    bool m_bCreated = false;

signals:
    // WM_BROADSOCK_NOTIFY: a read event without error.
    void notify();

private:
    void MakeSocket();

    QUdpSocket* m_hSocket = nullptr;
    BroadcastEndpoint m_endpoint;
};
