#pragma once

#include "connection/routing_modes.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Router;
class VpnModel;

// Whether the country row is left out: the hidden list ("us|ALL"), upper
// cased, names every country or the chosen one.
bool settingsCountryRowHidden(const QString &hiddenList, const QString &chosenCountry);
// The translation key of a mode's name: the table entry's own key, else
// the mode key, followed by "_mode".
QString settingsModeNameKey(const RoutingModeTable &table, const QString &modeKey);
// The colour of the routing mode's name by the mode and the brand.
QColor settingsModeColor(bool global, bool sibling);

// The settings page: the routing mode, the language, the country and the
// devices row, each leading to the page that changes it. Redrawn on every
// notification of the connection controller.
class SettingsPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString routingTitle READ routingTitle NOTIFY changed)
    Q_PROPERTY(QString routingSubtitle READ routingSubtitle NOTIFY changed)
    Q_PROPERTY(QColor routingColor READ routingColor NOTIFY changed)
    Q_PROPERTY(QString languageTitle READ languageTitle NOTIFY changed)
    Q_PROPERTY(QString languageSubtitle READ languageSubtitle NOTIFY changed)
    Q_PROPERTY(bool countryShown READ countryShown NOTIFY changed)
    Q_PROPERTY(QString countryTitle READ countryTitle NOTIFY changed)
    Q_PROPERTY(QString countrySubtitle READ countrySubtitle NOTIFY changed)
    Q_PROPERTY(QString devicesTitle READ devicesTitle NOTIFY changed)
    Q_PROPERTY(QColor subtitleColor READ subtitleColor NOTIFY changed)
    Q_PROPERTY(QColor chevronColor READ chevronColor NOTIFY changed)

public:
    explicit SettingsPageState(Router *router = nullptr, VpnModel *vpn = nullptr, QObject *parent = nullptr);

    QString title() const;
    QString routingTitle() const;
    QString routingSubtitle() const;
    QColor routingColor() const;
    QString languageTitle() const;
    QString languageSubtitle() const;
    bool countryShown() const;
    QString countryTitle() const;
    QString countrySubtitle() const;
    QString devicesTitle() const;
    QColor subtitleColor() const;
    QColor chevronColor() const;

    Q_INVOKABLE void openRoutingMode();
    Q_INVOKABLE void openLanguages();
    Q_INVOKABLE void openCountry();
    Q_INVOKABLE void openDevices();

Q_SIGNALS:
    void changed();

private:
    QPointer<Router> m_router;
    QPointer<VpnModel> m_vpn;
};
