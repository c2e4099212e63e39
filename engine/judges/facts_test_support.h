/*
 * Tables list every MoveFacts field with its printed name as pointers to members, so tests can
 * compare two fact records field by field. same_facts gives one yes or no answer for use in
 * conditions, and expect_same_facts reports through gtest each field that differs. A field added
 * to MoveFacts is compared only once it appears in one of the two tables.
 */
#pragma once

// Whole-record comparison of MoveFacts for the tests: every field by name,
// so that a failure says which fact differs.

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/judges/move_facts.h"

namespace tavofish::testing_support {

// Pairs a field's printed name with a pointer to that member of MoveFacts of type T.
template <class T>
struct FactField {
    const char* name;
    T MoveFacts::*field;
};

inline constexpr FactField<bool> MoveFactFlags[] = {
    {"gives_check", &MoveFacts::gives_check},
    {"is_capture", &MoveFacts::is_capture},
    {"is_promotion", &MoveFacts::is_promotion},
    {"threatens_mate", &MoveFacts::threatens_mate},
    {"leaves_opponent_piece_hanging", &MoveFacts::leaves_opponent_piece_hanging},
    {"discovered_attack", &MoveFacts::discovered_attack},
    {"knight_fork", &MoveFacts::knight_fork},
    {"double_attack", &MoveFacts::double_attack},
    {"prepares_pawn_fork", &MoveFacts::prepares_pawn_fork},
    {"pawn_push_uncovers_attack", &MoveFacts::pawn_push_uncovers_attack},
    {"pawn_capture_follow_up", &MoveFacts::pawn_capture_follow_up},
    {"single_reply_check", &MoveFacts::single_reply_check},
    {"creates_pin", &MoveFacts::creates_pin},
    {"creates_skewer", &MoveFacts::creates_skewer},
    {"line_attack", &MoveFacts::line_attack},
    {"forced_recapture_wins", &MoveFacts::forced_recapture_wins},
    {"has_follow_up", &MoveFacts::has_follow_up},
    {"mating_follow_up", &MoveFacts::mating_follow_up},
    {"moved_piece_attacks", &MoveFacts::moved_piece_attacks},
    {"battery_on_shelter", &MoveFacts::battery_on_shelter},
};

inline constexpr FactField<std::int32_t> MoveFactValues[] = {
    {"captured_value", &MoveFacts::captured_value},
    {"see", &MoveFacts::see},
    {"reply_count", &MoveFacts::reply_count},
    {"best_enemy_capture_after", &MoveFacts::best_enemy_capture_after},
    {"best_own_capture_after_null", &MoveFacts::best_own_capture_after_null},
    {"follow_up_gain", &MoveFacts::follow_up_gain},
    {"follow_up_capture_value", &MoveFacts::follow_up_capture_value},
};

// Returns at the first field that differs, flags first and then values.
inline bool same_facts(const MoveFacts& a, const MoveFacts& b) {
    for (const auto& f : MoveFactFlags)
        if (a.*(f.field) != b.*(f.field)) return false;
    for (const auto& f : MoveFactValues)
        if (a.*(f.field) != b.*(f.field)) return false;
    return true;
}

// EXPECT_EQ does not stop the test, so every differing field is reported, each tagged with its
// name.
inline void expect_same_facts(const MoveFacts& actual, const MoveFacts& expected) {
    for (const auto& f : MoveFactFlags) EXPECT_EQ(actual.*(f.field), expected.*(f.field)) << f.name;
    for (const auto& f : MoveFactValues) EXPECT_EQ(actual.*(f.field), expected.*(f.field)) << f.name;
}

}  // namespace tavofish::testing_support
