// korvinet-fake-service: the fake API servers for ./run. Starts its hosts on
// loopback, writes the configuration override that points the client at them
// (--config-out FILE), prints the demo's logins and serves until killed.
#include "tests/fake_service/demo_world.h"
#include "tests/fake_service/fake_service.h"
#include "tests/fake_service/fallback_endpoints.h"
#include "tests/fake_service/node_endpoints.h"
#include "tests/fake_service/node_tls_servers.h"
#include "tests/fake_service/verification_store.h"
#include "tests/fake_service/web_contents_endpoints.h"

#include <QJsonArray>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTextStream>

#include <memory>

// The order of the steps matters. Hosts come first because their addresses go into what follows,
// the demo data and nodes are set up next, and the override file is written once there is
// something for it to point at. The event loop starts last. The service, the state and the node
// servers are locals of this function, so they stay alive for as long as the loop runs.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvinet-fake-service"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local fake of the korvinet API servers (127.0.0.1 only)."));
    parser.addHelpOption();
    const QCommandLineOption configOut(QStringLiteral("config-out"),
        QStringLiteral("Write the client configuration override to <file>."), QStringLiteral("file"));
    const QCommandLineOption hostCount(QStringLiteral("hosts"),
        QStringLiteral("Number of API hosts (default 3)."), QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption stepDelay(QStringLiteral("step-delay"),
        QStringLiteral("Answer every request after <ms> (default 400), so start-up can be watched."),
        QStringLiteral("ms"), QStringLiteral("400"));
    const QCommandLineOption stateFile(QStringLiteral("state"),
        QStringLiteral("Keep the accounts and sign-ins in <file> between runs."), QStringLiteral("file"));
    const QCommandLineOption requestLog(QStringLiteral("log"),
        QStringLiteral("Write one line per request to <file> instead of the output."),
        QStringLiteral("file"));
    parser.addOption(configOut);
    parser.addOption(hostCount);
    parser.addOption(stepDelay);
    parser.addOption(stateFile);
    parser.addOption(requestLog);
    // process() ends the program by itself for --help or an unknown option, so nothing below runs
    // then.
    parser.process(app);

    FakeService service;
    // Text that is not a number converts to 0 and is raised to 1, so "--hosts abc" starts one
    // host, while "--hosts 50" is cut to ten.
    const int count = qBound(1, parser.value(hostCount).toInt(), 10);
    for (int i = 0; i < count; ++i) {
        FakeHost *host = service.addHost();
        if (!host->isListening()) {
            QTextStream(stderr) << "korvinet-fake-service: cannot listen on 127.0.0.1\n";
            return 1;
        }
    }
    // A negative or unreadable delay becomes 0 and adds no fault at all. Otherwise the fault is
    // left unnarrowed, so it slows every path on both transports and never runs out.
    if (const int delay = qMax(0, parser.value(stepDelay).toInt()); delay > 0) {
        for (FakeHost *host : service.hosts())
            host->addFault(FakeFault::delay(delay));
    }
    DemoWorld::setUp(service);
    std::unique_ptr<DemoStateFile> state;
    if (parser.isSet(stateFile)) {
        state = std::make_unique<DemoStateFile>(parser.value(stateFile), service);
        // save() runs only when load() fails, so a state file that loads is not overwritten at
        // start-up. Failing to write one gives a warning, and the service carries on without it.
        if (!state->load() && !state->save())
            QTextStream(stderr) << "korvinet-fake-service: cannot write " << parser.value(stateFile) << "\n";
    }
    FakeWebContents::setDefaultToursServed(true);
    // The tests' tours keep a missing picture on one step; a person trying
    // the demo gets a picture on every step.
    for (const QString &lang :
        { QStringLiteral("en"), QStringLiteral("zh_hans"), QStringLiteral("zh-hans") }) {
        // Both Chinese spellings take their tours from "zh_hans" but are stored under the spelling
        // in the list, so "zh-hans" finds them too. Replacing the picture name in the serialised
        // text reaches it at any depth; the result is then parsed back into an array.
        const QByteArray tours
            = QJsonDocument(FakeWebContents::defaultTours(
                                lang.startsWith(QLatin1String("zh")) ? QStringLiteral("zh_hans") : lang))
                  .toJson(QJsonDocument::Compact)
                  .replace(FakeWebContents::missingImageName().toUtf8(), "step3.png");
        FakeWebContents::setItems(QStringLiteral("tour"), lang, QJsonDocument::fromJson(tours).array());
    }
    // A few dozen nodes, each on its own TLS port, across the four tiers.
    NodeTlsServers nodes;
    QJsonArray nodeList;
    const char *tiers[] = { "free", "free_signup", "regular", "vip" };
    const char *regions[] = { "jp", "us", "sg", "de", "tw_2", "gb" };
    int index = 0;
    for (const char *tier : tiers) {
        for (const char *region : regions) {
            NodeScript script;
            // The index goes up here, so the lines below see the new value, from 1 to 24 over four
            // tiers and six regions. left(2) shortens "tw_2", which makes the fifth host
            // "tw-5.nodes.test".
            script.host = QStringLiteral("%1-%2.nodes.test").arg(QLatin1String(region).left(2)).arg(++index);
            // Reply delays cycle through 30, 60, 90, 120 and 0 ms, so index 4 waits 120 and index
            // 5 not at all. Separately, every third node gets a delay value of 80.
            script.replyDelayMs = 30 * (index % 5);
            script.delay = (index % 3 == 0) ? 80 : 0;
            // This picks indexes 7, 14 and 21.
            if (index % 7 == 0)
                script.fault = NodeScript::Fault::NonJsonBody;
            FakeNodeServer *server = nodes.add(script);
            QJsonObject node = NodeTlsServers::nodeJson(*server, QLatin1String(tier), QLatin1String(region));
            // Indexes 11 and 22 are listed as offline, although a server was added for them as
            // well.
            if (index % 11 == 0)
                node.insert(QStringLiteral("status"), QStringLiteral("offline"));
            nodeList << node;
        }
    }
    FakeNodes::setList(nodeList);
    QJsonObject overrideMap = service.configOverrides();
    // configOverrides covers only what the service itself holds, so the certificate of the node
    // servers' CA is added here.
    overrideMap.insert(
        QStringLiteral("node_test_roots"), QJsonArray { QString::fromUtf8(nodes.ca().certificatePem()) });
    const QByteArray overrides = QJsonDocument(overrideMap).toJson(QJsonDocument::Indented);
    if (parser.isSet(configOut)) {
        // QSaveFile writes to a temporary file and puts it in place on commit, so a client never
        // reads half a configuration, and a failure leaves an earlier file untouched.
        QSaveFile file(parser.value(configOut));
        if (!file.open(QIODevice::WriteOnly) || file.write(overrides) != overrides.size() || !file.commit()) {
            QTextStream(stderr) << "korvinet-fake-service: cannot write " << parser.value(configOut) << "\n";
            return 1;
        }
    }
    QTextStream out(stdout);
    out << DemoWorld::notice(service);
    // Flushed now because the log may open the same output through a buffer of its own; otherwise
    // the notice could appear after the first log lines.
    out.flush();
    // The request callbacks share ownership of the file. The service is declared earlier and so
    // destroyed later than this local, and its hosts must not be left with a dangling log.
    auto logFile = std::make_shared<QFile>();
    if (parser.isSet(requestLog)) {
        logFile->setFileName(parser.value(requestLog));
        if (!logFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            QTextStream(stderr) << "korvinet-fake-service: cannot write " << parser.value(requestLog) << "\n";
    } else if (!logFile->open(stdout, QIODevice::WriteOnly | QIODevice::Text)) {
        return 1;
    }
    for (FakeHost *host : service.hosts()) {
        // The temporary stream empties itself into the file at the end of this statement, so the
        // flush after it has the text to push out.
        QTextStream(logFile.get()) << "fake host " << host->httpBase() << " and " << host->tcpBase() << "\n";
        logFile->flush();
        // One line per request, so one can follow what the client asked for
        // (parameters stay out: they hold tokens).
        QObject::connect(host, &FakeHost::requestReceived, host, [host, logFile](const FakeRequest &r) {
            QTextStream log(logFile.get());
            // A line may read "fake 9451: post /light/dispatch/v2?cmd=signin (bad sign)". The mark
            // needs a signature that is present and wrong; an unsigned request gets none.
            log << "fake " << host->httpPort() << ": " << r.transport << ' ' << r.path
                << (r.cmd.isEmpty() ? QString() : QStringLiteral("?cmd=") + r.cmd)
                << (r.signPresent && !r.signValid ? " (bad sign)" : "") << "\n";
            // The stream and the file each have a buffer, so both are flushed, in this order, to
            // make the line visible at once.
            log.flush();
            logFile->flush();
        });
    }
    return app.exec();
}
