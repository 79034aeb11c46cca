#pragma once

#include <QCoroTask>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class Router;

// The account deletion's confirmation: the typed word, whether it matches,
// and the error line for a non-empty mismatch.
class DeleteAccountDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the deletion flow")
    Q_PROPERTY(QString typed READ typed WRITE setTyped NOTIFY changed)
    Q_PROPERTY(bool confirmed READ confirmed NOTIFY changed)
    Q_PROPERTY(bool showsError READ showsError NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString instruction READ instruction CONSTANT)
    // Whether each text is markup for the HTML view, or plain text.
    Q_PROPERTY(bool messageIsHtml READ messageIsHtml CONSTANT)
    Q_PROPERTY(bool instructionIsHtml READ instructionIsHtml CONSTANT)
    Q_PROPERTY(QString errorText READ errorText CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)

public:
    explicit DeleteAccountDialogState(QObject *parent = nullptr);

    QString typed() const { return m_typed; }
    void setTyped(const QString &typed);
    bool confirmed() const { return m_confirmed; }
    bool showsError() const { return !m_typed.isEmpty() && !m_confirmed; }
    QString title() const;
    QString message() const;
    QString instruction() const;
    bool messageIsHtml() const;
    bool instructionIsHtml() const;
    QString errorText() const;
    QString confirmLabel() const;
    QString cancelLabel() const;

    // Closes with true, only while the word matches.
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();

private:
    QString m_word;
    QString m_typed;
    bool m_confirmed = false;
};

// The confirmation dialog; true when the user confirmed (then the deletion
// flow starts), none when cancelled or dismissed.
QCoro::Task<std::optional<bool>> confirmDeleteAccount(Router *context);
// The overlay, the request and the result dialogs; after the success dialog
// the update check left pending, if any. Needs a PendingUpdateCheck in the
// service registry (throws without one).
QCoro::Task<> deleteAccountFlow(Router *context);
