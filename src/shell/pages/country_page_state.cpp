/*
 * Holds the country list with its search, and the page that switches between an automatic and a
 * chosen country. The list model keeps all named countries sorted and a filtered copy that the
 * view reads. The choice itself lives in NodeModel, so the page writes there and then emits
 * changed() to have its properties read again. Questions to the VPN and the warning dialog go
 * through the functions in m_connection, which setConnection() can replace.
 */
#include "shell/pages/country_page_state.h"

#include "connection/country_names.h"
#include "connection/node_model.h"
#include "connection/vpn_model.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/service_registry.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/theme/brand_theme.h"

#include <QCollator>

#include <algorithm>

// ---- CountryListModel ----

CountryListModel::CountryListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &CountryListModel::rebuild);
    rebuild();
}

void CountryListModel::rebuild()
{
    const QString language = LocaleModel::instance().language();
    m_all.clear();
    for (const QString &code : isoCountryCodes()) {
        const QString name = countryNameFor(code, language);
        // A code without a name in this language is left out of the list.
        if (!name.isEmpty())
            m_all.append({ code, name });
    }
    // Sorting follows the rules of the language, not the character codes: in German "Österreich"
    // comes before "Zypern", though the code of "Ö" is higher than that of "Z". Equal names keep
    // the order of the codes.
    QCollator collator(LocaleModel::localeOf(language));
    std::stable_sort(m_all.begin(), m_all.end(),
        [&collator](const Entry &a, const Entry &b) { return collator.compare(a.name, b.name) < 0; });
    // The shown entries are copies with the old names, so they have to be made again; a search in
    // progress stays in force.
    refilter();
}

void CountryListModel::refilter()
{
    // The shown list may change only between the begin and end calls, or attached views would work
    // with rows that are gone.
    beginResetModel();
    m_shown.clear();
    // Only the search ignores outer spaces; filter() still returns the text as typed. " de " finds
    // both the code "DE" and the name "Sweden".
    const QString needle = m_filter.trimmed();
    for (const Entry &entry : std::as_const(m_all)) {
        if (needle.isEmpty() || entry.name.contains(needle, Qt::CaseInsensitive)
            || entry.code.contains(needle, Qt::CaseInsensitive))
            m_shown.append(entry);
    }
    endResetModel();
}

void CountryListModel::setFilter(const QString &filter)
{
    // Setting the same text again neither resets the views nor emits the signal.
    if (filter == m_filter)
        return;
    m_filter = filter;
    refilter();
    Q_EMIT filterChanged();
}

QStringList CountryListModel::codes() const
{
    QStringList out;
    for (const Entry &entry : m_shown)
        out << entry.code;
    return out;
}

int CountryListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no rows below an entry, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant CountryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const Entry &entry = m_shown.at(index.row());
    if (role == CodeRole)
        return entry.code;
    if (role == NameRole)
        return entry.name;
    return {};
}

QHash<int, QByteArray> CountryListModel::roleNames() const
{
    return { { CodeRole, "code" }, { NameRole, "name" } };
}

// ---- CountryPageState ----

CountryPageState::CountryPageState(VpnModel *vpn, QObject *parent)
    : QObject(parent)
    , m_vpn(vpn ? vpn : ServiceRegistry::instance().find<VpnModel>())
    , m_countries(new CountryListModel(this))
{
    // The VPN model is checked on each call, since the guarded pointer turns null when the model
    // is destroyed.
    m_connection.connected = [this] { return m_vpn && m_vpn->connected(); };
    m_connection.detectPublicIp = [this] {
        if (m_vpn)
            spawnGuarded(m_vpn->detectPublicIp());
    };
    // Finishes when the dialog does and drops its answer. It captures nothing of the page, which
    // may be gone by then.
    m_connection.warn = [](PopupDialogState *warning) -> QCoro::Task<> {
        QCoro::Task<QVariant> shown = DialogHost::instance().show(QStringLiteral("PopupDialog"), warning);
        co_await std::move(shown);
    };
    // The texts are translated on each read, so a language change only needs the signal.
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &CountryPageState::changed);
}

QString CountryPageState::title() const
{
    return translated(QStringLiteral("country_title"));
}

QString CountryPageState::automaticTitle() const
{
    return translated(QStringLiteral("country_set_automatically"));
}

bool CountryPageState::automatic() const
{
    return NodeModel::countryAuto();
}

QString CountryPageState::countryTitle() const
{
    return LocaleModel::instance().translateFirst(
        { QStringLiteral("setting_country"), QStringLiteral("menu_country") });
}

QString CountryPageState::countrySubtitle() const
{
    return countryDisplayName();
}

QColor CountryPageState::chevronColor() const
{
    return currentTheme()->isSibling() ? QColor(Qt::black) : QColor(Qt::white);
}

QString CountryPageState::searchLabel() const
{
    return translated(QStringLiteral("search_label"));
}

QCoro::Task<> CountryPageState::setAutomaticTask(bool on)
{
    // The page can be destroyed while the warning is open; the guard tells the resumed code
    // whether it still exists.
    const ResumeGuard self(this);
    // Switching off needs no connection check and leaves the chosen country as it is.
    if (!on) {
        NodeModel::setCountryAutomatic(false);
        Q_EMIT changed();
        co_return;
    }
    // Without a connected function the tunnel counts as down. A replacement that supplies one must
    // supply warn as well, as it is called below without a check.
    if (m_connection.connected && m_connection.connected()) {
        // The detection would see the tunnel's address: nothing changes.
        auto *dialog = new PopupDialogState;
        dialog->setHeaderView(QStringLiteral("WarningDialogIcon"));
        dialog->setTitle(translated(QStringLiteral("country_fetch_failed")));
        dialog->setTitleColor(QColor::fromRgba(0xFFFBC02D));
        dialog->setMessage(translated(QStringLiteral("country_vpn_connected")));
        Q_EMIT changed(); // the switch goes back to off
        QCoro::Task<> shown = m_connection.warn(dialog);
        co_await std::move(shown);
        if (!self)
            co_return;
        co_return;
    }
    NodeModel::setCountryAutomatic(true);
    const QString detected = NodeModel::detectedCountry();
    // A country that is already known is taken at once. Otherwise a detection is started, and this
    // task ends without waiting for its result.
    if (!detected.isEmpty())
        NodeModel::setChosenCountry(detected);
    else if (m_connection.detectPublicIp)
        m_connection.detectPublicIp();
    if (self)
        Q_EMIT changed();
}

void CountryPageState::setAutomatic(bool on)
{
    spawnGuarded(setAutomaticTask(on));
}

void CountryPageState::openPicker()
{
    if (automatic())
        return;
    // Clearing the old search before opening lets the picker start with the full list.
    m_countries->setFilter(QString());
    m_pickerOpen = true;
    Q_EMIT changed();
}

void CountryPageState::closePicker()
{
    m_pickerOpen = false;
    Q_EMIT changed();
}

void CountryPageState::pickCountry(const QString &code)
{
    // The choice is stored before the signal, so one changed() both closes the picker and updates
    // the subtitle. The code is not checked here and should be one from the list.
    NodeModel::setChosenCountry(code);
    m_pickerOpen = false;
    Q_EMIT changed();
}
