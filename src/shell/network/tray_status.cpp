/*
 * Builds the status line of the tray menu. A disconnected VPN gives one fixed text; otherwise an
 * ordered list of keys goes to the translator together with the region's display name.
 */
#include "shell/network/tray_status.h"

#include "connection/node_groups.h"
#include "connection/node_model.h"
#include "connection/vpn_model.h"
#include "core/locale_model.h"

// The list runs from the most specific key to the plain connected one, which is always last.
// Connected with internet status 0 and one verification running gives validating, unverified,
// connected; with status 1 it gives connected alone.
QStringList trayStatusKeys(bool connected, int internetStatus, int runningVerifications)
{
    QStringList keys;
    const bool unverified = !connected || internetStatus < 1;
    if (unverified && runningVerifications > 0)
        keys << QStringLiteral("tray_status_validating");
    if (unverified)
        keys << QStringLiteral("tray_status_internet_unverified");
    keys << QStringLiteral("tray_status_connected");
    return keys;
}

QString regionDisplayName(const QString &region, const NodeModel *nodes, const LocaleModel &locale)
{
    if (region.isEmpty())
        return {};
    // A region without a name of its own ("us_la") goes by its country's ("us").
    const QStringList codes { region, countryOfRegion(region) };
    // Both codes are tried in the node list before either is tried in the translations, so a
    // node-list name for "us" beats a translation of "us_la". Empty names count as missing.
    if (nodes) {
        const QMap<QString, QString> names = nodes->regionNames.value(locale.language());
        for (const QString &code : codes)
            if (!names.value(code).isEmpty())
                return names.value(code);
    }
    for (const QString &code : codes)
        if (locale.hasTranslation(code, locale.language()))
            return locale.translate(code);
    return region;
}

QString trayStatusText(const VpnModel &vpn, const NodeModel *nodes, const LocaleModel &locale)
{
    if (!vpn.isConnectedState())
        return locale.translate(QStringLiteral("tray_status_disconnected"));
    // Without a node list or a selection the region stays empty, and so does its display name.
    QString region;
    if (nodes && nodes->selection)
        region = nodes->selection->region;
    const QVariantMap extras { { QStringLiteral("region"), regionDisplayName(region, nodes, locale) } };
    return locale.translateFirst(
        trayStatusKeys(vpn.connected(), vpn.internetStatus(), vpn.runningVerifications()), std::nullopt,
        extras);
}
