#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantMap>

// The current brand theme as QML sees it. Every property follows
// resetBrandTheme(): views rebind when the brand changes at run time.
class AppTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isSibling READ isSibling NOTIFY changed)
    Q_PROPERTY(QString folder READ folder NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY changed)
    Q_PROPERTY(QUrl backgroundImage READ backgroundImage NOTIFY changed)
    Q_PROPERTY(QColor primaryColor READ primaryColor NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryColor READ onPrimaryColor NOTIFY changed)
    Q_PROPERTY(QColor primaryLightColor READ primaryLightColor NOTIFY changed)
    Q_PROPERTY(QColor primaryDarkColor READ primaryDarkColor NOTIFY changed)
    Q_PROPERTY(QColor focusColor READ focusColor NOTIFY changed)
    Q_PROPERTY(QColor cardColor READ cardColor NOTIFY changed)
    // The faint edge that stands for a card's elevation.
    Q_PROPERTY(QColor cardEdgeColor READ cardEdgeColor NOTIFY changed)
    Q_PROPERTY(QColor errorTextColor READ errorTextColor NOTIFY changed)
    // The red of failure titles, warnings and destructive buttons, in both brands.
    Q_PROPERTY(QColor failureRed READ failureRed CONSTANT)
    Q_PROPERTY(QColor menuTitleColor READ menuTitleColor NOTIFY changed)
    // List tiles (menu rows): shape and text colour.
    Q_PROPERTY(qreal listTileRadius READ listTileRadius CONSTANT)
    Q_PROPERTY(QColor listTileTextColor READ listTileTextColor NOTIFY changed)
    Q_PROPERTY(QColor menuSecondaryColor READ menuSecondaryColor NOTIFY changed)
    Q_PROPERTY(QColor planIconColor READ planIconColor NOTIFY changed)
    // The error illustration: the picture's path template (empty: the badge
    // alone), its tint and its size.
    Q_PROPERTY(QString errorImagePath READ errorImagePath NOTIFY changed)
    Q_PROPERTY(QColor errorImageTint READ errorImageTint NOTIFY changed)
    Q_PROPERTY(qreal errorImageSize READ errorImageSize NOTIFY changed)
    Q_PROPERTY(qreal buttonRadius READ buttonRadius NOTIFY changed)
    Q_PROPERTY(qreal dialogRadius READ dialogRadius CONSTANT)
    Q_PROPERTY(bool darkControls READ darkControls NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT)
    Q_PROPERTY(QStringList homeHeaderSections READ homeHeaderSections NOTIFY changed)
    Q_PROPERTY(QStringList topSitesHeaderSections READ topSitesHeaderSections NOTIFY changed)
    Q_PROPERTY(QVariantMap themeData READ themeData NOTIFY changed)
    // What "{{source}}" and "{{lang}}" of themed image paths stand for now.
    Q_PROPERTY(QString assetSource READ assetSource NOTIFY assetValuesChanged)
    Q_PROPERTY(QString assetLanguage READ assetLanguage NOTIFY assetValuesChanged)

public:
    // No default argument: QML must make it through create(), which also
    // installs the image providers the themed views use.
    explicit AppTheme(QObject *parent);
    static AppTheme *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);
    ~AppTheme() override;

    bool isSibling() const;
    QString folder() const;
    QColor accentColor() const;
    QColor textColor() const;
    QColor backgroundColor() const;
    QUrl backgroundImage() const;
    QColor primaryColor() const;
    QColor onPrimaryColor() const;
    QColor primaryLightColor() const;
    QColor primaryDarkColor() const;
    QColor focusColor() const;
    QColor cardColor() const;
    QColor cardEdgeColor() const;
    QColor errorTextColor() const;
    static QColor failureRed() { return QColor::fromRgba(0xFFF44336); }
    QColor menuTitleColor() const;
    qreal listTileRadius() const;
    QColor listTileTextColor() const;
    QColor menuSecondaryColor() const;
    QColor planIconColor() const;
    QString errorImagePath() const;
    QColor errorImageTint() const;
    qreal errorImageSize() const;
    qreal buttonRadius() const;
    qreal dialogRadius() const;
    bool darkControls() const;
    QString fontFamily() const;
    QString iconFamily() const;
    QStringList homeHeaderSections() const;
    QStringList topSitesHeaderSections() const;
    QVariantMap themeData() const;
    QString assetSource() const;
    QString assetLanguage() const;

    // Button look for "primary", "alert" or "app" (with an optional
    // background) in the given state: background, foreground, borderColor,
    // borderWidth, radius (negative: rounded ends), overlay, minimumHeight,
    // contentOpacity (of the fill and the label).
    Q_INVOKABLE QVariantMap buttonStyle(
        const QString &kind, bool focused, bool disabled, const QColor &background = QColor()) const;
    // The stand-in glyph of a plan kind: glyph (a name), size, color.
    Q_INVOKABLE QVariantMap planIcon(const QString &kind) const;
    // The glyph text of a named icon of the icon font.
    Q_INVOKABLE QString glyph(const QString &name) const;
    // Radius of a shape of the given height: the brand's corner radius, or
    // half the height for fully rounded ends.
    Q_INVOKABLE qreal radiusFor(qreal height) const;

    // Tells every live instance that the brand changed.
    static void notifyAll();

Q_SIGNALS:
    void changed();
    void assetValuesChanged();
};
