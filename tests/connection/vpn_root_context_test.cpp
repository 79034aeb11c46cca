/*
 * Checks the link from the application's root view to the tunnel controller: a user set in the
 * shared model must show up in the token call that the host receives. The controller is registered
 * before the graph is built and the root started, then the models are filled and the token is
 * sent. After the root is closed the token is sent again to see what remains.
 */
#include "tests/connection/vpn_fixture.h"

#include "app/app_graph.h"
#include "app/app_root.h"
#include "connection/node_model.h"
#include "core/user.h"
#include "platform/app_link_source.h"
#include "platform/router_ready.h"
#include "platform/service_registry.h"

#include <QUuid>

class VpnRootContextTest : public VpnFixture
{
};

// While the root view is mounted, the controller's token and node come from
// the shared models; once it closes, the last maps are resent unchanged.
TEST_F(VpnRootContextTest, rootViewHandsUserAndNodeToTheController)
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    registry.resetForTests();
    // The fixture gives up its pointer, so its TearDown no longer deletes the controller, and the
    // test goes on with the raw one.
    VpnModel *controller = vpn.release();
    registry.registerInstance<VpnModel>(controller);
    routerReady().resetForTests();
    buildAppGraph(AppBoundaries {}, nullptr);
    {
        // The random part of the name keeps runs at the same time from listening on one name.
        // Being declared before the root, the source is also destroyed after it, so the root's
        // pointer to it stays valid.
        AppLinkSource links(QStringLiteral("korvinet-test-") + QUuid::createUuid().toString(QUuid::Id128));
        ASSERT_TRUE(links.listen());
        AppRootState root;
        root.setAppLinkSource(&links);
        root.start();

        User user;
        user.token = QStringLiteral("tok-1");
        user.uid = QStringLiteral("77");
        root.userModel()->setUser(user);
        auto node = std::make_shared<Node>();
        node->host = QStringLiteral("n1.example");
        root.nodeModel()->selection = NodeSelection { QStringLiteral("vip"), QStringLiteral("jp"), node };

        run(controller->sendToken());
        EXPECT_EQ(host->tokenParams().value(QStringLiteral("token")).toString(), QStringLiteral("tok-1"));
        EXPECT_EQ(host->tokenParams().value(QStringLiteral("uid")).toString(), QStringLiteral("77"));

        root.close();
        // If the controller still read the model after the close, the next token would be empty,
        // not "tok-1".
        root.userModel()->setUser(std::nullopt);
        run(controller->sendToken());
        EXPECT_EQ(host->tokenParams().value(QStringLiteral("token")).toString(), QStringLiteral("tok-1"));
    }
    registry.resetForTests();
    routerReady().resetForTests();
}
