/*
 * Answers UDP packets on the loopback address with hand-built STUN messages. Each packet long
 * enough for a STUN header is logged with its time and transaction id, then answered according to
 * the current mode. The reply is assembled from the inside out: address attribute first, then the
 * header around it.
 */
#include "tests/fake_service/stun_responder.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QtEndian>

namespace {
// STUN fields are big-endian whatever the host's byte order.
QByteArray u16(quint16 v)
{
    QByteArray out(2, '\0');
    qToBigEndian(v, out.data());
    return out;
}
const QByteArray kCookie = QByteArray::fromHex("2112A442");
} // namespace

StunResponder::StunResponder(Mode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
{
    // Port 0 lets the system pick a free one; callers read it from port().
    m_socket.bind(QHostAddress::LocalHost, 0);
    m_started = QDateTime::currentMSecsSinceEpoch();
    connect(&m_socket, &QUdpSocket::readyRead, this, &StunResponder::onReady);
}

QByteArray StunResponder::response(quint16 type, const QByteArray &id, const QByteArray &attributes)
{
    // The length field counts the attributes only, not the 20-byte header.
    return u16(type) + u16(quint16(attributes.size())) + kCookie + id + attributes;
}

QByteArray StunResponder::xorMapped(const QHostAddress &address, quint16 port, const QByteArray &id)
{
    QByteArray value;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    value += char(0);
    value += char(v6 ? 2 : 1);
    // The mask is the top half of the magic cookie: port 0x1234 is sent as 0x3326.
    value += u16(port ^ 0x2112);
    if (v6) {
        const Q_IPV6ADDR ip = address.toIPv6Address();
        // 4 cookie bytes and 12 id bytes cover the 16 address bytes, so a shorter id would be read
        // past its end.
        const QByteArray mask = kCookie + id;
        for (int i = 0; i < 16; ++i)
            value += char(ip[i] ^ quint8(mask.at(i)));
    } else {
        QByteArray ip(4, '\0');
        qToBigEndian(address.toIPv4Address(), ip.data());
        for (int i = 0; i < 4; ++i)
            value += char(ip.at(i) ^ kCookie.at(i));
    }
    return u16(0x0020) + u16(quint16(value.size())) + value;
}

void StunResponder::onReady()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        const QByteArray data = datagram.data();
        if (data.size() < 20)
            continue;
        m_arrivals << QDateTime::currentMSecsSinceEpoch() - m_started;
        const QByteArray id = data.mid(8, 12);
        m_ids << id;
        const quint16 port = datagram.senderPort();
        QByteArray reply;
        switch (m_mode) {
        case Mode::Success:
            reply = response(0x0101, id, xorMapped(mapped, port, id));
            break;
        case Mode::ErrorResponse:
            reply = response(0x0111, id, xorMapped(mapped, port, id));
            break;
        case Mode::WrongId: {
            QByteArray other = id;
            // XOR with a non-zero value guarantees a different id.
            other[0] = char(other.at(0) ^ 0x5A);
            reply = response(0x0101, other, xorMapped(mapped, port, other));
            break;
        }
        case Mode::MappedOnly: {
            QByteArray value = QByteArray(1, '\0') + char(1) + u16(port);
            QByteArray ip(4, '\0');
            qToBigEndian(mapped.toIPv4Address(), ip.data());
            reply = response(0x0101, id, u16(0x0001) + u16(8) + value + ip);
            break;
        }
        case Mode::Ipv6:
            reply = response(0x0101, id, xorMapped(mappedV6, port, id));
            break;
        // The request has still been recorded above.
        case Mode::Silence:
            break;
        }
        if (!reply.isEmpty())
            m_socket.writeDatagram(reply, datagram.senderAddress(), port);
    }
}
