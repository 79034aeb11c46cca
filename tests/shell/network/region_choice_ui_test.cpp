/*
 * Drives region selection and the upsell dialog through the shell's dialog layer, with loopback
 * TLS nodes as candidates. selectRegion() runs in the background, shows an overlay while it tries
 * the nodes, and ends either with a selection or with an error dialog. The tests follow it by
 * polling the router's top entry and the number of open entries. The upsell dialog is opened
 * directly, and each button tried gives a different answer.
 */
#include "connection/node_model.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/network/location_upsell_state.h"
#include "shell/network/region_choice_ui.h"
#include "shell/routes/route_table.h"
#include "tests/connection/region_choice_support.h"
#include "tests/fake_service/node_tls_servers.h"
#include "tests/shell/dialog_fixture.h"
#include "tests/support/task_wait.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Fault = NodeScript::Fault;

namespace {

// A region choice over loopback nodes with the shell's own overlay and
// dialogs on the fixture's dialog layer.
class RegionChoiceUiTest : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        router.setMounted(true);
        model = std::make_unique<NodeModel>(nullptr, nullptr);
        // The nodes' certificates come from the test's own CA, so it has to be added as a root or
        // good nodes would be refused too.
        model->nodeTestSetup().extraRoots = { servers.ca().certificate() };
        model->nodeTestSetup().attemptDeadline = 1500ms;
        model->setRemoteLogSink([](const QString &, const QJsonObject &) {});
        NodeModel::Storage storage;
        // An empty read makes each test start without a stored choice. Writes report success but
        // keep nothing.
        storage.read = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        storage.write = [](QString, std::optional<QString>) -> QCoro::Task<bool> { co_return true; };
        storage.setAnalyticsDefaults = [](const QVariantMap &) {};
        storage.contextReady = [] { return true; };
        model->setStorage(storage);
        model->setRegionChoiceTiming(fastRegionChoiceTiming());
        model->setUserView(vipUserView());
        model->setRegionChoiceUi(makeRegionChoiceUi({}));
    }
    void TearDown() override
    {
        // The model goes first, while the dialog layer its UI callbacks work on still exists.
        model.reset();
        DialogFixture::TearDown();
    }
    // Starts a server for each script and parses its JSON into a node. A delay of 300 is set just
    // for nodes without a fault; a faulty one gets none.
    QList<NodePtr> nodesFor(const QList<std::pair<const char *, Fault>> &scripts)
    {
        QList<NodePtr> out;
        for (const auto &[host, fault] : scripts) {
            NodeScript s;
            s.host = QString::fromLatin1(host);
            s.delay = fault == Fault::None ? std::optional<qint64>(300) : std::nullopt;
            s.fault = fault;
            out << Node::sharedFromJson(NodeTlsServers::nodeJson(*servers.add(s)));
        }
        return out;
    }
    // Empty when nothing is open, so it can be polled before the first entry exists.
    QString topView() const
    {
        const RouterEntry *top = router.topEntry();
        return top ? top->view() : QString();
    }

    NodeTlsServers servers;
    std::unique_ptr<NodeModel> model;
};

TEST_F(RegionChoiceUiTest, OverlayThenNoServerDialog)
{
    // Both nodes fail, each in its own way, so no candidate is left and the choice has to end in
    // the error dialog.
    const QList<NodePtr> nodes
        = nodesFor({ { "a.nodes.test", Fault::WrongT }, { "b.nodes.test", Fault::CloseWithoutReply } });
    // Not awaited, because the overlay has to be seen while the choice is still running.
    spawnGuarded(model->selectRegion("vip", "jp", nodes));
    ASSERT_TRUE(waitUntil([&] { return topView() == QLatin1String("LoadingOverlayView"); }, 5000));
    EXPECT_EQ(open(), 1);
    ASSERT_TRUE(waitUntil([&] { return topView() == QLatin1String("PopupDialog"); }, 10000));
    QmlHarness::settle(30);
    EXPECT_EQ(open(), 1) << "the overlay closed before the dialog opened";
    QQuickItem *title = find(QStringLiteral("popupTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), LocaleModel::instance().translate("region_no_server"));
    auto *state = qobject_cast<PopupDialogState *>(router.topEntry()->state());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->titleColor(), QColor::fromRgba(0xFFF44336));
    EXPECT_EQ(state->property("headerView").toString(), "ErrorImage");
    EXPECT_FALSE(model->selection.has_value());
}

TEST_F(RegionChoiceUiTest, PickClosesTheOverlay)
{
    const QList<NodePtr> nodes = nodesFor({ { "good.nodes.test", Fault::None } });
    spawnGuarded(model->selectRegion("vip", "jp", nodes));
    ASSERT_TRUE(waitUntil([&] { return topView() == QLatin1String("LoadingOverlayView"); }, 5000));
    // Both conditions are polled together, so it doesn't matter whether the selection is set
    // before or after the overlay closes.
    ASSERT_TRUE(waitUntil([&] { return model->selection.has_value() && open() == 0; }, 10000));
    EXPECT_EQ(model->selection->selected->host, "good.nodes.test");
}

TEST_F(RegionChoiceUiTest, UpsellDialogAnswersWithItsButtons)
{
    struct Case
    {
        const char *button; // object name
        QVariant expected;
    };
    // The share button answers with a string, the dismiss button with true and the close button
    // with an empty QVariant, so a caller can tell them apart.
    const QList<Case> cases = { { "upsellShareButton", QVariant(QStringLiteral("share")) },
        { "popup_dismiss_button", QVariant(true) }, { "popup_close_button", QVariant() } };
    for (const Case &c : cases) {
        auto answer = showLocationUpsellDialog(QStringLiteral("svip"), QStringLiteral("vip"));
        QmlHarness::settle(50);
        ASSERT_EQ(topView(), "LocationUpsellDialog");
        auto *state = qobject_cast<LocationUpsellState *>(router.topEntry()->state());
        ASSERT_TRUE(state);
        // The title is the one keyed by svip, the first argument, and not by vip.
        EXPECT_EQ(state->property("title").toString(),
            LocaleModel::instance().translate("svip_location_not_allowed_title"));
        EXPECT_TRUE(state->property("closeButton").toBool());
        click(QString::fromLatin1(c.button));
        // waitFor runs the event loop until the click's answer arrives. The dialog has to be gone
        // as well before the next case opens its own.
        EXPECT_EQ(QCoro::waitFor(answer), c.expected) << c.button;
        EXPECT_EQ(open(), 0);
    }
}

// The upsell result routes over the app's route table.
} // namespace
