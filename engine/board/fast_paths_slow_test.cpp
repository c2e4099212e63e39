// The fast legality, tactical generation, static exchange and check test
// against their plain references on 100,000 random-game positions.

#include <gtest/gtest.h>

#include "engine/board/reference_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

constexpr int PositionCount = 100'000;

TEST(FastPathsSlow, GeneratorsMatchTheReference) {
    expect_generators_match(random_game_positions(PositionCount, 0x9E3779B97F4A7C15ULL));
}

TEST(FastPathsSlow, ExchangeMatchesTheReference) {
    expect_exchange_matches(random_game_positions(PositionCount, 0xD1B54A32D192ED03ULL));
}

TEST(FastPathsSlow, ChecksMatchTheReference) {
    expect_checks_match(random_game_positions(PositionCount, 0x8CB92BA72F3D8DD7ULL));
}

TEST(FastPathsSlow, CheckCandidatesKeepEveryTacticalMoveAndCheck) {
    expect_check_candidates_match(random_game_positions(PositionCount, 0x94D049BB133111EBULL));
}

}  // namespace
}  // namespace tavofish
