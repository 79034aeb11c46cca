#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class QQuickItem;
class ShareSheet;

// Where files the user keeps go: the desktop's Downloads folder in the app;
// the builder takes it from the boundaries, so tests keep files in theirs.
class DownloadsFolder
{
public:
    virtual ~DownloadsFolder() = default;
    // The folder, or "" when the desktop has none.
    virtual QString path() const = 0;
};

// Puts the menu of a share sheet on screen: the window's menu in the app; the
// builder takes it from the boundaries, so tests can answer the menu.
class ShareSheetPresenter
{
public:
    virtual ~ShareSheetPresenter() = default;
    // False when the menu cannot be shown over that context.
    virtual bool present(ShareSheet *sheet, QQuickItem *context) = 0;
};

// What stands in for a system share sheet on the desktop, which has no share
// targets: a small menu at the origin. For an image: "copy_image" (the
// clipboard, as image/png) and "save_as" (a file dialog, then a copy of the
// file). For a text: "copy" and "email" (a mailto: link whose body is the
// text; a mail from here cannot carry an image). It is done when the chosen
// action has finished, or when the menu closed with nothing chosen.
class ShareSheet : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by ShareSheet::share")
    Q_DISABLE_COPY_MOVE(ShareSheet)
    Q_PROPERTY(QStringList actions READ actions CONSTANT)
    Q_PROPERTY(QRectF origin READ origin CONSTANT)
    Q_PROPERTY(QString suggestedName READ suggestedName CONSTANT)
    Q_PROPERTY(QUrl suggestedFolder READ suggestedFolder CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    struct Request
    {
        QString filePath; // an image file to hand on, or ""
        QString mimeType = QStringLiteral("image/png");
        QString text; // a text or link to hand on when there is no file
        QRectF origin { 0, 0, 1, 1 }; // global coordinates
        QPointer<QQuickItem> context; // where the menu is shown
    };
    struct Outcome
    {
        QString action; // "" when the menu closed with nothing chosen
        std::optional<QString> error; // the chosen action failed
    };
    // Shows the menu through the registered presenter; raises TracedException
    // when there is none or the menu cannot be shown.
    static QCoro::Task<Outcome> share(Request request);

    // "save_as" starts in the registered Downloads folder (raises
    // ServiceRegistryError when none is registered).
    explicit ShareSheet(Request request, QObject *parent = nullptr);

    QStringList actions() const;
    QRectF origin() const { return m_request.origin; }
    QString suggestedName() const;
    QUrl suggestedFolder() const;
    bool busy() const { return m_busy; }
    bool isDone() const { return m_done; }
    const Outcome &outcome() const { return m_outcome; }

    Q_INVOKABLE void choose(const QString &action);
    // The file dialog's answer to "save_as": the target, or an empty URL
    // when it was cancelled.
    Q_INVOKABLE void saveTo(const QUrl &target);
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void saveDialogRequested();
    void busyChanged();
    void finished();

private:
    void finish(const QString &action, std::optional<QString> error = std::nullopt);
    QCoro::Task<> copyFileTo(QString target);

    Request m_request;
    QString m_suggestedFolder;
    Outcome m_outcome;
    bool m_busy = false;
    bool m_done = false;
};
