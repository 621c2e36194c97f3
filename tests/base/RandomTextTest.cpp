#include "base/RandomText.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace verrin;

TEST(RandomText, LengthsAlphabetAndFreshness)
{
    const QRegularExpression alphabet(u"^[A-Za-z0-9_-]+$"_qs);
    const std::optional<QString> verifier = randomURLSafeText(32);
    const std::optional<QString> token = randomURLSafeText(18);
    const std::optional<QString> state = randomURLSafeText(16);
    ASSERT_TRUE(verifier && token && state);
    EXPECT_EQ(verifier->size(), 43);
    EXPECT_EQ(token->size(), 24);
    EXPECT_EQ(state->size(), 22);
    EXPECT_TRUE(alphabet.match(*verifier).hasMatch());
    EXPECT_TRUE(alphabet.match(*token).hasMatch());
    EXPECT_NE(randomURLSafeText(32), verifier);
}
