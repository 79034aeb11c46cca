// The wait before a code can be sent again, on its own.
#include "account/pages/code_countdown.h"
#include "account/pages/register_code_resend.h"
#include "core/locale_model.h"
#include "tests/support/task_wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// Covers the whole life of a countdown on its own: idle, running to zero, halted and stopped.
TEST(CodeCountdown, CountsDownToNothingAndLabelsTheButton)
{
    CodeCountdown countdown;
    QSignalSpy changed(&countdown, &CodeCountdown::changed);
    EXPECT_EQ(countdown.secondsLeft(), 0);
    EXPECT_EQ(countdown.resendLabel(), translated(QStringLiteral("code_resend")));

    // A step lasts 10 ms here, so a wait of 3 is over in about 30 ms.
    countdown.start(3, 10ms);
    EXPECT_EQ(countdown.secondsLeft(), 3);
    EXPECT_EQ(countdown.resendLabel(), QStringLiteral("3") + translated(QStringLiteral("second_unit")));
    ASSERT_TRUE(waitUntil([&] { return countdown.secondsLeft() == 0; }, 2000));
    // Four more steps' worth of time: a timer still running after zero would show up in the value
    // or in the signal count.
    settle(40);
    EXPECT_EQ(countdown.secondsLeft(), 0);
    // start() announces 3 and the steps announce 2, 1 and 0, which makes four.
    EXPECT_EQ(changed.size(), 4) << "the start and one a second";

    // A halt keeps what is left; a stop leaves nothing.
    countdown.start(50, 10ms);
    // About three steps pass; the check asks just for less than 50 because timers may fire late.
    settle(35);
    countdown.halt();
    const int left = countdown.secondsLeft();
    EXPECT_LT(left, 50);
    settle(40);
    EXPECT_EQ(countdown.secondsLeft(), left);
    countdown.stop();
    EXPECT_EQ(countdown.secondsLeft(), 0);
}

TEST(RegisterCodeResend, AUserNameWaitsLessThanTheOtherMethods)
{
    RegisterCodeResend resend;
    EXPECT_TRUE(resend.captchaLoading());
    resend.captchaShown();
    EXPECT_FALSE(resend.captchaLoading());
    // With an hour per step none can fall before the read, so the full starting value is seen.
    resend.startCountdown(QStringLiteral("username"), 1h);
    EXPECT_EQ(resend.countdown().secondsLeft(), RegisterCodeResend::kUsernameCountdown);
    for (const char *method : { "email", "phone" }) {
        resend.startCountdown(QLatin1String(method), 1h);
        EXPECT_EQ(resend.countdown().secondsLeft(), RegisterCodeResend::kCountdown) << method;
    }
}
