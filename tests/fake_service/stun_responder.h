#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUdpSocket>

// A scripted STUN peer on 127.0.0.1: it answers binding requests in the
// ways a real server never does (error responses, foreign transaction ids,
// MAPPED-ADDRESS only, IPv6 values, silence) and records when each request
// came.
class StunResponder : public QObject
{
    Q_OBJECT
public:
    enum class Mode {
        Success, // XOR-MAPPED-ADDRESS of family 1 with `mapped`
        ErrorResponse, // type 0x0111 with the right id
        WrongId, // a success for another transaction
        MappedOnly, // a success with MAPPED-ADDRESS only
        Ipv6, // XOR-MAPPED-ADDRESS of family 2 with `mappedV6`
        Silence,
    };

    explicit StunResponder(Mode mode = Mode::Success, QObject *parent = nullptr);

    quint16 port() const { return m_socket.localPort(); }
    void setMode(Mode mode) { m_mode = mode; }
    QHostAddress mapped { QStringLiteral("192.0.2.1") };
    QHostAddress mappedV6 { QStringLiteral("2001:db8::7") };

    // Milliseconds since the responder started, one per request.
    QList<qint64> arrivals() const { return m_arrivals; }
    QList<QByteArray> transactionIds() const { return m_ids; }

    // A success response carrying these attribute bytes.
    static QByteArray response(quint16 type, const QByteArray &id, const QByteArray &attributes);
    static QByteArray xorMapped(const QHostAddress &address, quint16 port, const QByteArray &id);

private:
    void onReady();

    QUdpSocket m_socket;
    Mode m_mode;
    qint64 m_started = 0;
    QList<qint64> m_arrivals;
    QList<QByteArray> m_ids;
};
