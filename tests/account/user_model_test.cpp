#include "account/user_model.h"
#include "core/locale_model.h"

#include <gtest/gtest.h>

namespace {

// Links filled outside the view tree speak for whoever the model last made
// current, and for nobody once it is cleared.
TEST(UserModel, SetUserMakesTheUserCurrentForLinks)
{
    UserModel model;
    User user;
    user.token = QStringLiteral("t-7");
    user.uid = QStringLiteral("1001");
    model.setUser(user);
    ASSERT_TRUE(currentUser());
    EXPECT_EQ(currentUser()->uid, std::optional<QString>(QStringLiteral("1001")));
    EXPECT_EQ(fillPlaceholders(QStringLiteral("/u?uid={{uid}}&t={{token}}"), {}, PlaceholderUse::Link),
        QStringLiteral("/u?uid=1001&t=t-7"));

    model.setUser(std::nullopt);
    EXPECT_FALSE(currentUser());
}

} // namespace
