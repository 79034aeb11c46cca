/*
 * Edits the split routing rules of one mode at a time. The page state follows the mode key and
 * makes an editor only for a mode whose filter mentions "domain". The editor keeps no copy of the
 * rules: it reads the shared JSON by mode, writes the changed list back and calls its save
 * callback, through which the page stores everything and, while connected, asks for a notice.
 * Logos arrive later through callbacks and are written into the same JSON. Those callbacks hold
 * guarded pointers, because a change of mode deletes the editor.
 */
#include "connection/pages/split_rules_page_state.h"

#include "connection/routing_modes.h"
#include "connection/split_rules.h"
#include "connection/vpn_model.h"
#include "content/web_logos.h"
#include "core/app_log.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"

#include <QUrl>

#include <exception>
#include <memory>

std::chrono::milliseconds SplitRulesPageState::noticeDuration { 3000 };
std::chrono::milliseconds SplitRuleEditorState::errorDuration { 3000 };

namespace {

// A site's logo from the server; calls back exactly once with it or "".
void fetchLogo(const QString &site, int index, std::function<void(const QString &logo, int index)> done)
{
    spawnGuarded(WebLogos::fetchWebLogo(LocaleModel::instance(), index, site, std::move(done)));
}

const QString kDefaultName = QStringLiteral("default");

// Gives an empty list when "aliasURL" is missing or not an array. Elements go through QVariant, so
// a number such as 5 becomes "5".
QStringList aliasesOf(const QJsonObject &entry)
{
    QStringList out;
    const QJsonValue value = entry.value(QStringLiteral("aliasURL"));
    if (value.isArray())
        for (const QJsonValue &alias : value.toArray())
            out << alias.toVariant().toString();
    return out;
}

QString logoOf(const QJsonObject &entry)
{
    // A missing logo and one that isn't a string both give "", which fetchPopularSiteLogos() takes
    // as still to be fetched.
    const QJsonValue value = entry.value(QStringLiteral("logo"));
    return value.isString() ? value.toString() : QString();
}

bool hasName(const QJsonArray &list, const QString &name, Qt::CaseSensitivity cs)
{
    // The isString() test matters because toString() turns a missing name into "", which would
    // otherwise match an empty name.
    for (const QJsonValue &value : list)
        if (value.isObject()
            && value.toObject().value(QStringLiteral("name")).toString().compare(name, cs) == 0
            && value.toObject().value(QStringLiteral("name")).isString())
            return true;
    return false;
}

} // namespace

SplitRulesPageState::SplitRulesPageState(VpnModel *vpn, QObject *parent)
    : QObject(parent)
    , m_vpn(vpn ? vpn : ServiceRegistry::instance().find<VpnModel>())
{ }

void SplitRulesPageState::setModeKey(const QString &key)
{
    if (key == m_modeKey) {
        // Same mode: the editor and its input stay; only the texts may have changed.
        Q_EMIT changed();
        return;
    }
    // The old editor is deleted at once, together with its typed text and error timer. Logo
    // requests still running find their QPointer null.
    m_modeKey = key;
    delete m_editor;
    m_editor = nullptr;
    const auto entry = routingModeEntry(m_vpn ? m_vpn->routingModeTable() : routingModeTable(), key);
    // A substring test, so a filter that lists "domain" among other things also gets an editor. An
    // unknown key yields no entry and leaves m_editor null.
    if (entry && entry->value(QStringLiteral("filter")).toString().contains(QLatin1String("domain"))) {
        QPointer<SplitRulesPageState> self(this);
        m_editor = new SplitRuleEditorState(
            key,
            [self] {
                if (self)
                    self->saveSplitRouteRules();
            },
            this);
    }
    Q_EMIT changed();
}

QString SplitRulesPageState::title() const
{
    return translated(QStringLiteral("routing_mode_rules_title"));
}

QString SplitRulesPageState::modeName() const
{
    return m_modeKey.isEmpty() ? QString() : translated(m_modeKey + QStringLiteral("_mode"));
}

void SplitRulesPageState::saveSplitRouteRules()
{
    // Called from inside the editor's callback, so a failed save is logged here instead of
    // throwing through the edit; the notice is then skipped. The leading :: picks the free
    // function, which this method's own name would hide.
    try {
        ::saveSplitRouteRules(routeRulesByMode());
        if (m_vpn && m_vpn->connected())
            showUpdateNotice();
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("Failed to save splitRouteRules: ") + QString::fromUtf8(error.what()));
    }
}

void SplitRulesPageState::showUpdateNotice()
{
    // Several edits in a row ask for one notice: the flag stays set until noticeClosed() is
    // called. Whoever shows the notice must make that call, or no further one is requested.
    if (m_noticeShown)
        return;
    m_noticeShown = true;
    Q_EMIT changed();
    Q_EMIT noticeRequested(
        translated(QStringLiteral("routing_rules_update_notice")), int(noticeDuration.count()));
}

void SplitRulesPageState::noticeClosed()
{
    if (!m_noticeShown)
        return;
    m_noticeShown = false;
    Q_EMIT changed();
}

SplitRuleEditorState::SplitRuleEditorState(QString modeKey, std::function<void()> onSave, QObject *parent)
    : QObject(parent)
    , m_modeKey(std::move(modeKey))
    , m_onSave(std::move(onSave))
{
    // Each error runs out once; the handler drops the key along with the flag, so errorText()
    // turns empty again.
    m_errorTimer.setSingleShot(true);
    connect(&m_errorTimer, &QTimer::timeout, this, [this] {
        m_errorShown = false;
        m_errorKey.clear();
        Q_EMIT rebuilt();
    });
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &SplitRuleEditorState::rebuilt);
    fetchPopularSiteLogos();
}

// The timer is a member: closing the editor cancels a pending one with it.
SplitRuleEditorState::~SplitRuleEditorState() = default;

void SplitRuleEditorState::setText(const QString &text)
{
    // Unchanged text emits nothing, so a field that writes back the value it has just received
    // starts no loop.
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT rebuilt();
}

QStringList SplitRuleEditorState::matchTypeLabels() const
{
    QStringList out;
    for (const QString &type : m_matchTypes)
        out << translated(QStringLiteral("regex_operator_") + type);
    return out;
}

void SplitRuleEditorState::setMatchType(const QString &type)
{
    // A type outside the known list is ignored and the current one stays.
    if (!m_matchTypes.contains(type) || type == m_matchType)
        return;
    m_matchType = type;
    Q_EMIT rebuilt();
}

QString SplitRuleEditorState::errorText() const
{
    // The key is stored and translated on reading, so an error on screen follows a change of
    // language.
    return m_errorKey.isEmpty() ? QString() : translated(m_errorKey);
}

QVariantMap SplitRuleEditorState::texts() const
{
    QVariantMap out;
    for (const char *key : { "split_routing_selected_domain_rules", "split_routing_add_rule_title",
             "split_routing_add_domain_rule_hint", "split_routing_popular_sites_title" })
        out.insert(QString::fromLatin1(key), translated(QString::fromLatin1(key)));
    return out;
}

QJsonArray SplitRuleEditorState::modeRules() const
{
    // A mode with no stored array reads as an empty list, so the first rule added creates it.
    const QJsonValue value = routeRulesByMode().value(m_modeKey);
    return value.isArray() ? value.toArray() : QJsonArray();
}

void SplitRuleEditorState::storeModeRules(const QJsonArray &list)
{
    // The whole object is read, one mode is replaced and the object is set back, which keeps the
    // other modes' rules. Nothing is saved until m_onSave runs.
    QJsonObject all = routeRulesByMode();
    all.insert(m_modeKey, list);
    setRouteRulesByMode(all);
}

QString SplitRuleEditorState::ruleSubtitle(const QJsonObject &rule)
{
    const QStringList aliases = aliasesOf(rule);
    bool networks = !aliases.isEmpty();
    for (const QString &alias : aliases)
        networks = networks && isIpOrCidr(alias);
    if (networks)
        return translated(QStringLiteral("cidr_rule_label"));
    // A rule without a match type is described as "contains".
    const QJsonValue type = rule.value(QStringLiteral("matchType"));
    const QString typeText
        = type.isUndefined() || type.isNull() ? QStringLiteral("contains") : type.toVariant().toString();
    return translated(QStringLiteral("regex_operator")) + QStringLiteral(": ")
        + translated(QStringLiteral("regex_operator_") + typeText);
}

QString SplitRuleEditorState::describe(const QJsonObject &entry)
{
    // The default entry's translated text wins, then the entry's own "desc", then its aliases,
    // joined as in "a.com, b.com".
    if (entry.value(QStringLiteral("name")).toString() == kDefaultName)
        return translated(QStringLiteral("split_routing_rules_desc"));
    const QJsonValue desc = entry.value(QStringLiteral("desc"));
    if (desc.isString())
        return desc.toString();
    return aliasesOf(entry).join(QStringLiteral(", "));
}

QVariantList SplitRuleEditorState::rules() const
{
    QVariantList out;
    // Rows keep the order of the stored list, so a row's position is the index removeRule()
    // expects. The loading lookup lowers the name because addRule() inserts it that way.
    for (const QJsonValue &value : modeRules()) {
        const QJsonObject rule = value.toObject();
        const QString name = rule.value(QStringLiteral("name")).toString();
        const bool isDefault = name == kDefaultName;
        out << QVariantMap { { QStringLiteral("name"), name },
            { QStringLiteral("title"),
                isDefault ? translated(QStringLiteral("split_routing_rules_label")) : name },
            { QStringLiteral("subtitle"), isDefault ? QString() : ruleSubtitle(rule) },
            { QStringLiteral("logo"), logoOf(rule) },
            { QStringLiteral("loading"), m_ruleLogoLoading.contains(name.toLower()) },
            { QStringLiteral("description"), describe(rule) } };
    }
    return out;
}

QStringList SplitRuleEditorState::ruleNames() const
{
    QStringList out;
    for (const QJsonValue &value : modeRules())
        out << value.toObject().value(QStringLiteral("name")).toString();
    return out;
}

QVariantList SplitRuleEditorState::sites() const
{
    const QJsonArray list = modeRules();
    const QJsonArray all = popularSites();
    QVariantList out;
    // The position i is also the key in m_siteLogoLoading, so rows must follow popularSites() one
    // for one. That is why a site already in the rules is marked hidden instead of being left out.
    for (int i = 0; i < all.size(); ++i) {
        const QJsonObject site = all.at(i).toObject();
        const QString name = site.value(QStringLiteral("name")).toString();
        out << QVariantMap { { QStringLiteral("name"), name },
            { QStringLiteral("title"),
                name == kDefaultName ? translated(QStringLiteral("split_routing_rules_label")) : name },
            { QStringLiteral("logo"), logoOf(site) },
            { QStringLiteral("loading"), m_siteLogoLoading.contains(i) },
            { QStringLiteral("hidden"), hasName(list, name, Qt::CaseSensitive) },
            { QStringLiteral("description"), describe(site) } };
    }
    return out;
}

void SplitRuleEditorState::addRule()
{
    QString t = m_text.trimmed();
    if (!isIpOrCidr(t)) {
        const QUrl url(t, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty())
            t = url.host();
    }
    if (t.isEmpty()) {
        showError(QStringLiteral("required_field_empty"));
        return;
    }
    QJsonArray list = modeRules();
    // Letter case is ignored, so "Example.com" is refused when "example.com" is there. Both error
    // exits leave the typed text in place for correcting.
    if (hasName(list, t, Qt::CaseInsensitive)) {
        showError(QStringLiteral("duplicate_entry_msg"));
        return;
    }
    // A valid rule removes an earlier error at once instead of letting it run out its time.
    m_errorTimer.stop();
    m_errorShown = false;
    m_errorKey.clear();
    // New rules go to the front of the list, with the name as their only alias.
    list.prepend(QJsonObject { { QStringLiteral("name"), t },
        { QStringLiteral("aliasURL"), QJsonArray { t } }, { QStringLiteral("matchType"), m_matchType } });
    storeModeRules(list);
    // Marked before the request starts, since the callback is what removes the mark; the other
    // order could leave a rule loading for good.
    m_ruleLogoLoading.insert(t.toLower());
    QPointer<SplitRuleEditorState> self(this);
    fetchLogo(t, 0, [self, t](const QString &logo, int) {
        if (self)
            self->onRuleLogo(t, logo);
    });
    m_text.clear();
    Q_EMIT rebuilt();
    if (m_onSave)
        m_onSave();
}

void SplitRuleEditorState::onRuleLogo(const QString &name, const QString &logo)
{
    m_ruleLogoLoading.remove(name.toLower());
    if (logo.isEmpty()) {
        Q_EMIT rebuilt();
        return;
    }
    // The list is read afresh and searched by name, because rules may have been added or removed
    // during the fetch and an old index could hit the wrong one. A rule removed meanwhile gets no
    // logo.
    QJsonArray list = modeRules();
    for (int i = 0; i < list.size(); ++i) {
        QJsonObject rule = list.at(i).toObject();
        if (rule.value(QStringLiteral("name")).toString().compare(name, Qt::CaseInsensitive) == 0) {
            rule.insert(QStringLiteral("logo"), logo);
            list.replace(i, rule);
            storeModeRules(list);
            break;
        }
    }
    Q_EMIT rebuilt();
    if (m_onSave)
        m_onSave();
}

void SplitRuleEditorState::logoFailed()
{
    debugLog(QStringLiteral("Split rule logo does not decode"));
}

void SplitRuleEditorState::showError(const QString &key)
{
    // Repeating the same error keeps the running timer, so repeated tries don't prolong it. A
    // different error replaces the text and gets the full duration.
    if (m_errorShown && m_errorKey == key)
        return;
    m_errorTimer.stop();
    m_errorShown = true;
    m_errorKey = key;
    Q_EMIT rebuilt();
    m_errorTimer.start(errorDuration);
}

void SplitRuleEditorState::addPopularSite(const QString &name)
{
    QJsonArray list = modeRules();
    // A site already among the rules is skipped silently, with no error as addRule() would show.
    if (hasName(list, name, Qt::CaseInsensitive))
        return;
    for (const QJsonValue &value : popularSites()) {
        if (value.toObject().value(QStringLiteral("name")).toString() == name) {
            // The whole site object is copied, including any logo already fetched, so no request
            // is made for the new rule.
            list.prepend(value);
            storeModeRules(list);
            if (m_onSave)
                m_onSave();
            Q_EMIT rebuilt();
            return;
        }
    }
}

void SplitRuleEditorState::removeRule(int index)
{
    const QJsonValue value = routeRulesByMode().value(m_modeKey);
    if (!value.isArray())
        return;
    QJsonArray list = value.toArray();
    // With three rules, indexes 0 to 2 are accepted; a stale or negative one changes nothing.
    if (index < 0 || index >= list.size())
        return;
    list.removeAt(index);
    storeModeRules(list);
    if (m_onSave)
        m_onSave();
    Q_EMIT rebuilt();
}

void SplitRuleEditorState::fetchPopularSiteLogos()
{
    const QJsonArray all = popularSites();
    QPointer<SplitRuleEditorState> self(this);
    for (int i = 0; i < all.size(); ++i) {
        const QJsonObject site = all.at(i).toObject();
        const QStringList aliases = aliasesOf(site);
        // Without an alias there is nothing to ask a logo for, and a site that already has one
        // needs no request. As fetched logos are put back into popularSites(), a later editor asks
        // only for those still absent.
        if (aliases.isEmpty() || !logoOf(site).isEmpty())
            continue;
        m_siteLogoLoading.insert(i);
        ++m_siteFetchesPending;
        fetchLogo(aliases.first(), i,
            [self, name = site.value(QStringLiteral("name")).toString()](const QString &logo, int index) {
                if (!logo.isEmpty()) {
                    // Kept for the process even when the editor has closed.
                    QJsonArray sites = popularSites();
                    // The list may have been replaced during the fetch, so both position and name
                    // must match. If position 2 now holds another site, the logo is dropped rather
                    // than given to the wrong one.
                    if (index >= 0 && index < sites.size()
                        && sites.at(index).toObject().value(QStringLiteral("name")).toString() == name) {
                        QJsonObject site = sites.at(index).toObject();
                        site.insert(QStringLiteral("logo"), logo);
                        sites.replace(index, site);
                        setPopularSites(sites);
                    }
                }
                // Storing the logo above needs no editor; the marks and the counter below do.
                if (!self)
                    return;
                self->m_siteLogoLoading.remove(index);
                // Views are told when the pending count reaches zero, not for each logo: with four
                // requests outstanding, the first three answers only lower the count. Each
                // callback must therefore run exactly once, even on failure.
                if (--self->m_siteFetchesPending == 0)
                    Q_EMIT self->rebuilt();
            });
    }
}
