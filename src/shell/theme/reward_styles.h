#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>

// The look the rewards and poster screens share, by brand: the accent,
// card and alert colours, the section title, the secondary button box and
// the dialog headers and title colours.
class RewardStyles : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
    Q_PROPERTY(QColor cardColor READ cardColor NOTIFY changed)
    Q_PROPERTY(QColor cardTextColor READ cardTextColor NOTIFY changed)
    Q_PROPERTY(QColor alertColor READ alertColor NOTIFY changed)
    // themedTitleStyle: bold, 18 pt, in the accent colour.
    Q_PROPERTY(int titleWeight READ titleWeight CONSTANT)
    Q_PROPERTY(qreal titlePointSize READ titlePointSize CONSTANT)
    // themedCardBox: the secondary button of these screens.
    Q_PROPERTY(qreal cardBoxMinHeight READ cardBoxMinHeight CONSTANT)
    Q_PROPERTY(QColor cardBoxColor READ cardBoxColor NOTIFY changed)
    Q_PROPERTY(bool cardBoxStadium READ cardBoxStadium NOTIFY changed)
    Q_PROPERTY(qreal cardBoxRadius READ cardBoxRadius NOTIFY changed)
    Q_PROPERTY(QColor cardBoxBorderColor READ cardBoxBorderColor NOTIFY changed)
    Q_PROPERTY(qreal cardBoxBorderWidth READ cardBoxBorderWidth NOTIFY changed)
    Q_PROPERTY(QString successGlyph READ successGlyph CONSTANT)
    Q_PROPERTY(QColor warningTitleColor READ warningTitleColor CONSTANT)
    Q_PROPERTY(QColor errorTitleColor READ errorTitleColor CONSTANT)
    // Wide buttons of these screens are 400 px on a tablet.
    Q_PROPERTY(bool tablet READ tablet CONSTANT)

public:
    explicit RewardStyles(QObject *parent = nullptr);
    static RewardStyles *create(QQmlEngine *, QJSEngine *) { return new RewardStyles; }

    static bool sibling();
    static QColor accentColor();
    static QColor cardColor();
    static QColor cardTextColor();
    static QColor alertColor();
    static int titleWeight() { return 700; }
    static qreal titlePointSize() { return 18; }
    static qreal cardBoxMinHeight() { return 50; }
    static QColor cardBoxColor();
    static bool cardBoxStadium() { return !sibling(); }
    static qreal cardBoxRadius() { return sibling() ? 8 : 25; }
    static QColor cardBoxBorderColor();
    static qreal cardBoxBorderWidth() { return sibling() ? 0 : 1; }
    // The success header's icon (by meaning: a check in a circle).
    static QString successGlyph() { return QStringLiteral("check_circle"); }
    static QColor warningTitleColor() { return QColor::fromRgba(0xFFFFA000); }
    static QColor errorTitleColor() { return QColor::fromRgba(0xFFF44336); }
    static bool tablet();

Q_SIGNALS:
    void changed();
};
