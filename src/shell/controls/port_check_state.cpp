/*
 * Probes the local ports, then shows the results in a dialog. The button's state marks itself as
 * checking, runs the check as a detached coroutine and clears the mark if it still exists
 * afterwards.
 */
#include "shell/controls/port_check_state.h"

#include "connection/network_checks.h"
#include "platform/guarded_zone.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"

#include <QPointer>

#include <vector>

void PortCheckDialogState::close()
{
    popDialogState(this, QVariant());
}

QCoro::Task<std::optional<QString>> checkLocalPorts(std::function<bool()> mounted)
{
    const QList<quint16> ports = localCheckPorts();
    // All probes are created before the first is awaited, so they can overlap. Awaiting them in
    // port order keeps `open` aligned with `ports`.
    std::vector<QCoro::Task<bool>> probes;
    for (const quint16 port : ports)
        probes.push_back(isLocalPortOpen(port));
    QList<bool> open;
    for (QCoro::Task<bool> &probe : probes)
        open << co_await std::move(probe);
    if (mounted && !mounted())
        co_return std::nullopt;
    const QString report = localPortReport(ports, open);
    auto *state = new PortCheckDialogState;
    state->setReport(report);
    QString view = QStringLiteral("PortCheckDialog");
    // Not awaited: the report is returned while the dialog may still be open.
    spawnGuarded(DialogHost::instance().show(std::move(view), state));
    co_return report;
}

void PortCheckButtonState::check()
{
    m_checking = true;
    Q_EMIT changed();
    QPointer<PortCheckButtonState> self(this);
    // The pointer is a parameter, not a capture, because parameters are kept in the coroutine's
    // frame while the lambda itself is a temporary.
    spawnGuarded([](QPointer<PortCheckButtonState> owner) -> QCoro::Task<> {
        // Named first: this compiler destroys a lambda converted inside a
        // co_await expression twice.
        std::function<bool()> mounted = [owner] { return !owner.isNull(); };
        QCoro::Task<std::optional<QString>> check = checkLocalPorts(std::move(mounted));
        co_await std::move(check);
        if (owner) {
            owner->m_checking = false;
            Q_EMIT owner->changed();
        }
    }(self));
}
