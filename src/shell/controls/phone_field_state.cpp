/*
 * Keeps the state behind a phone number field: the number, the typed text, the caret and the
 * countries on offer. The constructor lists the countries in their configured order and fills in a
 * missing dial code. An edit goes through textEdited(), which has numberOf() parse the text and
 * then keeps the text or replaces it with the national part. setText() and setCurrent() take
 * values from outside and do not emit reported(). The free functions pick the countries and the
 * number to start with.
 */
#include "shell/controls/phone_field_state.h"

#include "core/helpers.h"

#include "api/config_consts.h"
#include "connection/country_names.h"
#include "core/locale_model.h"
#include "shell/controls/phone_rules.h"

#include <QLocale>

#include <algorithm>

namespace {
// Without a value the system's region counts; a value that is an empty string stands for a device
// without a region.
std::optional<QString> &regionOverride()
{
    static std::optional<QString> region;
    return region;
}

} // namespace

// An unset configuration value gives CN alone; "cn| us" gives CN and US.
QStringList configuredPhoneCountries()
{
    const QVariant value = ConfigConsts::value(QStringLiteral("phone_countries"));
    if (!value.isValid() || value.isNull())
        return { QStringLiteral("CN") };
    QStringList list;
    for (const QString &part : value.toString().toUpper().split(QLatin1Char('|'), Qt::SkipEmptyParts))
        list << part.trimmed();
    return list;
}

// Listed countries come before the others and keep the order of the list; the others go by name.
// With the priority CN, US, comparing US with FR gives -1 and US with CN gives 1.
int comparePhoneCountries(
    const PhoneCountryList::Country &a, const PhoneCountryList::Country &b, const QStringList &priority)
{
    const qsizetype ia = priority.indexOf(a.iso);
    const qsizetype ib = priority.indexOf(b.iso);
    if (ia >= 0 && ib >= 0)
        return int(ia - ib);
    if (ia >= 0)
        return -1;
    if (ib >= 0)
        return 1;
    return QString::compare(a.name, b.name);
}

// Retired codes become their successors: "zr" is upper-cased to ZR and gives CD. A code that is
// not in the table comes back in upper case.
QString canonicalRegion(const QString &region)
{
    static const QHash<QString, QString> retired { { QStringLiteral("BU"), QStringLiteral("MM") },
        { QStringLiteral("DD"), QStringLiteral("DE") }, { QStringLiteral("FX"), QStringLiteral("FR") },
        { QStringLiteral("TP"), QStringLiteral("TL") }, { QStringLiteral("YD"), QStringLiteral("YE") },
        { QStringLiteral("ZR"), QStringLiteral("CD") } };
    const QString upper = region.toUpper();
    return retired.value(upper, upper);
}

QString deviceRegion()
{
    if (regionOverride())
        return canonicalRegion(*regionOverride());
    const QString name = QLocale::system().name(); // "fr_FR"
    // A locale name without a region, such as "C", gives an empty string.
    const qsizetype sep = name.indexOf(QLatin1Char('_'));
    return sep < 0 ? QString() : canonicalRegion(name.mid(sep + 1));
}

void setDeviceRegionForTests(const std::optional<QString> &region)
{
    regionOverride() = region;
}

// The result includes the plus sign; it is empty for a region without a code, and callers test for
// that.
QString dialCodeOf(const QString &isoCode)
{
    const int code = PhoneRules::countryCodeForRegion(isoCode);
    return code > 0 ? QStringLiteral("+%1").arg(code) : QString();
}

QString phoneCountryName(const QString &isoCode, const QString &language)
{
    const QString name = countryNameFor(isoCode, language);
    return name.isEmpty() ? isoCode : name;
}

PhoneNumber initialPhoneNumber(
    const std::optional<PhoneNumber> &phone, const QStringList &configuredCountries)
{
    auto empty = [](const QString &iso) {
        const QString dial = dialCodeOf(iso);
        return PhoneNumber { std::nullopt, dial.isEmpty() ? std::nullopt : std::optional(dial),
            iso.isEmpty() ? std::nullopt : std::optional(iso) };
    };
    if (!phone) {
        const QVariant configured = ConfigConsts::value(QStringLiteral("default_iso_code"));
        const QString iso
            = configured.isValid() && !configured.isNull() ? configured.toString().toUpper() : deviceRegion();
        return empty(iso);
    }
    // A number from a country that is not on the list is dropped, and the field starts empty with
    // the first listed country. With an empty list the number is taken as it is.
    if (!configuredCountries.isEmpty() && !configuredCountries.contains(phone->isoCode.value_or(QString())))
        return empty(configuredCountries.first());
    return *phone;
}

PhoneCountryList::PhoneCountryList(QObject *parent)
    : QAbstractListModel(parent)
{ }

void PhoneCountryList::setCountries(const QList<Country> &countries)
{
    m_all = countries;
    refill();
}

void PhoneCountryList::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    refill();
    Q_EMIT filterChanged();
}

void PhoneCountryList::refill()
{
    beginResetModel();
    m_shown.clear();
    // Trimmed, so a filter of blanks shows every country. The dial code is searched as text: both
    // "86" and "+86" find "+86".
    const QString needle = m_filter.trimmed();
    for (const Country &country : m_all) {
        if (needle.isEmpty() || country.name.contains(needle, Qt::CaseInsensitive)
            || country.iso.contains(needle, Qt::CaseInsensitive) || country.dial.contains(needle))
            m_shown.append(country);
    }
    endResetModel();
}

int PhoneCountryList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant PhoneCountryList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const Country &country = m_shown.at(index.row());
    switch (role) {
    case IsoRole:
        return country.iso;
    case DialRole:
        return country.dial;
    case NameRole:
        return country.name;
    case FlagRole:
        return QStringLiteral("qrc:/assets/images/flags/%1.svg").arg(country.iso.toLower());
    default:
        return {};
    }
}

QHash<int, QByteArray> PhoneCountryList::roleNames() const
{
    return { { IsoRole, "iso" }, { DialRole, "dial" }, { NameRole, "name" }, { FlagRole, "flag" } };
}

PhoneFieldState::PhoneFieldState(
    const PhoneNumber &current, const QStringList &countries, bool editable, QObject *parent)
    : QObject(parent)
    , m_current(current)
    , m_editable(editable)
{
    const QStringList offered = countries.isEmpty() ? QStringList { QStringLiteral("CN") } : countries;
    const QString language = LocaleModel::instance().language();
    QList<PhoneCountryList::Country> list;
    for (const QString &iso : offered) {
        const QString dial = dialCodeOf(iso);
        if (dial.isEmpty())
            continue;
        list.append({ iso, dial, phoneCountryName(iso, language) });
    }
    // Each entry comes from `offered`, so the result is the configured order. A code listed twice
    // compares equal, and the stable sort leaves the two as they were.
    std::stable_sort(list.begin(), list.end(),
        [&offered](const auto &a, const auto &b) { return comparePhoneCountries(a, b, offered) < 0; });
    m_countries.setCountries(list);
    if (!m_current.dialCode && m_current.isoCode) {
        const QString dial = dialCodeOf(*m_current.isoCode);
        if (!dial.isEmpty())
            m_current.dialCode = dial;
    }
    m_text = m_current.phoneNumber ? nationalPart(m_current) : QString();
    m_caret = int(m_text.size());
}

QString PhoneFieldState::flag() const
{
    const QString iso = isoCode();
    return iso.isEmpty() ? QString() : QStringLiteral("qrc:/assets/images/flags/%1.svg").arg(iso.toLower());
}

QString PhoneFieldState::label(const QString &key) const
{
    return LocaleModel::instance().translate(key);
}

// The text is not parsed here: m_current stays as it was, and the caret goes to the end.
void PhoneFieldState::setText(const QString &text)
{
    m_text = text;
    m_caret = int(text.size());
    Q_EMIT textChanged();
}

void PhoneFieldState::setCurrent(const PhoneNumber &number)
{
    m_current = number;
    if (!m_current.dialCode && m_current.isoCode) {
        const QString dial = dialCodeOf(*m_current.isoCode);
        if (!dial.isEmpty())
            m_current.dialCode = dial;
    }
    Q_EMIT countryChanged();
}

QString PhoneFieldState::nationalPart(const PhoneNumber &number)
{
    QString text = number.phoneNumber.value_or(QString());
    // The dial code carries its plus sign: "+86123" without "+86" leaves "123".
    if (number.dialCode && !number.dialCode->isEmpty())
        text.remove(*number.dialCode);
    return text;
}

PhoneNumber PhoneFieldState::numberOf(const QString &text, const QString &isoCode)
{
    const QString fallbackDial = dialCodeOf(isoCode);
    PhoneNumber number { std::nullopt, fallbackDial.isEmpty() ? std::nullopt : std::optional(fallbackDial),
        isoCode.isEmpty() ? std::nullopt : std::optional(isoCode) };
    const QString digits = digitsOf(text);
    if (digits.isEmpty())
        return number;
    const std::optional<PhoneRules::Parsed> parsed = PhoneRules::parse(text, isoCode);
    if (!parsed) {
        // When parse() finds no number, the digits are still kept behind the dial code of the
        // given country: "138" with CN gives "+86138".
        number.phoneNumber = fallbackDial + digits;
        return number;
    }
    const QString dial = QStringLiteral("+%1").arg(parsed->countryCode);
    number.dialCode = dial;
    number.phoneNumber = dial + parsed->nationalNumber;
    // The country changes only with the dial code. Where regions share one, as the US and Canada
    // share +1, the chosen region stays.
    if (dial != fallbackDial) {
        const QString region = PhoneRules::regionForCountryCode(parsed->countryCode);
        if (!region.isEmpty())
            number.isoCode = region;
    }
    return number;
}

void PhoneFieldState::textEdited(const QString &text, int caret)
{
    const PhoneNumber reportedByControl = numberOf(text, isoCode());
    m_current = reportedByControl;
    m_text = text;
    m_caret = caret;
    // The text already is the national part, so it needs no replacing and the caret stays where
    // the control put it.
    if (text == nationalPart(reportedByControl)) {
        Q_EMIT countryChanged();
        Q_EMIT reported(m_current);
        return;
    }
    // Example with CN: "86123" parsed as "+86123" gets the field number "+8686123", whose national
    // part is again the typed text. reported() is not emitted in this case.
    if (reportedByControl.phoneNumber && QLatin1Char('+') + text == *reportedByControl.phoneNumber) {
        // The whole number typed without "+": only the field's own number
        // follows it.
        m_current.phoneNumber = reportedByControl.dialCode.value_or(QString()) + text;
        Q_EMIT countryChanged();
        return;
    }
    // Counts the characters before the caret that are neither blanks nor plus signs: in "12 34"
    // with the caret at 4 that is 3. A negative caret passes through unchanged.
    int c = caret;
    if (c >= 0) {
        int kept = 0;
        for (int i = 0; i < c && i < text.size(); ++i)
            if (!text.at(i).isSpace() && text.at(i) != QLatin1Char('+'))
                ++kept;
        c = kept;
    }
    const QString replaced = nationalPart(reportedByControl);
    int n = std::min(c, int(replaced.size()));
    if (n >= 0) {
        // Steps back to the longest beginning that the typed and the new text share, at most n
        // characters.
        while (n >= 1 && text.left(n) != replaced.left(n))
            --n;
    }
    m_text = replaced;
    // A negative caret from the control puts the caret at the end of the new text.
    m_caret = n < 0 ? int(replaced.size()) : n;
    Q_EMIT textChanged();
    Q_EMIT countryChanged();
    Q_EMIT reported(m_current);
}

void PhoneFieldState::chooseCountry(const QString &isoCode)
{
    if (!m_editable || isoCode == this->isoCode())
        return;
    const QString dial = dialCodeOf(isoCode);
    // What was typed is kept under the new dial code. m_text itself does not change, so
    // textChanged() is not emitted.
    const QString digits = digitsOf(m_text);
    m_current = PhoneNumber { digits.isEmpty() ? std::nullopt : std::optional(dial + digits),
        dial.isEmpty() ? std::nullopt : std::optional(dial), isoCode };
    Q_EMIT countryChanged();
    Q_EMIT reported(m_current);
}
