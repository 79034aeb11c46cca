#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class QQuickItem;
class UserModel;

// The personalisation panel: the signature and the message printed on the
// poster. The panel holds the page's two texts; every edit reaches the page
// through onChanged, so the poster follows each keystroke.
class PersonalizePanelState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a poster page")
    Q_DISABLE_COPY_MOVE(PersonalizePanelState)
    Q_PROPERTY(QString signature READ signature WRITE editSignature NOTIFY textsChanged)
    Q_PROPERTY(QString message READ message WRITE editMessage NOTIFY textsChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool hasSave READ hasSave CONSTANT)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY saveEnabledChanged)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY labelsChanged)

public:
    struct Callbacks
    {
        std::function<void()> onChanged;
        std::function<void()> onReset;
        std::function<void()> onSave; // none: no save button
    };

    PersonalizePanelState(QString kind, Callbacks callbacks, QObject *parent = nullptr);

    QString signature() const { return m_signature; }
    QString message() const { return m_message; }
    // What the person typed: the text changes and the page hears of it.
    void editSignature(const QString &text);
    void editMessage(const QString &text);
    // What the page sets (start, reset, a loaded card): no onChanged.
    void setTexts(const QString &signature, const QString &message);

    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool hasSave() const { return bool(m_callbacks.onSave); }
    bool saveEnabled() const { return m_saveEnabled; }
    void setSaveEnabled(bool enabled);
    // Title, subtitle, labels, notes and placeholders of the kind.
    QVariantMap texts() const;

    Q_INVOKABLE void clearSignature() { editSignature(QString()); }
    Q_INVOKABLE void clearMessage() { editMessage(QString()); }
    Q_INVOKABLE void reset();
    Q_INVOKABLE void save();

Q_SIGNALS:
    void textsChanged();
    void expandedChanged();
    void saveEnabledChanged();
    void labelsChanged();

private:
    QString m_kind;
    Callbacks m_callbacks;
    QString m_signature;
    QString m_message;
    bool m_expanded = false;
    bool m_saveEnabled = false;
};

// The actions panel: save or share the image, mail the code with the
// poster's texts, copy or share the link and the code.
class PosterActionsPanelState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a poster page")
    Q_DISABLE_COPY_MOVE(PosterActionsPanelState)
    Q_PROPERTY(bool hasLink READ hasLink NOTIFY inputsChanged)
    Q_PROPERTY(QString link READ link NOTIFY inputsChanged)
    Q_PROPERTY(QString linkLabel READ linkLabel NOTIFY inputsChanged)
    Q_PROPERTY(bool hasCode READ hasCode NOTIFY inputsChanged)
    Q_PROPERTY(QString code READ code NOTIFY inputsChanged)
    Q_PROPERTY(QString codeLabel READ codeLabel NOTIFY inputsChanged)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY inputsChanged)
    Q_PROPERTY(QString email READ email WRITE editEmail NOTIFY emailChanged)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY emailChanged)
    Q_PROPERTY(int highlighted READ highlighted WRITE setHighlighted NOTIFY emailChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)

public:
    struct Inputs
    {
        QString kind;
        std::optional<QString> link;
        QString linkLabel;
        std::optional<QString> code;
        QString codeLabel;
    };
    struct Callbacks
    {
        std::function<void()> onShareImage;
        std::function<void()> onSaveImage;
        // The texts on screen at the moment of sending.
        std::function<QString()> signature;
        std::function<QString()> message;
    };

    PosterActionsPanelState(
        Inputs inputs, Callbacks callbacks, QPointer<UserModel> user, QObject *parent = nullptr);

    void setInputs(Inputs inputs);
    // The mail suggestion domains; default: the account input's list.
    void setSuggestionDomains(QStringList domains) { m_domains = std::move(domains); }

    bool hasLink() const { return m_inputs.link.has_value(); }
    QString link() const { return m_inputs.link.value_or(QString()); }
    QString linkLabel() const { return m_inputs.linkLabel; }
    bool hasCode() const { return m_inputs.code.has_value(); }
    QString code() const { return m_inputs.code.value_or(QString()); }
    QString codeLabel() const { return m_inputs.codeLabel; }
    QVariantMap texts() const;

    QString email() const { return m_email; }
    void editEmail(const QString &text);
    QStringList suggestions() const;
    int highlighted() const { return m_highlighted; }
    void setHighlighted(int index);
    QString errorText() const { return m_errorText; }
    bool sending() const { return m_sending; }

    Q_INVOKABLE void chooseSuggestion(int index);
    Q_INVOKABLE void moveHighlight(int step);
    // Return in the address field: applies the highlighted suggestion and
    // never sends.
    Q_INVOKABLE void submitAddress();
    Q_INVOKABLE void sendEmail();
    Q_INVOKABLE void saveImage();
    Q_INVOKABLE void shareImage();
    Q_INVOKABLE void copyLink(QQuickItem *context);
    Q_INVOKABLE void copyCode(QQuickItem *context);
    Q_INVOKABLE void shareLink(QQuickItem *context);

    // How a sent mail is confirmed; default: a popup dialog.
    using SuccessPresenter = std::function<void(const QString &title, const QString &message)>;
    static SuccessPresenter &successPresenter();

Q_SIGNALS:
    void inputsChanged();
    void emailChanged();
    void errorTextChanged();
    void sendingChanged();

private:
    void setErrorText(const QString &text);
    void setSending(bool sending);
    QCoro::Task<> send(QString address);
    QCoro::Task<> runLinkShare(QPointer<QQuickItem> context);

    Inputs m_inputs;
    Callbacks m_callbacks;
    QPointer<UserModel> m_user;
    std::optional<QStringList> m_domains;
    QString m_email;
    int m_highlighted = 0;
    QString m_errorText;
    bool m_sending = false;
};
