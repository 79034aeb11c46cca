/*
 * Backs a dialog that lists the hosts found on one page and lets each be probed. Probe states are
 * not kept here: hostRows reads them from probeResults() on every call, and changed tells the view
 * to read the rows again.
 */
#include "api/pages/needle_hosts_dialog_state.h"

#include "api/api_host_state.h"
#include "api/server_discovery.h"
#include "platform/guarded_zone.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/dialogs/shared_texts.h"

#include <QPointer>

NeedleHostsDialogState::NeedleHostsDialogState(QObject *parent)
    : QObject(parent)
{ }

NeedleHostsDialogState::NeedleHostsDialogState(QString url, QStringList hosts, QObject *parent)
    : QObject(parent)
    , m_url(std::move(url))
    , m_hosts(std::move(hosts))
{ }

QVariantList NeedleHostsDialogState::hostRows() const
{
    QVariantList rows;
    for (const QString &host : m_hosts) {
        const std::optional<ProbeRecord> record = probeResults().value(host);
        rows << QVariantMap { { QStringLiteral("text"), host },
            { QStringLiteral("spinning"), record && record->status == 0 } };
    }
    return rows;
}

QString NeedleHostsDialogState::dismissLabel() const
{
    return sharedText(QStringLiteral("popup_dismiss"));
}

void NeedleHostsDialogState::probe(const QString &host)
{
    // The dialog may be gone before the probe ends, so the callback holds a QPointer, which turns
    // null on destruction, instead of this.
    QPointer<NeedleHostsDialogState> self(this);
    spawnGuarded(ServerDiscovery::probeHost(host, [self](const ProbeResult &) {
        if (self)
            Q_EMIT self->changed();
    }));
    Q_EMIT changed();
}

void NeedleHostsDialogState::close()
{
    popDialogState(this, true);
}
