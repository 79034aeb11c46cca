/*
 * Reads a price plan from its catalogue JSON, writes it back out, and turns amounts into text in
 * the app language. The reading helpers throw StopReading, which Plan::fromJson catches, so the
 * order of its assignments decides what survives a bad value. Prices stay in cents inside the
 * plan's map; priceFromMap divides by 100, formatPlanPrice snaps the result to its grid, and
 * formatCurrencyDecimal hands exact decimal text to ICU. ICU formatters and the locale name are
 * cached per thread, so formatting takes no lock.
 */
#include "store/plan.h"

#include "core/app_values.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/traced_exception.h"

#include <QJsonDocument>

#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// Ends the reading of a plan at the first value it cannot take.
struct StopReading
{
};

// A decimal number as written ("3.5", " 12 ", 12); none when it is no number.
// A number that is written but not finite ends the reading.
std::optional<double> decimalOf(const QJsonValue &value)
{
    // Missing is kept apart from unreadable here, so that each caller can choose its own default,
    // such as 100 for the weight.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isDouble()) {
        if (!std::isfinite(value.toDouble()))
            throw StopReading {};
        return value.toDouble();
    }
    bool ok = false;
    const double real = jsonText(value).trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    if (!std::isfinite(real))
        throw StopReading {};
    return real;
}

// Ends the reading when the number has no integer form, instead of storing a made-up one.
qint64 truncatedOf(double real)
{
    const std::optional<qint64> whole = truncatedInteger(real);
    if (!whole)
        throw StopReading {};
    return *whole;
}

// Truncated toward zero; `fallback` when missing or (with `lenient`) no number.
qint64 wholeOf(const QJsonValue &value, bool lenient)
{
    // A missing value is 0 in both modes. `lenient` matters for a value that is written but is no
    // number: "abc" then gives 0, and without it ends the reading. A non-finite number ends the
    // reading either way, because decimalOf throws first.
    if (value.isUndefined() || value.isNull())
        return 0;
    const std::optional<double> real = decimalOf(value);
    if (!real) {
        if (lenient)
            return 0;
        throw StopReading {};
    }
    return truncatedOf(*real);
}

// Takes the map itself or a text holding one, such as "{\"rmb\":1990}". A missing value gives an
// empty map, so Plan::prices is set after this step; a text that parses to something else, such as
// "[1]", ends the reading.
QJsonObject pricesOf(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return QJsonObject();
    if (value.isObject())
        return value.toObject();
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(jsonText(value).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw StopReading {};
    return doc.object();
}

// A text starting with "{" is tried as a per-language map. Unlike in pricesOf, a failed parse is
// harmless: the text itself stays the name. A missing name passes through as Undefined, which
// toJson turns into null.
QJsonValue nameOf(const QJsonValue &value)
{
    if (value.isString() && value.toString().startsWith(QLatin1Char('{'))) {
        QJsonParseError error {};
        const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject())
            return doc.object();
    }
    return value;
}

QString fromUnicode(const icu::UnicodeString &text)
{
    // Both sides hold UTF-16, so the cast converts nothing. The length is passed because the ICU
    // buffer need not end in a zero, and QString copies the characters, so the result outlives
    // `text`.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// ICU's name of the app language: "en", "zh_Hans".
std::string icuLocaleName()
{
    thread_local QString language;
    thread_local std::string name;
    const QString current = AppValues::currentLanguage();
    // The empty check covers the first call on a thread, when `language` is still empty and could
    // equal an empty current language.
    if (current != language || name.empty()) {
        language = current;
        name = LocaleModel::localeOf(current).name().toStdString();
    }
    return name;
}

// The shortest decimal text that reads back as the same double.
QString shortestDecimal(double amount)
{
    // QString::number would write "inf" or "nan" here; 0 keeps the result a plain decimal text.
    if (!std::isfinite(amount))
        amount = 0;
    // The 'f' format avoids an exponent, and the shortest form writes 0.1 as "0.1" without its
    // binary tail.
    return QString::number(amount, 'f', QLocale::FloatingPointShortest);
}
} // namespace

// Moving an assignment changes which fields survive a bad value. If "price" is an unreadable text,
// id, pid, type, method and weight are kept, while the name, durations and flags stay at their
// defaults. The display amounts and flags come from inside the price map; time, flow and link come
// from the plan map.
Plan Plan::fromJson(const QJsonObject &map)
{
    Plan plan;
    try {
        const QJsonValue id = map.value(QStringLiteral("id"));
        plan.id = optionalJsonText(id);
        // "ID" is consulted when "id" is absent; an "id" that is present but null does not fall
        // back.
        if (id.isUndefined())
            plan.id = optionalJsonText(map.value(QStringLiteral("ID")));
        plan.pid = optionalJsonText(map.value(QStringLiteral("pid")));
        plan.type = optionalJsonText(map.value(QStringLiteral("type")));
        plan.method = optionalJsonText(map.value(QStringLiteral("method")));
        plan.weight = decimalOf(map.value(QStringLiteral("weight"))).value_or(100);
        plan.prices = pricesOf(map.value(QStringLiteral("price")));
        // The reference points into plan.prices, so that member must not be reassigned while the
        // lines below read from it.
        const QJsonObject &prices = *plan.prices;
        plan.rmb = wholeOf(prices.value(QStringLiteral("rmb")), false);
        plan.rmbDisplay = wholeOf(prices.value(QStringLiteral("rmb_display")), false);
        plan.time = wholeOf(map.value(QStringLiteral("time")), true);
        plan.timeDisplay = wholeOf(prices.value(QStringLiteral("time_display")), false);
        plan.showDiscountRate = isTruthy(prices.value(QStringLiteral("show_discount_rate")));
        plan.showUnitPrice = isTruthy(prices.value(QStringLiteral("show_unit_price")));
        plan.popular = isTruthy(prices.value(QStringLiteral("popular")));
        plan.recommended = isTruthy(prices.value(QStringLiteral("recommended")));
        // Needs both durations read first. A time of 44640 with a time_display of 43200 leaves
        // 1440 minutes, one bonus day. The result is negative when the displayed time is the
        // longer one.
        plan.bonusTime = plan.time - plan.timeDisplay;
        plan.flow = wholeOf(map.value(QStringLiteral("flow")), true);
        plan.link = wholeOf(map.value(QStringLiteral("link")), true);
        plan.name = nameOf(map.value(QStringLiteral("name")));
        plan.desc = optionalJsonText(map.value(QStringLiteral("desc")));
    } catch (const StopReading &) { }
    return plan;
}

QJsonObject Plan::toJson() const
{
    // The amounts and flags that fromJson takes from inside the price map are written beside
    // "price" here; the map itself is written whole too, so they can be read back from it. An
    // Undefined name must become null, since QJsonObject drops a key whose value is Undefined.
    return QJsonObject { { QStringLiteral("id"), nullableText(id) },
        { QStringLiteral("pid"), nullableText(pid) },
        { QStringLiteral("name"), name.isUndefined() ? QJsonValue(QJsonValue::Null) : name },
        { QStringLiteral("weight"), weight },
        { QStringLiteral("price"), prices ? QJsonValue(*prices) : QJsonValue(QJsonValue::Null) },
        { QStringLiteral("method"), nullableText(method) }, { QStringLiteral("rmb"), rmb },
        { QStringLiteral("rmb_display"), rmbDisplay }, { QStringLiteral("time_display"), timeDisplay },
        { QStringLiteral("show_discount_rate"), showDiscountRate },
        { QStringLiteral("show_unit_price"), showUnitPrice }, { QStringLiteral("popular"), popular },
        { QStringLiteral("recommended"), recommended }, { QStringLiteral("time"), time },
        { QStringLiteral("bonusTime"), bonusTime }, { QStringLiteral("flow"), flow },
        { QStringLiteral("link"), link }, { QStringLiteral("desc"), nullableText(desc) } };
}

QString Plan::debugText() const
{
    // QJsonObject iterates in key order, so the printing order is fixed here. A key added to
    // toJson shows up in the text once it is listed here as well.
    static const char *const order[] = { "id", "pid", "name", "weight", "price", "method", "rmb",
        "rmb_display", "time_display", "show_discount_rate", "show_unit_price", "popular", "recommended",
        "time", "bonusTime", "flow", "link", "desc" };
    const QJsonObject map = toJson();
    QStringList parts;
    for (const char *key : order) {
        const QJsonValue value = map.value(QLatin1String(key));
        parts << QLatin1String(key) + QStringLiteral(": ")
                + (value.isNull() ? QStringLiteral("null") : jsonText(value));
    }
    return QStringLiteral("Plan {") + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString Plan::displayName() const
{
    return localizedValue(name);
}

double Plan::price(const QString &currency) const
{
    // Reads the map and not the `rmb` field, which was truncated to whole cents.
    return priceFromMap(prices ? QJsonValue(*prices) : QJsonValue(), currency).value_or(0);
}

std::optional<double> Plan::listPrice() const
{
    if (!prices)
        return std::nullopt;
    const QJsonValue rmbValue = prices->value(QStringLiteral("rmb"));
    const QJsonValue display = prices->value(QStringLiteral("rmb_display"));
    // Without both amounts there is nothing to compare, so a plan with a lone "rmb_display" has no
    // list price.
    if (rmbValue.isUndefined() || rmbValue.isNull() || display.isUndefined() || display.isNull())
        return std::nullopt;
    // A list price that is written but is no number differs from every price.
    return priceFromMap(*prices, QStringLiteral("rmb_display")).value_or(std::nan(""));
}

// Compares in currency units: rmb 1990 and rmb_display 2990 give 19.9 against 29.9, a discount.
// NaN equals nothing, so an unreadable list price counts as one too, and so does a list price
// below the price.
bool Plan::hasDiscount() const
{
    const std::optional<double> list = listPrice();
    return list && !(*list == price(QStringLiteral("rmb")));
}

QString Plan::formattedListPrice() const
{
    return formatPlanPrice(*this, listPrice());
}

std::optional<double> priceFromMap(const QJsonValue &map, const QString &currency)
{
    if (!map.isObject())
        return std::nullopt;
    // Only "cny" is matched without regard to case; another currency is looked up exactly as
    // spelled, so "USD" does not find "usd".
    const QString key = currency.toLower() == QLatin1String("cny") ? QStringLiteral("rmb") : currency;
    const QJsonValue value = map.toObject().value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const std::optional<double> cents = realOfJson(value);
    if (!cents)
        return std::nullopt;
    return *cents / 100;
}

QString formatPlanPrice(const Plan &plan, std::optional<double> amount)
{
    double value = amount.value_or(plan.price(QStringLiteral("rmb")));
    // Catches the NaN that listPrice gives for an unreadable amount: the plan's own price is shown
    // instead.
    if (!std::isfinite(value))
        value = plan.price(QStringLiteral("rmb"));
    // Steps of 0.005 are whole thousandths: count them as integers so the
    // text carries no binary fraction.
    const double steps = std::round(value * 200); // std::round halves away from zero
    // A step count with no integer form leaves the grid aside and formats the amount directly.
    const std::optional<qint64> units = truncatedInteger(steps);
    if (!units)
        return formatCurrency(value, QStringLiteral("rmb"));
    // For 19.894 the product is 3978.8, rounded to 3979 steps, which makes 19895 thousandths and
    // the text "19.895".
    const qint64 thousandths = *units * 5;
    // The sign is split off because integer division would lose it: -5 / 1000 is 0, yet the text
    // must be "-0.005".
    const qint64 magnitude = thousandths < 0 ? -thousandths : thousandths;
    // The remainder is padded to three digits; otherwise 1005 thousandths would read "1.5" instead
    // of "1.005".
    const QString text = (thousandths < 0 ? QStringLiteral("-") : QString())
        + QString::number(magnitude / 1000) + QLatin1Char('.')
        + QStringLiteral("%1").arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
    return formatCurrencyDecimal(text, QStringLiteral("rmb"));
}

QString formatCurrency(double amount, const QString &currency, std::optional<int> digits)
{
    return formatCurrencyDecimal(shortestDecimal(amount), currency, digits);
}

namespace {
// Making an ICU formatter costs a hundred times more than using one: keep
// one per locale, currency and digit range (a handful in practice).
struct FormatterKey
{
    std::string locale;
    QString code;
    int lowest;
    int highest;
    friend bool operator==(const FormatterKey &, const FormatterKey &) = default;
};
// Must stay consistent with the defaulted operator==: keys that compare equal have to hash equal.
// It mixes the same four fields.
size_t qHash(const FormatterKey &key, size_t seed = 0)
{
    return qHashMulti(seed, QByteArray::fromStdString(key.locale), key.code, key.lowest, key.highest);
}
struct Formatter
{
    std::optional<icu::number::LocalizedNumberFormatter> currency; // none: ICU does not know the code
    icu::number::LocalizedNumberFormatter plain;
};

// The reference stays good until the thread ends: entries are not removed, and the formatter sits
// behind a shared pointer, so it does not move when the hash grows. Do not hand it to another
// thread.
const Formatter &formatterFor(const FormatterKey &key)
{
    using namespace icu::number;
    thread_local QHash<FormatterKey, std::shared_ptr<Formatter>> cache;
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return **it;
    const icu::Locale locale(key.locale.c_str());
    const Precision precision = Precision::minMaxFraction(key.lowest, key.highest);
    // Half-up is set explicitly because ICU rounds halves to even by default: 0.125 becomes 0.13
    // and not 0.12.
    auto made = std::make_shared<Formatter>(Formatter { std::nullopt,
        NumberFormatter::withLocale(locale).precision(precision).roundingMode(UNUM_ROUND_HALFUP) });
    UErrorCode status = U_ZERO_ERROR;
    const std::string isoCode = key.code.toStdString();
    const icu::CurrencyUnit unit(icu::StringPiece(isoCode), status);
    // For a code that ICU rejects or that is not three characters long, `currency` stays none.
    // That result is cached as well, so the code is not tried again on this thread.
    if (U_SUCCESS(status) && key.code.size() == 3)
        made->currency = NumberFormatter::withLocale(locale)
                             .unit(unit)
                             .unitWidth(UNUM_UNIT_WIDTH_NARROW)
                             .precision(precision)
                             .roundingMode(UNUM_ROUND_HALFUP);
    return **cache.insert(key, made);
}

std::optional<QString> formatWith(
    const icu::number::LocalizedNumberFormatter &formatter, const std::string &number)
{
    // One status serves both calls: ICU functions do nothing once it holds a failure, so a single
    // check at the end is enough.
    UErrorCode status = U_ZERO_ERROR;
    const icu::number::FormattedNumber formatted = formatter.formatDecimal(number, status);
    const icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fromUnicode(text);
}
} // namespace

QString formatCurrencyDecimal(const QString &decimal, const QString &currency, std::optional<int> digits)
{
    QString code = currency.toUpper();
    // The catalogue's "rmb" is not an ISO 4217 code; ICU knows the currency as CNY.
    if (code == QLatin1String("RMB"))
        code = QStringLiteral("CNY");
    // A given digit count is clamped to 0 to 9 and becomes both bounds, so 2 turns "5" into
    // "5.00". Without one the bounds are 0 and 2, and "5" stays "5".
    const int lowest = digits ? std::clamp(*digits, 0, 9) : 0;
    const int highest = digits ? lowest : 2;
    const Formatter &formatter = formatterFor(FormatterKey { icuLocaleName(), code, lowest, highest });
    const std::string number = decimal.toStdString();
    if (formatter.currency)
        if (const std::optional<QString> text = formatWith(*formatter.currency, number))
            return *text;
    // Reached without a currency formatter or when it fails: "5" with "usdt" gives "5 USDT". If
    // the plain formatter fails too, the decimal text is shown unformatted.
    return formatWith(formatter.plain, number).value_or(decimal) + QLatin1Char(' ') + code;
}

QString formatDiscountTenths(double percentOff)
{
    const double tenths = (100 - percentOff) / 10;
    QLocale locale = LocaleModel::localeOf(AppValues::currentLanguage());
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // One fraction digit at most, and none when it is zero.
    QString text = locale.toString(tenths, 'f', 1);
    // Built from the locale's own decimal point and zero, so "8,0" is shortened to "8" just as
    // "8.0" is.
    const QString zero = locale.decimalPoint() + locale.zeroDigit();
    if (text.endsWith(zero))
        text.chop(zero.size());
    return text;
}
