#include "tests/fake_service/demo_world.h"

#include "tests/fake_service/account_store.h"
#include "tests/fake_service/config_endpoints.h"
#include "tests/fake_service/fake_service.h"
#include "tests/fake_service/fake_types.h"
#include "tests/fake_service/fallback_endpoints.h"
#include "tests/fake_service/verification_store.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {
// The paths the data set's web links name (help, news, offers, contact).
const char *const kWebPaths[]
    = { "/", "/news", "/news-mirror", "/video", "/mail", "/maps", "/promo", "/status", "/chat", "/telegram",
          "/telegram-group", "/ideas", "/bugs", "/offers", "/faq", "/backup", "/files/korvinet_mac.pkg" };

FakeReply webPage(const FakeRequest &request)
{
    const QString path = request.path.toHtmlEscaped();
    const QByteArray html
        = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>korvinet "
                         "demo %1</title></head><body style=\"font-family:sans-serif;"
                         "text-align:center;margin-top:60px\"><h1>%1</h1><p>A loopback page "
                         "of the demo service stands in for this web page.</p></body></html>")
              .arg(path)
              .toUtf8();
    return FakeReply::text(html, 200, "text/html; charset=utf-8");
}
} // namespace

namespace DemoWorld {

void serveWebPages(FakeHost &host)
{
    setFakeWebBase(host.httpBase());
    // The served configuration was made with the links of whatever base was
    // set when it was first asked for (an earlier service in this process).
    FakeRemoteConfig::reset();
    for (const char *path : kWebPaths)
        host.handle(QLatin1String(path), webPage);
}

void setUp(FakeService &service)
{
    // The data set's web links lead to the first host, before anything serves them.
    serveWebPages(*service.hosts().first());
    FakeVerificationStore::instance().setFixedCode(QString::fromLatin1(kVerificationCode));
    // The fallback pages name the hosts, so they are made once the ports are known.
    FakeFallbackPages::publishDefault(service);
    service.runSetups();
}

QString notice(const FakeService &service)
{
    const QString api = service.hosts().isEmpty() ? QString() : service.hosts().first()->httpBase();
    return QStringLiteral("------------------------------------------------------------------\n"
                          " korvinet demo service on %1\n"
                          " Sign in (the home page's sign-in button) with one of:\n"
                          "   alice / alice-pass   VIP plan: connects to every region\n"
                          "   bob   / bob-pass     no plan: buy one in the store\n"
                          "   dana  / dana-pass    at its device limit: asks to unbind a device\n"
                          " or take the free trial the sign-in button offers (a guest).\n"
                          " Verification code (sign-up, password reset): %2\n"
                          " A checkout opens a loopback pay page: \"Pay\" grants the plan.\n"
                          "------------------------------------------------------------------\n")
        .arg(api, QLatin1String(kVerificationCode));
}

} // namespace DemoWorld

DemoStateFile::DemoStateFile(const QString &path, FakeService &service, QObject *parent)
    : QObject(parent)
    , m_path(path)
{
    m_pending.setSingleShot(true);
    m_pending.setInterval(kSaveDelayMs);
    connect(&m_pending, &QTimer::timeout, this, [this] {
        if (!save())
            qWarning("korvinet-fake-service: cannot write %s", qPrintable(m_path));
    });
    // Handlers run after the request is announced, so the write waits a moment.
    for (FakeHost *host : service.hosts())
        connect(host, &FakeHost::requestReceived, this, [this] { m_pending.start(); });
}

bool DemoStateFile::load()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    FakeAccountStore &store = FakeAccountStore::instance();
    // Passwords are never written; the built-in accounts get theirs back.
    QHash<QString, QString> passwords;
    for (const FakeAccount &account : store.accounts())
        passwords.insert(account.uid, account.password);
    if (!document.isObject() || !store.restoreState(document.object()))
        return false;
    for (auto it = passwords.cbegin(); it != passwords.cend(); ++it)
        if (FakeAccount *account = store.account(it.key()))
            account->password = it.value();
    return true;
}

bool DemoStateFile::save() const
{
    // A password typed at a demo sign-up is no business of a file: accounts
    // made here stay signed in by their tokens and sign in again only in this run.
    QJsonObject state = FakeAccountStore::instance().saveState();
    QJsonArray accounts;
    for (const QJsonValue &entry : state.value(QStringLiteral("accounts")).toArray()) {
        QJsonObject account = entry.toObject();
        account.remove(QStringLiteral("password"));
        accounts.append(account);
    }
    state.insert(QStringLiteral("accounts"), accounts);
    const QByteArray bytes = QJsonDocument(state).toJson();
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(bytes) == bytes.size() && file.commit();
}
