// Base64, secure random, clocks and regular expressions.
#include "app/platform/base64.h"
#include "app/platform/clock.h"
#include "app/platform/regular_expression.h"
#include "app/platform/script_message_limits.h"
#include "app/platform/secure_random.h"

#include <gtest/gtest.h>

#include <array>

namespace tavomac::platform {
namespace {

TEST(Base64, RoundTripsAndRefusesBadText) {
    EXPECT_EQ(base64Encode(std::string_view("")), "");
    EXPECT_EQ(base64Encode(std::string_view("f")), "Zg==");
    EXPECT_EQ(base64Encode(std::string_view("fo")), "Zm8=");
    EXPECT_EQ(base64Encode(std::string_view("foo")), "Zm9v");
    EXPECT_EQ(base64Encode(std::string_view("foobar")), "Zm9vYmFy");
    auto decoded = base64Decode("Zm9vYg==");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), "foob");
    EXPECT_EQ(base64Decode("Zm9"), std::nullopt);     // length
    EXPECT_EQ(base64Decode("Zm=v"), std::nullopt);    // padding inside
    EXPECT_EQ(base64Decode("Zm9v\n"), std::nullopt);  // no options: no line breaks
    EXPECT_EQ(base64Decode("Z!9v"), std::nullopt);
    EXPECT_EQ(base64Decode("===="), std::nullopt);
    EXPECT_EQ(base64Decode("Zm9v===="), std::nullopt); // too much padding
    EXPECT_EQ(base64Decode("Zg=="), (std::vector<std::uint8_t>{'f'}));
    EXPECT_EQ(base64Decode(""), std::vector<std::uint8_t>{});
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(base64Decode(base64Encode(all)), all);
}

TEST(SecureRandom, SystemSourceFillsAndDiffers) {
    SystemSecureRandom random;
    std::array<std::uint8_t, 32> a{}, b{};
    EXPECT_TRUE(random.fill(a));
    EXPECT_TRUE(random.fill(b));
    EXPECT_NE(a, b);
}

TEST(SecureRandom, ScriptedSourceCyclesAndFails) {
    ScriptedSecureRandom random({1, 2, 3});
    std::array<std::uint8_t, 5> out{};
    EXPECT_TRUE(random.fill(out));
    EXPECT_EQ(out, (std::array<std::uint8_t, 5>{1, 2, 3, 1, 2}));
    random.setFailing(true);
    EXPECT_FALSE(random.fill(out));
}

TEST(Clock, HeadlessClockMovesOnlyWhenTold) {
    HeadlessClock clock;
    EXPECT_EQ(clock.monotonicNow().count(), 0);
    clock.advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(clock.monotonicNow(), std::chrono::milliseconds(1500));
    EXPECT_EQ(clock.wallNow().time_since_epoch(), std::chrono::milliseconds(1500));
    SystemClock system;
    auto t0 = system.monotonicNow();
    EXPECT_LE(t0, system.monotonicNow());
}

TEST(RegularExpression, IcuSyntaxOptionsAndErrors) {
    RegularExpression fen(R"re(\[FEN\s+"([^"]+)"\])re", {.caseInsensitive = true});
    auto match = fen.firstMatch("[fen \"8/8/8/8/8/8/8/K6k w - - 0 1\"]");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->groups.at(1), "8/8/8/8/8/8/8/K6k w - - 0 1");
    EXPECT_EQ(fen.numberOfCaptureGroups(), 1u);

    RegularExpression lines("^e4$", {.anchorsMatchLines = true});
    EXPECT_EQ(lines.matches("d4\ne4\nc4").size(), 1u);
    RegularExpression noLines("^e4$");
    EXPECT_TRUE(noLines.matches("d4\ne4\nc4").empty());

    // Offsets are bytes of the UTF-8 text; groups that did not take part are empty.
    RegularExpression accents("(é)(x)?");
    auto m = accents.firstMatch("aéb");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->begin, 1u);
    EXPECT_EQ(m->end, 3u);
    EXPECT_EQ(m->groups.at(2), std::nullopt);

    EXPECT_THROW(RegularExpression("(unclosed"), RegularExpressionError);
    EXPECT_THROW(RegularExpression("[a-"), RegularExpressionError);
}

// A body is refused on its length alone, before its text is made, once it
// has more UTF-16 code units than the bound has bytes (each takes at least
// one byte of UTF-8); up to the bound, the text itself decides.
TEST(ScriptMessageLimits, ABodyLongerThanTheBoundIsRefusedOnItsLength) {
    constexpr double bound = static_cast<double>(MaximumScriptMessageBytes);
    const std::pair<double, bool> cases[] = {
        {0, false}, {1000, false}, {bound, false}, {bound + 1, true}, {193.0 * 1024 * 1024, true}, {1e12, true},
    };
    for (const auto& [units, refused] : cases) {
        SCOPED_TRACE(units);
        const auto refusal = scriptMessageLengthRefusal(units);
        EXPECT_EQ(refusal.has_value(), refused);
        if (refusal) {
            EXPECT_EQ(*refusal, "larger than 192 MiB");
        }
    }
}

} // namespace
} // namespace tavomac::platform
