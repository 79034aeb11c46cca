#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class FakeHost;
class FakeService;

// What the executable adds to the data set for a person trying the client:
// pages behind the data set's web links, one verification code, the logins
// printed at start, and the accounts kept between runs.
namespace DemoWorld {
// Every verification code the demo sends.
inline constexpr char kVerificationCode[] = "246810";

// The demo on the service's listening hosts: web pages for the links, the
// one verification code, the fallback pages and every registered setup.
void setUp(FakeService &service);
// Points the data set's web links at `host` and answers each with a page.
void serveWebPages(FakeHost &host);
// The short notice printed at start: logins, the code, where the pay page leads.
QString notice(const FakeService &service);
} // namespace DemoWorld

// Keeps the accounts and their device tokens in a file: read at start,
// written shortly after requests change them, so a signed-in client stays
// signed in at the next run.
class DemoStateFile : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 300;

    DemoStateFile(const QString &path, FakeService &service, QObject *parent = nullptr);

    // Replaces the accounts with the saved ones; false when there is no
    // readable saved state (the built-in accounts stay).
    bool load();
    bool save() const;

private:
    QString m_path;
    QTimer m_pending;
};
