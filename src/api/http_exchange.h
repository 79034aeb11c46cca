#pragma once

#include "api/api_exception.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// The response header section of a reply stops the read past this size.
inline constexpr qsizetype kHttpMaxHeaderBytes = 64 * 1024;
// The socket buffers at most this much that the exchange has not taken yet.
inline constexpr qsizetype kHttpReadAheadBytes = 1024 * 1024;
// A chunk-size line (size and extensions, without its line end) past this
// size is refused, whether it arrives in one read or in many.
inline constexpr qsizetype kHttpMaxChunkLineBytes = 1024;

// Loads the TLS library and builds its tables, once and on a worker: the
// first TLS socket would otherwise do it (about 10 ms, and a read of the
// library's files) on the thread that makes it, the UI thread.
QFuture<void> prepareTls();

// One HTTP/1.1 request over a connection of its own, sent exactly once and
// exactly as given: the request line carries `target` byte for byte, with no
// normalising of escapes or path segments, and nothing is ever re-sent when
// the server closes or garbles the connection.
struct OutgoingHttpRequest
{
    QByteArray verb;
    // Scheme, host and port to connect to ("http" or "https").
    QUrl url;
    // Path and query as sent ("/a/../b?v=%7e"); absolute form through a proxy.
    QByteArray target;
    QByteArray hostHeader;
    std::optional<QByteArray> body;
    QByteArray contentType; // sent only with a body
    QNetworkProxy proxy { QNetworkProxy::NoProxy };
    // Accepts (true) or refuses a server certificate with these errors.
    std::function<bool(const QList<QSslError> &)> certificateCheck;
    // A body past this many bytes ends the exchange with a failure.
    qsizetype maxBodyBytes = 0;
};

struct HttpResponse
{
    int status = 0;
    QByteArray reason;
    // Names as sent; a name that came twice is listed twice.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of a header (names compared case-insensitively; repeats joined by ", ").
    QByteArray header(QByteArrayView name) const;
};

class HttpExchange final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpExchange)
public:
    explicit HttpExchange(OutgoingHttpRequest request, QObject *parent = nullptr);
    ~HttpExchange() override;

    // Connects and sends; `deadline` covers connect, send, headers and body.
    // When it runs out the exchange fails with `timeoutFailure`.
    void start(std::chrono::milliseconds deadline, ApiFailure timeoutFailure);
    bool isFinished() const { return m_finished; }
    // The reply, or none when the exchange failed (see failure()).
    const std::optional<HttpResponse> &response() const { return m_response; }
    const std::optional<ApiFailure> &failure() const { return m_failure; }
    // Drops the connection; no signal follows.
    void abort();

Q_SIGNALS:
    void finished();

private:
    enum class Stage { StatusLine, Headers, Body, Chunks, ChunkData, ChunkEnd, Trailers, Done };

    void onConnected();
    void onReadyRead();
    void onClosed();
    void onSocketError(QAbstractSocket::SocketError error);
    void onSslErrors(const QList<QSslError> &errors);
    // Parses what has arrived; false once the exchange has finished.
    bool parse();
    bool startBody();
    void takeBody(qsizetype count);
    void succeed();
    void fail(ApiFailure failure);
    // Ends the exchange once, with its outcome already in place.
    void finish();
    std::optional<QByteArray> takeLine();
    void appendInput(const QByteArray &bytes);
    qsizetype pendingSize() const { return m_input.size() - m_inputAt; }
    // Whether the peer reset the connection (rather than closing it in order).
    bool peerReset() const;
    void closeWatch();

    OutgoingHttpRequest m_request;
    QPointer<QSslSocket> m_socket;
    QTimer m_deadline;
    // A second descriptor of the connection: it outlives the socket's own, so
    // the state the peer left it in can still be read once the socket closed.
    int m_watchFd = -1;
    std::optional<ApiFailure> m_timeoutFailure;
    // Bytes read and not yet parsed start at m_inputAt.
    QByteArray m_input;
    qsizetype m_inputAt = 0;
    qsizetype m_headerBytes = 0;
    Stage m_stage = Stage::StatusLine;
    // Body bytes still due: Content-Length or the current chunk; -1 until the close.
    qint64 m_remaining = -1;
    bool m_tlsFailed = false;
    bool m_certificateExpired = false;
    bool m_finished = false;
    HttpResponse m_building;
    std::optional<HttpResponse> m_response;
    std::optional<ApiFailure> m_failure;
};

// What a failure of the socket is called in error texts ("Connection refused").
QString describeSocketError(QAbstractSocket::SocketError error);
