/*
 * Plain functions that decide the order, grouping, numbering and wording of node lists from their
 * arguments, keeping no state. The list model sorts regions with compareRegions(), folds the
 * result with groupRegionsByCountry() and feeds the groups to maskedIndexes(), so the sort order
 * also fixes the masked numbers. The remaining functions settle the tabs, the country button and
 * the texts of rows and messages.
 */
#include "connection/pages/node_list_rules.h"

#include "connection/node_groups.h"
#include "core/locale_model.h"

bool compareRegions(const QString &a, const QString &b, const QMap<QString, int> &weights)
{
    const auto wa = weights.constFind(a);
    const auto wb = weights.constFind(b);
    const bool hasA = wa != weights.constEnd();
    const bool hasB = wb != weights.constEnd();
    if (hasA != hasB)
        return hasA;
    // Two regions without a weight compare as equal both ways, which keeps this a strict weak
    // ordering; a stable sort then leaves them in their incoming order.
    if (!hasA)
        return false;
    if (*wa != *wb)
        return *wa < *wb;
    return a.toLower() < b.toLower();
}

CountryGroups groupRegionsByCountry(const QStringList &sortedRegions)
{
    CountryGroups groups;
    for (const QString &region : sortedRegions) {
        // The country is the part before the first underscore, lower-cased: "US_west" gives "us",
        // while the region keeps its own spelling. The search covers all groups, so a country's
        // regions need not be adjacent.
        const QString country = region.section(QLatin1Char('_'), 0, 0).toLower();
        auto it = std::find_if(
            groups.begin(), groups.end(), [&](const auto &group) { return group.first == country; });
        if (it == groups.end())
            groups.append({ country, { region } });
        else
            it->second.append(region);
    }
    return groups;
}

QMap<QString, QString> maskedIndexes(const CountryGroups &groups)
{
    QMap<QString, QString> out;
    for (int n = 0; n < groups.size(); ++n) {
        const QString countryIndex = QString::number(n + 1);
        out.insert(groups.at(n).first, countryIndex);
        const QStringList &regions = groups.at(n).second;
        for (int k = 0; k < regions.size(); ++k) {
            // With the groups us (us, us_west) and jp (jp_tokyo), us gets "1", us_west "1 - 2" and
            // jp_tokyo "2 - 1". A region named like its country still uses up a position.
            if (regions.at(k) == groups.at(n).first)
                out.insert(regions.at(k), countryIndex);
            else
                out.insert(regions.at(k), countryIndex + QStringLiteral(" - ") + QString::number(k + 1));
        }
    }
    return out;
}

bool freeSignupShown(bool newUser, bool admin, bool signupEnabledEmpty, bool signupDisabledEmpty)
{
    // Both sides require a new user; being an administrator only means that disabled nodes are
    // enough.
    return (newUser && !signupEnabledEmpty) || (admin && newUser && !signupDisabledEmpty);
}

QList<NodesTab> nodesTabs(bool admin, bool freeSignup, const TranslateFirst &translateFirst)
{
    const QString signup = QStringLiteral("_signup");
    QList<NodesTab> tabs;
    if (freeSignup)
        tabs.append({ QStringLiteral("free_signup"), translateFirst({ "node_free" + signup, "node_free" }) });
    else
        tabs.append({ QStringLiteral("free"), translateFirst({ QStringLiteral("node_free") }) });
    // regular and vip stay at index 1 and 2 in every case; NodesPageState::onTabTapped() relies on
    // vip being 2.
    tabs.append({ QStringLiteral("regular"), translateFirst({ QStringLiteral("node_vip") }) });
    tabs.append({ QStringLiteral("vip"), translateFirst({ QStringLiteral("node_svip") }) });
    if (admin) {
        // The fourth tab holds whichever free type the first tab left out, so an administrator
        // reaches both. With an empty suffix some keys merely repeat.
        const QString s = freeSignup ? QString() : signup;
        tabs.append({ freeSignup ? QStringLiteral("free") : QStringLiteral("free_signup"),
            translateFirst({ "node_admin_free" + s, "node_admin_free", "node_free" + s, "node_free" }) });
    }
    return tabs;
}

bool countryButtonHidden(const QString &hiddenList, const QString &chosenCountry, bool admin)
{
    if (admin)
        return false;
    // An empty entry never matches: a user whose country is unknown keeps the way to it.
    const QStringList hidden = hiddenList.toUpper().split(QLatin1Char('|'), Qt::SkipEmptyParts);
    return hidden.contains(QStringLiteral("ALL")) || hidden.contains(chosenCountry.toUpper());
}

QStringList nodeSubtitleLines(const Node &node)
{
    QStringList lines;
    if (node.disabled)
        lines << QStringLiteral("Disabled");
    if (node.isp && !node.isp->isEmpty())
        lines << QStringLiteral("isp: ") + node.isp->join(QStringLiteral(", "));
    QStringList tls;
    if (node.tlsMode && !node.tlsMode->isEmpty())
        tls << QStringLiteral("tls: ") + *node.tlsMode;
    if (node.version)
        tls << QStringLiteral("ver: ") + *node.version;
    if (!tls.isEmpty())
        lines << tls.join(QStringLiteral("  "));
    if (node.coreVersions && node.coreVersions->size() > 1) {
        QStringList hops;
        for (auto it = node.coreVersions->cbegin(); it != node.coreVersions->cend(); ++it)
            hops << it.key() + QLatin1Char(' ') + it.value();
        lines << QStringLiteral("hops: ") + hops.join(QStringLiteral(", "));
    }
    // A missing delay reads as 0, so a total of 120 alone gives "total: 120ms  delay: 0ms". The
    // mismatch only extends this line and is not shown without a total.
    if (node.totalMs) {
        QString line
            = QStringLiteral("total: %1ms  delay: %2ms").arg(*node.totalMs).arg(node.delayMs.value_or(0));
        if (node.mismatchMs)
            line += QStringLiteral("  mismatch: +%1ms").arg(*node.mismatchMs);
        lines << line;
    }
    if (node.lastTestError)
        lines << *node.lastTestError;
    return lines;
}

QString nodeRowTitle(const Node &node)
{
    QString title;
    if (node.name && !node.name->isEmpty())
        title = *node.name;
    else if (node.id && !node.id->isEmpty())
        title = *node.id;
    else
        title = node.ip.value_or(QString());
    if (node.provider && !node.provider->isEmpty())
        title += QStringLiteral(" (") + *node.provider + QLatin1Char(')');
    return title;
}

QString nodeRowColour(const Node &node, bool selected)
{
    if (!node.disabled)
        return {};
    return selected ? QStringLiteral("amber") : QStringLiteral("red");
}

QString countryMessageRichText(const QString &message, const QString &countryName)
{
    const QStringList parts = message.split(QStringLiteral("{{country}}"));
    QString out;
    // n placeholders give n + 1 parts, so the name goes before each part but the first. Message
    // and name are both escaped, so only the bold tags added here act as markup.
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += QStringLiteral("<b>") + countryName.toHtmlEscaped() + QStringLiteral("</b>");
        out += parts.at(i).toHtmlEscaped();
    }
    return out;
}
