#pragma once

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

// The in-app update dialog: downloads the package with a progress ring and
// hands it to the platform's update channel. After the fall-back delay, or
// at once after a failure, the address can be opened in the browser; the
// first failure opens it there once by itself. Closing the dialog leaves the
// download running.
class UpdateDialogBodyState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the update check")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool showWebDownload READ showWebDownload NOTIFY changed)
    Q_PROPERTY(QString savedText READ savedText NOTIFY changed)
    Q_PROPERTY(bool showDismiss READ showDismiss NOTIFY changed)
    Q_PROPERTY(QString dismissLabel READ dismissLabel CONSTANT)
    Q_PROPERTY(QString webDownloadLabel READ webDownloadLabel CONSTANT)

public:
    static std::chrono::milliseconds fallbackDelay;
    // A transfer that brings no byte for this long has stalled and fails.
    static std::chrono::milliseconds stallTimeout;
    // The largest package taken, declared or counted.
    static qint64 maxPackageBytes;
    static constexpr const char *kPackageName = "korvinet_mac.pkg";

    UpdateDialogBodyState(QString title, QString url, QObject *parent = nullptr);

    QString title() const { return m_title; }
    QString url() const { return m_url; }
    double progress() const { return m_progress; }
    QString progressText() const;
    QString errorText() const;
    bool failed() const { return m_failed; }
    QString errorKey() const { return m_errorKey; }
    bool showWebDownload() const { return m_failed || (!m_handedOver && !m_fallback.isActive()); }
    QString savedPath() const { return m_savedPath; }
    // Where the running download writes (empty before it starts).
    QString packagePath() const { return m_packagePath; }
    QString savedText() const;
    bool showDismiss() const { return m_failed || !m_savedPath.isEmpty(); }
    QString dismissLabel() const;
    QString webDownloadLabel() const;

    // Starts the download once; the task is the same, for tests.
    Q_INVOKABLE void start();
    QCoro::Task<> downloadAndInstallUpdate();
    Q_INVOKABLE void openInBrowser();
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();
    // Asked to open the address in the browser (tests see it).
    void browserOpened(const QString &url);

private:
    void fail(const QString &key);
    void setProgress(double percent);

    QString m_title;
    QString m_url;
    QTimer m_fallback;
    bool m_handedOver = false;
    double m_progress = 0;
    QString m_errorKey;
    bool m_failed = false;
    std::optional<bool> m_openInBrowser;
    QString m_savedPath;
    QString m_packagePath;
    bool m_started = false;
};
