#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

class VpnModel;

// The rule editor of one domain mode: the mode's rules, the add row with its
// inline error, and the popular sites.
class SplitRuleEditorState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the split-rules section")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY rebuilt)
    Q_PROPERTY(QVariantList rules READ rules NOTIFY rebuilt)
    Q_PROPERTY(QVariantList sites READ sites NOTIFY rebuilt)
    Q_PROPERTY(QStringList matchTypes READ matchTypes CONSTANT)
    Q_PROPERTY(QStringList matchTypeLabels READ matchTypeLabels NOTIFY rebuilt)
    Q_PROPERTY(QString matchType READ matchType WRITE setMatchType NOTIFY rebuilt)
    Q_PROPERTY(bool errorShown READ errorShown NOTIFY rebuilt)
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY rebuilt)
    Q_PROPERTY(QString errorText READ errorText NOTIFY rebuilt)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY rebuilt)

public:
    // How long an inline error stays.
    static std::chrono::milliseconds errorDuration;
    // New rules and the popular sites without a logo ask the server for one.
    SplitRuleEditorState(QString modeKey, std::function<void()> onSave, QObject *parent = nullptr);
    ~SplitRuleEditorState() override;

    QString modeKey() const { return m_modeKey; }
    QString text() const { return m_text; }
    void setText(const QString &text);
    QStringList matchTypes() const { return m_matchTypes; }
    QStringList matchTypeLabels() const;
    QString matchType() const { return m_matchType; }
    void setMatchType(const QString &type);
    bool errorShown() const { return m_errorShown; }
    QString errorKey() const { return m_errorKey; }
    QString errorText() const;
    // The editor's fixed texts in the UI language, by key.
    QVariantMap texts() const;
    // Rows: name, title, subtitle (empty for the default entry), logo, loading, description.
    QVariantList rules() const;
    // Rows: name, title, logo, loading, hidden, description.
    QVariantList sites() const;
    // The names of the mode's rules, in order.
    QStringList ruleNames() const;

    Q_INVOKABLE void addRule();
    // A logo that does not decode: logged; the view shows the fallback icon.
    Q_INVOKABLE void logoFailed();
    Q_INVOKABLE void addPopularSite(const QString &name);
    Q_INVOKABLE void removeRule(int index);
    void showError(const QString &key);

    // A subtitle: "cidr_rule_label" for networks, else the match type.
    static QString ruleSubtitle(const QJsonObject &rule);
    static QString describe(const QJsonObject &entry);

Q_SIGNALS:
    void rebuilt();

private:
    QJsonArray modeRules() const;
    void storeModeRules(const QJsonArray &list);
    void onRuleLogo(const QString &name, const QString &logo);
    void fetchPopularSiteLogos();

    QString m_modeKey;
    std::function<void()> m_onSave;
    QString m_text;
    // Names lower-cased: a mode holds one rule per name, so the name finds the rule whatever its row.
    QSet<QString> m_ruleLogoLoading;
    QSet<int> m_siteLogoLoading;
    int m_siteFetchesPending = 0;
    const QStringList m_matchTypes { QStringLiteral("wildcard"), QStringLiteral("contains"),
        QStringLiteral("equals"), QStringLiteral("startswith"), QStringLiteral("endswith") };
    QString m_matchType = QStringLiteral("contains");
    bool m_errorShown = false;
    QString m_errorKey;
    QTimer m_errorTimer;
};

// The split-rules section of the mode page: names the split mode, folds the
// mode list away and, for the domain modes, holds the rule editor.
class SplitRulesPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the mode page")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString modeName READ modeName NOTIFY changed)
    Q_PROPERTY(SplitRuleEditorState *editor READ editor NOTIFY changed)
    Q_PROPERTY(bool noticeShown READ noticeShown NOTIFY changed)

public:
    // How long the update notice stays.
    static std::chrono::milliseconds noticeDuration;

    explicit SplitRulesPageState(VpnModel *vpn = nullptr, QObject *parent = nullptr);

    QString modeKey() const { return m_modeKey; }
    // A new editor for a new domain mode; none for the other modes.
    void setModeKey(const QString &key);
    QString title() const;
    QString modeName() const;
    SplitRuleEditorState *editor() const { return m_editor; }
    bool noticeShown() const { return m_noticeShown; }

    // Saves the rules; while connected, tells the user once at a time.
    Q_INVOKABLE void saveSplitRouteRules();
    void showUpdateNotice();
    // The view calls it when the notice bar has closed.
    Q_INVOKABLE void noticeClosed();

Q_SIGNALS:
    void changed();
    void noticeRequested(const QString &message, int durationMs);

private:
    QPointer<VpnModel> m_vpn;
    QString m_modeKey;
    SplitRuleEditorState *m_editor = nullptr;
    bool m_noticeShown = false;
};
