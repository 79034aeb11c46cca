#pragma once

#include "tests/fake_service/fake_host.h"
#include "tests/fake_service/stun_responder.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

#include <functional>

// Several fake hosts at once, each on its own loopback ports.
class FakeService : public QObject
{
    Q_OBJECT
public:
    explicit FakeService(QObject *parent = nullptr);

    FakeHost *addHost(quint16 httpPort = 0, quint16 tcpPort = 0);
    const QList<FakeHost *> &hosts() const { return m_hosts; }

    // Every host holds back the replies to this path (or legacy command)
    // until releaseHeld(); heldCount() counts the requests waiting so.
    void holdReplies(const QString &path);
    int heldCount() const;
    void releaseHeld();

    // Built-in configuration keys that point the client's host lists at these
    // hosts: every HTTP base and the first host's TCP base as the hub hosts,
    // the HTTP bases as the "seo" channel hubs, and the fallback pages on the
    // first host; the public IP look-ups on the first host and the service's
    // own STUN peer, so an address detection ends as quickly as a real one.
    QJsonObject configOverrides() const;
    StunResponder &stun() { return *m_stun; }

    // Paths of the fallback pages the first host is expected to serve.
    static QStringList needlePaths();

    // Runs every setup registered with FakeServiceSetupRegistration (the
    // executable calls it once its hosts listen).
    void runSetups();

private:
    QList<FakeHost *> m_hosts;
    StunResponder *m_stun;
};

// Per-service set-up of the executable's data set (pages naming the hosts,
// per-host handlers), added from any file under tests/fake_service/.
struct FakeServiceSetupRegistration
{
    explicit FakeServiceSetupRegistration(std::function<void(FakeService &)> setup);
};
