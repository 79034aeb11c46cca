#pragma once

#include "shell/controls/phone_number.h"

#include <QAbstractListModel>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The phone countries offered, in their order, with the names in the UI
// language and the text a search matches.
class PhoneCountryList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a phone field")
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)

public:
    enum Role { IsoRole = Qt::UserRole + 1, DialRole, NameRole, FlagRole };
    struct Country
    {
        QString iso;
        QString dial;
        QString name;
    };

    explicit PhoneCountryList(QObject *parent = nullptr);
    void setCountries(const QList<Country> &countries);
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void filterChanged();

private:
    void refill();
    QList<Country> m_all;
    QList<Country> m_shown;
    QString m_filter;
};

// The phone-number field of the account pages: the chosen country, the
// national digits the page keeps, and the change rule that keeps the dial
// code out of the text.
class PhoneFieldState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the page that shows the field")
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(int caret READ caret NOTIFY textChanged)
    Q_PROPERTY(QString isoCode READ isoCode NOTIFY countryChanged)
    Q_PROPERTY(QString dialCode READ dialCode NOTIFY countryChanged)
    Q_PROPERTY(QString flag READ flag NOTIFY countryChanged)
    Q_PROPERTY(PhoneCountryList *countries READ countries CONSTANT)
    Q_PROPERTY(bool editable READ editable CONSTANT)

public:
    // The most digits the text takes.
    static constexpr int kMaxDigits = 15;

    // `countries` as configured (empty: the default list); the current
    // number is the page's.
    PhoneFieldState(
        const PhoneNumber &current, const QStringList &countries, bool editable, QObject *parent = nullptr);

    QString text() const { return m_text; }
    int caret() const { return m_caret; }
    QString isoCode() const { return m_current.isoCode.value_or(QString()); }
    QString dialCode() const { return m_current.dialCode.value_or(QString()); }
    QString flag() const;
    bool editable() const { return m_editable; }
    PhoneCountryList *countries() { return &m_countries; }
    const PhoneNumber &current() const { return m_current; }

    // The page sets the text (a reset, a prefill); nothing is reported.
    void setText(const QString &text);
    // The page's number replaced whole (a reset to another country).
    void setCurrent(const PhoneNumber &number);
    // The user edited the text; `caret` is where the caret is (-1: none).
    Q_INVOKABLE void textEdited(const QString &text, int caret);
    Q_INVOKABLE void chooseCountry(const QString &isoCode);
    Q_INVOKABLE QString label(const QString &key) const;

    // The number the control reads from a text in a country.
    static PhoneNumber numberOf(const QString &text, const QString &isoCode);
    // The phoneNumber with every occurrence of its dial code removed.
    static QString nationalPart(const PhoneNumber &number);

Q_SIGNALS:
    void textChanged();
    void countryChanged();
    // A change the page takes (the on-change rule).
    void reported(const PhoneNumber &number);

private:
    PhoneNumber m_current;
    QString m_text;
    int m_caret = 0;
    bool m_editable = true;
    PhoneCountryList m_countries;
};

// "phone_countries" split at "|", upper-cased; ["CN"] when absent.
QStringList configuredPhoneCountries();
// The country order: inside the priority list by position, inside before
// outside, else by name. Negative when a sorts first.
int comparePhoneCountries(
    const PhoneCountryList::Country &a, const PhoneCountryList::Country &b, const QStringList &priority);
// A region code in its current form ("BU" reads "MM").
QString canonicalRegion(const QString &region);
// The region of the device locale, canonical; tests may set it.
QString deviceRegion();
void setDeviceRegionForTests(const std::optional<QString> &region);
// The starting number of a page.
PhoneNumber initialPhoneNumber(
    const std::optional<PhoneNumber> &phone, const QStringList &configuredCountries);
// The dial code of a country ("+86"); empty when it has none.
QString dialCodeOf(const QString &isoCode);
// The name of a country in a UI language ("en", "zh_hans"); the code itself
// where there is none.
QString phoneCountryName(const QString &isoCode, const QString &language);
