#include "platform/keychain_secret_service.h"
#include "tests/support/task_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The probe gives up at its time-out, whatever the job does after: an answer
// (or the job's end) that comes later finds nobody waiting and harms nothing.
// Without a session bus the job can only fail, at its own pace.
TEST(KeychainProbe, GivesUpAtItsTimeOutAndALaterAnswerHarmsNothing)
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    for (const auto timeout : { 0ms, 1ms, 5ms, 3000ms }) {
        SCOPED_TRACE(timeout.count());
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(waitOrThrow(KeychainSecretService::answers(timeout)));
        EXPECT_LT(clock.elapsed(), 3000 + 1000);
        // Whatever of the job was still under way ends now.
        settle(300);
    }
}
