#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// One price plan of the catalogue. Amounts in `prices` are cents; durations
// are minutes. A plain value: no signals, no I/O.
struct Plan
{
    std::optional<QString> id;
    std::optional<QString> pid;
    std::optional<QString> type = QString();
    std::optional<QString> method = QString();
    QJsonValue name = QJsonValue(QJsonValue::Undefined); // text or per-language map
    double weight = 100;
    std::optional<QJsonObject> prices;
    qint64 rmb = 0;
    qint64 rmbDisplay = 0;
    qint64 timeDisplay = 0;
    bool showDiscountRate = false;
    bool showUnitPrice = false;
    bool popular = false;
    bool recommended = false;
    qint64 time = 0;
    qint64 bonusTime = 0;
    qint64 flow = 0;
    qint64 link = 0;
    std::optional<QString> desc;

    // Never fails: the first value that cannot be read ends the reading and
    // every later field keeps its default.
    static Plan fromJson(const QJsonObject &map);
    QJsonObject toJson() const;
    // "Plan {...}" for logs.
    QString debugText() const;

    QString displayName() const;
    // In currency units; 0 when the map has no readable amount.
    double price(const QString &currency = QStringLiteral("rmb")) const;
    std::optional<double> listPrice() const;
    bool hasDiscount() const;
    QString formattedListPrice() const;

    friend bool operator==(const Plan &a, const Plan &b) { return a.id == b.id; }
};

// The amount under `currency` ("cny" in any case reads "rmb") in currency
// units, or none.
std::optional<double> priceFromMap(const QJsonValue &map, const QString &currency = QStringLiteral("rmb"));

// The plan's price (or `amount`) on the 0.005 grid, halves away from zero,
// as a currency text.
QString formatPlanPrice(const Plan &plan, std::optional<double> amount = std::nullopt);

// The amount in the current language's currency pattern with the short
// symbol ("¥" for CNY). Without a digit count: 0 to 2 fraction digits. A
// code the formatter does not know shows the number and the code.
QString formatCurrency(
    double amount, const QString &currency = QStringLiteral("rmb"), std::optional<int> digits = std::nullopt);
// The same for an exact decimal text ("19.895"), which is what callers
// holding integer units pass so no binary fraction creeps in.
QString formatCurrencyDecimal(const QString &decimal, const QString &currency = QStringLiteral("rmb"),
    std::optional<int> digits = std::nullopt);

// (100 - percentOff) / 10 with 0 or 1 fraction digit: 20 gives "8", 15 "8.5".
QString formatDiscountTenths(double percentOff);
