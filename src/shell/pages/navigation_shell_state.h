#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class Router;
class RouterNavigator;

// The shell around every page under "/": the shell navigator's stack and,
// for the sibling brand, a bottom bar from the bottom-bar menu that
// highlights the item of the shown location.
class NavigationShellState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(RouterNavigator *navigator READ navigator CONSTANT)
    Q_PROPERTY(bool barShown READ barShown NOTIFY changed)
    // Each {route, title (translated), glyph, mirrored, asset}.
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(QColor selectedColor READ selectedColor NOTIFY changed)

public:
    // The index before any location matched: "home" of the built-in bar.
    static constexpr int kStartIndex = 2;

    explicit NavigationShellState(Router *router, QObject *parent = nullptr);

    RouterNavigator *navigator() const;
    bool barShown() const;
    QVariantList items() const { return m_items; }
    // Clamped to the items.
    int selectedIndex() const;
    int rawSelectedIndex() const { return m_selected; }
    QColor selectedColor() const;

    // The entry for a location: "home" matches "/" and "/home", any other
    // route "/r" and "/r/..."; -1 when none matches.
    static int currentIndex(const QString &location, const QVariantList &entries);
    // The bar entries of a grouped menu, flattened.
    static QVariantList barEntries(const QVariantList &menu);

    // A tap opens the item's route, replacing the stack.
    Q_INVOKABLE void tap(int index);
    // Reads the menu and the location again.
    Q_INVOKABLE void rebuild();

Q_SIGNALS:
    void changed();

private:
    QPointer<Router> m_router;
    QVariantList m_items;
    int m_selected = kStartIndex;
};
