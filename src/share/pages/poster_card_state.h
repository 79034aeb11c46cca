/*
 * Offers one set of poster inputs to QML as read-only properties with a common change signal.
 * setInputs() replaces the set as a whole and the getters derive their values from it on demand,
 * so derived values cannot fall out of step; the default logo's address is the one result that is
 * stored. Optional inputs read as empty strings when unset, and a gap takes the place of an absent
 * code or QR link.
 */
#pragma once

#include "share/poster_builders.h"

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

// Everything a poster card draws, worked out here so the view only draws:
// texts, colours from the poster settings, pictures and the gaps that stand
// in for a missing code box or QR row.
class PosterCardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a poster page")
    Q_DISABLE_COPY_MOVE(PosterCardState)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString signature READ signature NOTIFY changed)
    Q_PROPERTY(bool hasCode READ hasCode NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(QString codeLabel READ codeLabel NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(bool hasQr READ hasQr NOTIFY changed)
    Q_PROPERTY(QString qrLink READ qrLink NOTIFY changed)
    Q_PROPERTY(QString qrCaption READ qrCaption NOTIFY changed)
    Q_PROPERTY(bool linkMissing READ linkMissing NOTIFY changed)
    Q_PROPERTY(int codeGap READ codeGap NOTIFY changed)
    Q_PROPERTY(int qrGap READ qrGap NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
    Q_PROPERTY(QColor cardFill READ cardFill NOTIFY changed)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
    Q_PROPERTY(QColor textShadowColor READ textShadowColor NOTIFY changed)
    Q_PROPERTY(QColor subtitleColor READ subtitleColor NOTIFY changed)
    Q_PROPERTY(QColor subtitleShadowColor READ subtitleShadowColor NOTIFY changed)
    Q_PROPERTY(QUrl background READ background NOTIFY changed)
    Q_PROPERTY(QUrl defaultBackground READ defaultBackground NOTIFY changed)
    Q_PROPERTY(QUrl logo READ logo NOTIFY changed)
    Q_PROPERTY(QUrl defaultLogo READ defaultLogo NOTIFY changed)

public:
    // The gap without a code box, and the one without a QR row.
    static constexpr int kNoCodeGap = 80;
    static constexpr int kNoQrGap = 92;

    // Also starts the lookup of the default logo, which may finish after construction.
    explicit PosterCardState(QObject *parent = nullptr);

    // Emits changed() even when the new inputs equal the old ones.
    void setInputs(const PosterInputs &inputs);
    // The reference is to the member itself, so its content changes with the next setInputs().
    const PosterInputs &inputs() const { return m_inputs; }

    QString kind() const { return m_inputs.kind; }
    QString message() const { return m_inputs.message; }
    QString signature() const;
    // Tests only whether a code is set; one that is set but empty still counts.
    bool hasCode() const { return m_inputs.code.has_value(); }
    QString code() const { return m_inputs.code.value_or(QString()); }
    QString codeLabel() const;
    // Has no flag of its own: an unset status and an empty one look the same here.
    QString statusLabel() const { return m_inputs.statusLabel.value_or(QString()); }
    bool hasQr() const { return m_inputs.qrLink.has_value(); }
    QString qrLink() const { return m_inputs.qrLink.value_or(QString()); }
    // Depends on linkMissing as well as on the kind.
    QString qrCaption() const;
    bool linkMissing() const { return m_inputs.linkMissing; }
    // 0 with a code, 80 without one.
    int codeGap() const { return hasCode() ? 0 : kNoCodeGap; }
    // 0 with a QR link, 92 without one, independent of the code gap.
    int qrGap() const { return hasQr() ? 0 : kNoQrGap; }

    // Accent and fill follow the theme alone; the text and subtitle colours below also consult the
    // poster settings for the kind.
    QColor accentColor() const;
    QColor cardFill() const;
    QColor textColor() const;
    QColor textShadowColor() const;
    QColor subtitleColor() const;
    QColor subtitleShadowColor() const;
    // The setting's network picture, or none; the default shows when it fails.
    QUrl background() const;
    // Empty when the resources hold no such picture for the theme.
    QUrl defaultBackground() const;
    QUrl logo() const;
    // Empty until resolveLogo() has stored the address.
    QUrl defaultLogo() const { return m_defaultLogo; }

    // "image://netimage/..." of a web address.
    static QUrl networkImage(const QString &address);

Q_SIGNALS:
    // Shared by the properties above, so one emission makes the bindings read them all again.
    void changed();

private:
    // Started by the constructor; emits changed() after storing the address.
    QCoro::Task<> resolveLogo();

    PosterInputs m_inputs;
    // Not part of the inputs, so setInputs() leaves it alone.
    QUrl m_defaultLogo;
};
