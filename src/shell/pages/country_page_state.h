#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class PopupDialogState;
class VpnModel;

// Every country with its name in the UI language, narrowed by a search over
// name and code.
class CountryListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the country page")
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)

public:
    enum Role { CodeRole = Qt::UserRole + 1, NameRole };
    explicit CountryListModel(QObject *parent = nullptr);

    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    // The codes shown, in order (tests).
    QStringList codes() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void filterChanged();

private:
    void rebuild();
    void refilter();
    struct Entry
    {
        QString code;
        QString name;
    };
    QList<Entry> m_all;
    QList<Entry> m_shown;
    QString m_filter;
};

// The country page: the automatic switch and the chosen country, which opens
// the picker while the choice is the user's.
class CountryPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString automaticTitle READ automaticTitle NOTIFY changed)
    Q_PROPERTY(bool automatic READ automatic NOTIFY changed)
    Q_PROPERTY(QString countryTitle READ countryTitle NOTIFY changed)
    Q_PROPERTY(QString countrySubtitle READ countrySubtitle NOTIFY changed)
    Q_PROPERTY(QColor chevronColor READ chevronColor NOTIFY changed)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY changed)
    Q_PROPERTY(bool pickerOpen READ pickerOpen NOTIFY changed)
    Q_PROPERTY(CountryListModel *countries READ countries CONSTANT)

public:
    explicit CountryPageState(VpnModel *vpn = nullptr, QObject *parent = nullptr);

    QString title() const;
    QString automaticTitle() const;
    bool automatic() const;
    QString countryTitle() const;
    QString countrySubtitle() const;
    QColor chevronColor() const;
    QString searchLabel() const;
    bool pickerOpen() const { return m_pickerOpen; }
    CountryListModel *countries() const { return m_countries; }

    // What the page asks of the connection; defaults to the controller's.
    struct Connection
    {
        std::function<bool()> connected;
        std::function<void()> detectPublicIp;
        std::function<QCoro::Task<>(PopupDialogState *warning)> warn;
    };
    void setConnection(Connection connection) { m_connection = std::move(connection); }

    // The switch's handler; completes once the warning (if any) is closed.
    QCoro::Task<> setAutomaticTask(bool on);
    Q_INVOKABLE void setAutomatic(bool on);
    // Opens the picker unless the country follows the detected one.
    Q_INVOKABLE void openPicker();
    Q_INVOKABLE void closePicker();
    Q_INVOKABLE void pickCountry(const QString &code);

Q_SIGNALS:
    void changed();

private:
    QPointer<VpnModel> m_vpn;
    Connection m_connection;
    CountryListModel *m_countries = nullptr;
    bool m_pickerOpen = false;
};
