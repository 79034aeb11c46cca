#pragma once

#include <QList>
#include <QObject>
#include <QString>

// One item of the status-bar menu as handed to the facility.
struct StatusBarItem
{
    int id = 0;
    bool separator = false;
    QString label;
    bool disabled = false;

    bool operator==(const StatusBarItem &) const = default;
};

// The status-bar facility: an icon with a tool tip and one context menu.
// Tests use a recording double.
class StatusBar : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether the icon is on the desktop now (a panel may come and go while
    // the app runs; availabilityChanged tells).
    virtual bool isAvailable() const = 0;
    virtual void setIcon(const QString &resourcePath) = 0;
    // The menu in this order; items are told apart by id.
    virtual void setMenu(const QList<StatusBarItem> &items) = 0;
    virtual void setToolTip(const QString &text) = 0;
    virtual void popUpMenu() = 0;
    // A balloon by the icon; a click on it is reported as messageClicked.
    virtual void showMessage(const QString &title, const QString &body)
    {
        Q_UNUSED(title);
        Q_UNUSED(body);
    }

Q_SIGNALS:
    void iconPressed(Qt::MouseButton button);
    void itemClicked(int id);
    void messageClicked();
    void availabilityChanged();
};
