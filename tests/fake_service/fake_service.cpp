/*
 * Keeps a group of loopback hosts and one STUN responder, and describes them as configuration for
 * the client. The first host added has extra duties: its addresses supply the TCP hub, the
 * fallback page URLs and the IP look-ups. Set-up callbacks collect in one process-wide list and
 * touch a service only when runSetups is called on it. configOverrides works from the hosts
 * present at the time of the call, so add them beforehand.
 */
#include "tests/fake_service/fake_service.h"

#include "tests/fake_service/ip_endpoints.h"

#include <QJsonArray>

namespace {
QList<std::function<void(FakeService &)>> &setups()
{
    // A function-local static is built on first use, so static registration objects in other files
    // can append to it whatever order those files initialise in.
    static QList<std::function<void(FakeService &)>> list;
    return list;
}
} // namespace

FakeServiceSetupRegistration::FakeServiceSetupRegistration(std::function<void(FakeService &)> setup)
{
    setups().append(std::move(setup));
}

void FakeService::runSetups()
{
    for (const auto &setup : setups())
        setup(*this);
}

FakeService::FakeService(QObject *parent)
    : QObject(parent)
    , m_stun(new StunResponder(StunResponder::Mode::Success, this))
{ }

FakeHost *FakeService::addHost(quint16 httpPort, quint16 tcpPort)
{
    auto *host = new FakeHost(httpPort, tcpPort, this);
    m_hosts.append(host);
    return host;
}

QStringList FakeService::needlePaths()
{
    return { QStringLiteral("/files/hosts-a.txt"), QStringLiteral("/files/hosts-b.txt"),
        QStringLiteral("/blog/article.html"), QStringLiteral("/notes/one.html"),
        QStringLiteral("/notes/two.html") };
}

void FakeService::holdReplies(const QString &path)
{
    // The fault goes to the hosts that exist now; one added later does not hold this path.
    for (FakeHost *host : m_hosts)
        host->addFault(FakeFault::hold().onPath(path));
}

int FakeService::heldCount() const
{
    int count = 0;
    for (const FakeHost *host : m_hosts)
        count += host->heldCount();
    return count;
}

void FakeService::releaseHeld()
{
    for (FakeHost *host : m_hosts)
        host->releaseHeld();
}

QJsonObject FakeService::configOverrides() const
{
    QJsonArray hubs;
    QJsonArray channelHubs;
    for (const FakeHost *host : m_hosts) {
        hubs.append(host->httpBase());
        channelHubs.append(host->httpBase());
    }
    // Without a host this list stays empty, and first() is never called on an empty list.
    QJsonArray needles;
    if (!m_hosts.isEmpty()) {
        hubs.append(m_hosts.first()->tcpBase());
        for (const QString &path : needlePaths())
            needles.append(m_hosts.first()->httpBase() + path);
    }
    QJsonObject overrides { { QStringLiteral("default_hub_hosts"), hubs },
        { QStringLiteral("channel_default_hubs"), QJsonObject { { QStringLiteral("seo"), channelHubs } } },
        { QStringLiteral("default_needle_urls"), needles },
        { QStringLiteral("stun_builtin_servers"),
            QJsonArray { QStringLiteral("127.0.0.1:%1").arg(m_stun->port()) } } };
    if (!m_hosts.isEmpty()) {
        const QJsonObject ipServices = FakeIpServices::configOverride(*m_hosts.first());
        // insert() replaces a key that is already there, so these entries win over the ones built
        // above.
        for (auto it = ipServices.begin(); it != ipServices.end(); ++it)
            overrides.insert(it.key(), it.value());
    }
    return overrides;
}
