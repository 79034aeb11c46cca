#include "api/api_host_state.h"
#include "api/api_service.h"
#include "app/app_root.h"
#include "connection/node_model.h"
#include "connection/pages/nodes_page_state.h"
#include "platform/router.h"
#include "platform/service_registry.h"
#include "tests/fake_service/node_endpoints.h"
#include "tests/support/page_test.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_app_graph.h"

#include <QPointer>

namespace {

// The nodes page on the app's graph, its root view mounted and the fake
// service's first host answering.
class NodesLoadingBar : public PageTest
{
protected:
    void SetUp() override
    {
        m_graph.build();
        // Registered by start-up before the root view exists, as in the app.
        ServiceRegistry::instance().registerInstance<ApiService>(new ApiService());
        FakeNodes::reset();
        m_root = std::make_unique<AppRootState>();
        m_root->router()->setMounted(true);
        m_root->router()->start();
        const QString host = m_graph.fake().hosts().at(0)->httpBase();
        activeHosts() = { host };
        setCurrentHost(host);
        setAppContextReady(true);
    }
    void TearDown() override
    {
        m_graph.fake().releaseHeld();
        settle(50);
        PageTest::TearDown();
        m_root.reset();
        FakeNodes::reset();
    }

    TestAppGraph m_graph;
    std::unique_ptr<AppRootState> m_root;
};

} // namespace

// The thin bar over the tabs shows while the node list is on its way and
// goes when it has come.
TEST_F(NodesLoadingBar, TheBarShowsWhileTheNodeListLoads)
{
    FakeService &fake = m_graph.fake();
    // Either form of the list, as the configuration's API version picks.
    fake.holdReplies(QStringLiteral("/api/v3/node/get"));
    fake.holdReplies(QStringLiteral("/light/dispatch/v2?cmd=nodev2"));
    auto *state = new NodesPageState(m_root->router(), std::nullopt, 0);
    QQuickItem *page = loadPage(QStringLiteral("NodesPage"), state);
    ASSERT_NE(page, nullptr);
    state->setParent(page);
    QQuickItem *bar = findItem(page, QStringLiteral("nodesLoading"));
    ASSERT_NE(bar, nullptr);

    // The page's own start loads the list.
    ASSERT_TRUE(waitUntil([&] { return fake.heldCount() > 0; }, 10000)) << "no node list asked for";
    EXPECT_TRUE(state->loading());
    EXPECT_TRUE(waitUntil([&] { return bar->isVisible(); }, 1000)) << "no bar while the list loads";

    fake.releaseHeld();
    EXPECT_TRUE(waitUntil([&] { return !state->loading(); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return !bar->isVisible(); }, 1000)) << "the bar stays after the list came";
    ASSERT_FALSE(m_root->nodeModel()->nodesByType.isEmpty());
}
