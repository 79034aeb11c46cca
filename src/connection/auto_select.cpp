/*
 * Matches the stored selection against the current node lists, then carries its test results over
 * to the fresh node, clears it, or picks again within the region. autoSelect() finds the node and
 * may start a background test of it; the test's callbacks decide between repickInRegion(),
 * applySelectedNode() and clearing. These paths suspend, so the model is held through a QPointer
 * and checked after a wait before its members are used again.
 */
#include "connection/node_model.h"
#include "connection/vpn_model.h"
#include "platform/guarded_zone.h"

#include <QPointer>

// Finding the stored selection again in a fresh node list.

bool NodeModel::hasMountedContext() const
{
    // An unset callback counts as not mounted, which also turns repickInRegion() into a no-op.
    return m_choiceUi.contextMounted && m_choiceUi.contextMounted();
}

QCoro::Task<> NodeModel::autoSelect(bool retest, bool clearWhenEmpty)
{
    QPointer<NodeModel> self(this);
    if (!selection)
        co_return;
    const QString type = selection->type;
    const QString region = selection->region;
    const RegionGroups regionNodes = nodesByType.value(type);
    // Kept apart from the candidates: for an administrator a disabled node may match the stored
    // selection, but a repick is handed only this list.
    const QList<NodePtr> enabled = regionNodes.find(region) ? *regionNodes.find(region) : QList<NodePtr>();
    RegionGroups candidates = regionNodes;
    bool signedIn = false;
    if (hasMountedContext()) {
        if (m_userView.hasRole && m_userView.hasRole(QStringLiteral("admin"))) {
            const RegionGroups disabled = disabledNodesByType.value(type);
            for (const QString &r : disabled.regions())
                candidates[r] << *disabled.find(r);
        }
        signedIn = m_userView.isSignedIn && m_userView.isSignedIn();
        // With a mounted context, a signed-out user gets no retest; without one, the flag stays as
        // the caller passed it.
        retest = retest && signedIn;
    }
    // With no node of this type at all, the selection survives unless the caller asked for it to
    // be cleared.
    if (candidates.isEmpty()) {
        if (clearWhenEmpty)
            co_await clearSelection();
        co_return;
    }
    const NodePtr selected = selection->selected;
    const QList<NodePtr> *inRegion = candidates.find(region);
    if (!inRegion || !selected) {
        co_await clearSelection();
        co_return;
    }
    NodePtr found;
    for (const NodePtr &candidate : *inRegion) {
        // Signed in, only sameAs() counts. Otherwise an equal id is enough, also without a mounted
        // context, because signedIn is then still false.
        if (candidate->sameAs(*selected) || (!signedIn && candidate->id == selected->id)) {
            found = candidate;
            break;
        }
    }
    if (!found) {
        co_await clearSelection();
        // The clearing may have suspended, so the model and regionTestRunning are looked at
        // afresh; type, region and enabled are copies that outlive the cleared selection.
        if (self && retest && !regionTestRunning && !enabled.isEmpty())
            repickInRegion(type, region, enabled);
        co_return;
    }
    // The fresh node keeps what the last test learned.
    found->tlsMode = selected->tlsMode;
    found->dnsProtocol = selected->dnsProtocol;
    found->linkupLimit = selected->linkupLimit;
    found->linkdownLimit = selected->linkdownLimit;
    found->ipv6Enable = selected->ipv6Enable;
    // The flag is copied to the old node as well, because the check before the retest and the
    // retest itself still use `selected`.
    if (signedIn && found->disabled != selected->disabled) {
        selected->disabled = found->disabled;
        co_await applySelectedNode(type, region, found);
        if (!self)
            co_return;
    }
    if (!retest || regionTestRunning || selected->disabled)
        co_return;

    struct Remembered
    {
        std::optional<QString> dns, tls, up, down;
        bool ipv6;
    };
    // testNode() works on `selected` itself, so its settings are copied first; the success
    // callback compares them with the tested node to see whether anything changed.
    const Remembered before { selected->dnsProtocol, selected->tlsMode, selected->linkupLimit,
        selected->linkdownLimit, selected->ipv6Enable };
    spawnGuarded(testNode(
        *this, selected,
        [self, type, region, enabled, before](NodePtr tested) {
            // A result for a node that is no longer selected is dropped.
            if (!self || !self->selection || !self->selection->selected
                || !self->selection->selected->sameAs(*tested))
                return;
            const bool down = !self->vpn() || !self->vpn()->connected();
            // A delay of 80 with three enabled nodes and the tunnel down leads to a repick. A
            // missing delay counts as 0 and goes on to the comparison below, as does a list of one
            // node.
            if (tested->delayMs.value_or(0) > 0 && enabled.size() > 1 && !self->regionTestRunning && down) {
                self->repickInRegion(type, region, enabled);
                return;
            }
            if (before.dns == tested->dnsProtocol && before.tls == tested->tlsMode
                && before.up == tested->linkupLimit && before.down == tested->linkdownLimit
                && before.ipv6 == tested->ipv6Enable)
                return;
            spawnGuarded(self->applySelectedNode(type, region, tested));
        },
        [self, type, region, enabled](QString) {
            if (!self)
                return;
            // The coroutine gets its state as parameters: captures would die with the temporary
            // closure while it is suspended.
            spawnGuarded(
                [](QPointer<NodeModel> model, QString t, QString r, QList<NodePtr> list) -> QCoro::Task<> {
                    co_await model->clearSelection();
                    if (model && list.size() > 1 && !model->regionTestRunning)
                        model->repickInRegion(t, r, list);
                }(self, type, region, enabled));
        },
        true));
}

void NodeModel::repickInRegion(QString type, QString region, QList<NodePtr> nodes)
{
    if (!hasMountedContext())
        return;
    const std::optional<NodeSelection> remembered = selection;
    // Emptied first, so that a selection still empty after selectRegion() means nothing was picked
    // and the old one is put back.
    setSelection(std::nullopt);
    QPointer<NodeModel> self(this);
    spawnGuarded([](QPointer<NodeModel> model, QString t, QString r, QList<NodePtr> list,
                     std::optional<NodeSelection> old) -> QCoro::Task<> {
        co_await model->selectRegion(t, r, list, true);
        if (!model)
            co_return;
        if (!model->selection)
            model->setSelection(old);
        Q_EMIT model->changed();
    }(self, type, region, nodes, remembered));
}
