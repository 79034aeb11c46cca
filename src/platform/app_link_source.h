#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class QLocalServer;

// App links on this platform: the first instance listens on a per-user local
// socket; a second start hands its link (or, without one, a plain wake-up)
// over and leaves.
class AppLinkSource : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype kMaxLinkBytes = 8192;

    explicit AppLinkSource(const QString &serverName = defaultServerName(), QObject *parent = nullptr);
    ~AppLinkSource() override;

    // "korvinet-links" in the user's own socket folder, so no other user can
    // bind it first or read what a start hands over.
    static QString defaultServerName();
    // $XDG_RUNTIME_DIR when it is the user's own and closed to others, else
    // "korvinet-<uid>" in the temporary folder, made 0700 when missing.
    static QString socketFolder();
    // The socket's full path as the local socket classes resolve a name.
    static QString socketPath(const QString &serverName);
    // Whether the socket at the name belongs to this user: the file is a
    // socket owned by the user, in a folder nobody else can swap it in.
    static bool socketIsOurs(const QString &serverName);
    // The first argument after the program that reads as a link (a path or a
    // URL with a scheme); options are skipped.
    static std::optional<QString> linkFromArguments(const QStringList &arguments);
    // Delivers the link to a running instance; false when none listens.
    // By value: the texts are needed after the first wait.
    static QCoro::Task<bool> sendToRunningInstance(QString link, QString serverName = defaultServerName());

    // The same at process start, before any event loop runs: a local
    // socket connects and takes a short write at once, so nothing waits.
    // An empty link only wakes the running instance.
    static bool handOffNow(const QString &link, const QString &serverName = defaultServerName());

    // Starts listening; false when the socket cannot be had or another
    // running instance holds it.
    bool listen();
    bool isListening() const;
    QString serverName() const { return m_serverName; }

    // The link the app was started with (from the command line).
    std::optional<QString> initialLink() const { return m_initialLink; }

Q_SIGNALS:
    void linkReceived(const QString &link);
    // A second start without a link: the running instance should come to the front.
    void activationRequested();

private:
    void accept();
    QString m_serverName;
    QLocalServer *m_server = nullptr;
    std::optional<QString> m_initialLink;
};
