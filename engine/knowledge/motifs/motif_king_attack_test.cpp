// The motifs of the attack on the king and of mates, the sacrifice backed
// by a king attack, and the detector on several threads.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/judges/judge_test_support.h"
#include "engine/knowledge/motifs/motif_test_support.h"
#include "engine/judges/safety.h"
#include "engine/knowledge/forced_mate.h"
#include "engine/knowledge/motifs/motifs.h"

namespace tavofish {
namespace {

using namespace testing_support;

TEST(KingAttackMotifs, BackRankMateEndsTheList) {
    // Rd8# forms the corridor picture: the named records, then the
    // mate-in-one record and the back-rank mate, each with d1-d8 alone. One
    // heavy piece: no back-rank mate in two; the rook stands 7 from g8: no
    // search.
    const std::vector<Motif> found = detect_motifs(from_fen("6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1"));
    ASSERT_GE(found.size(), 3u);
    const Motif& named = found[found.size() - 3];
    EXPECT_EQ(named.kind, 30);
    EXPECT_EQ(named.has_mate_pattern, 1);
    EXPECT_EQ(named.mate_pattern, 3);  // the corridor
    EXPECT_EQ(named.value, 1);
    EXPECT_EQ(named.side, 1);
    EXPECT_EQ(uci_moves(named), std::vector<std::string>{"d1d8"});
    for (int i = 2; i >= 1; --i) {
        const Motif& m = found[found.size() - i];
        EXPECT_EQ(m.kind, i == 2 ? 29 : 31);
        EXPECT_EQ(m.side, 1);
        EXPECT_EQ(m.confidence, 100);
        EXPECT_EQ(m.value, 0);
        EXPECT_EQ(uci_moves(m), std::vector<std::string>{"d1d8"});
    }
    for (const Motif& m : found) EXPECT_LT(m.kind, 32) << motif_name(m.kind);
}

TEST(KingAttackMotifs, ConcentrationWeightsAndConfidence) {
    const struct {
        const char* fen;
        int confidence;  // 0: no record
    } cases[] = {
        {"6k1/5ppp/8/3Q4/4RN2/8/8/6K1 w - - 0 1", 85},  // queen, rook, knight: weight 6
        {"6k1/5ppp/8/3Q4/4BB2/8/8/6K1 w - - 0 1", 80},  // queen and two bishops: weight 5
        {"6k1/5ppp/8/3Q4/4R3/8/8/6K1 w - - 0 1", 0},    // two pieces only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        const std::vector<Motif> found = detect_motifs(from_fen(c.fen));
        const Motif* attack = first_of_kind(found, 28);
        if (!c.confidence) {
            EXPECT_EQ(attack, nullptr);
            continue;
        }
        ASSERT_NE(attack, nullptr);
        EXPECT_EQ(attack->confidence, c.confidence);
        EXPECT_EQ(attack->side, 1);
    }
    // Every check of the attacker, in generation order.
    const std::vector<Motif> found = detect_motifs(from_fen("6k1/5ppp/8/3Q4/4RN2/8/8/6K1 w - - 0 1"));
    EXPECT_EQ(uci_moves(*first_of_kind(found, 28)), (std::vector<std::string>{"e4e8", "d5d8", "d5f7", "d5a8"}));
    // With the defender to move the record has no moves.
    const std::vector<Motif> waiting = detect_motifs(from_fen("6k1/5ppp/8/3Q4/4RN2/8/8/6K1 b - - 0 1"));
    ASSERT_NE(first_of_kind(waiting, 28), nullptr);
    EXPECT_TRUE(first_of_kind(waiting, 28)->moves.empty());
}

TEST(KingAttackMotifs, BackRankMateInTwoNeverListsAMate) {
    // Ne7+ and Nf6+ leave a queen or rook mate on the eighth rank after
    // every reply; Re8 mates at once and is no mate-in-two move.
    const std::vector<Motif> found = detect_motifs(from_fen("6k1/5ppp/8/3N4/8/8/6Q1/4R1K1 w - - 0 1"));
    const Motif* two = first_of_kind(found, 32);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(uci_moves(*two), (std::vector<std::string>{"d5e7", "d5f6"}));
    EXPECT_EQ(uci_moves(*first_of_kind(found, 31)), std::vector<std::string>{"e1e8"});
}

TEST(KingAttackMotifs, ForcedMatingNetAndProfitableAttack) {
    // Knight and queen near the king: Nh6+ mates in three.
    const std::vector<Motif> net = detect_motifs(from_fen("r5k1/5Npp/8/8/2Q5/8/8/6K1 w - - 0 1"));
    const Motif* mate = first_of_kind(net, 33);
    ASSERT_NE(mate, nullptr);
    EXPECT_EQ(mate->value, 3);
    EXPECT_EQ(mate->side, 1);
    EXPECT_EQ(uci_moves(*mate), std::vector<std::string>{"f7h6"});
    EXPECT_EQ(first_of_kind(net, 34), nullptr);
    // No mate, but Qxf7+ wins material: the gain of the forced attack.
    const Position pos = from_fen("r5k1/5ppp/8/4N3/2Q5/8/5PPP/6K1 w - - 0 1");
    const std::vector<Motif> attack = detect_motifs(pos);
    const Motif* gain = first_of_kind(attack, 34);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->gain, find_profitable_forced_attack(pos, 4, 8000).value);
    EXPECT_GT(gain->gain, 0);
    EXPECT_EQ(gain->value, 0);
    EXPECT_EQ(uci_moves(*gain), std::vector<std::string>{"c4f7"});
    EXPECT_EQ(first_of_kind(attack, 33), nullptr);
}

TEST(KingAttackMotifs, AMateInOneMakesNoMatingNet) {
    // Qd8#, Qa8# and Re8# with three pieces near the king: the mate search
    // reports length 1, which the mate-in-one tests cover; no mating net.
    const Position pos = from_fen("6k1/5ppp/8/3Q4/4RN2/8/8/6K1 w - - 0 1");
    EXPECT_EQ(find_forced_mate(pos, 4, 12000).value, 1);
    const std::vector<Motif> found = detect_motifs(pos);
    EXPECT_EQ(first_of_kind(found, 33), nullptr);
    ASSERT_NE(first_of_kind(found, 29), nullptr);
    EXPECT_EQ(uci_moves(*first_of_kind(found, 29)), (std::vector<std::string>{"e4e8", "d5d8", "d5a8"}));
}

TEST(KingAttackMotifs, SacrificeBackedByTheKingAttack) {
    // Rxh7+ leaves only Kxh7 and loses the rook for a pawn; queen, knight
    // and bishop stand near the king, so the attack concentration motif
    // lists the check.
    const Position pos = from_fen("6rk/6pp/8/4QN2/4B3/7R/8/6K1 w - - 0 1");
    ASSERT_NE(first_of_kind(detect_motifs(pos), 28), nullptr);
    EXPECT_TRUE(sacrifice_backed_by_king_attack_motif(pos, find_move(pos, "h3h7")));
    // Not every check: the queen check on e8 loses nothing.
    EXPECT_FALSE(sacrifice_backed_by_king_attack_motif(pos, find_move(pos, "e5e8")));
    // Without the queen there is no attack motif.
    const Position no_queen = from_fen("6rk/6pp/8/5N2/4B3/7R/8/6K1 w - - 0 1");
    EXPECT_FALSE(sacrifice_backed_by_king_attack_motif(no_queen, find_move(no_queen, "h3h7")));
    // A knight on h7 is worth more than a pawn.
    const Position knight = from_fen("6rk/6pn/8/4QN2/4B3/7R/8/6K1 w - - 0 1");
    EXPECT_FALSE(sacrifice_backed_by_king_attack_motif(knight, find_move(knight, "h3h7")));
    // A bishop takes the pawn with check: only kings, queens and rooks count.
    const Position bishop = from_fen("6rk/6pp/8/4Q3/8/3B4/8/6K1 w - - 0 1");
    EXPECT_FALSE(sacrifice_backed_by_king_attack_motif(bishop, find_move(bishop, "d3h7")));
    EXPECT_FALSE(sacrifice_backed_by_king_attack_motif(pos, Move(-1, 12)));
}

TEST(MotifsConcurrency, SameListsOnEveryThread) {
    const char* fens[] = {
        "6k1/5ppp/8/3Q4/4RN2/8/8/6K1 w - - 0 1", "r5k1/5Npp/8/8/2Q5/8/8/6K1 w - - 0 1",
        "r5k1/5ppp/8/4N3/2Q5/8/5PPP/6K1 w - - 0 1", "2K5/2P1k3/8/8/8/8/7r/3R4 w - - 0 1",
        "7r/4k3/8/4P3/4K3/8/8/R7 b - - 0 1", "8/8/4k3/2n5/8/8/8/R3K3 w - - 0 1",
        "3q2k1/7p/8/P7/8/8/8/3Q2K1 w - - 0 1", "8/8/8/8/4P3/8/8/k3K3 w - - 0 1",
    };
    const auto summary = [](const std::vector<Motif>& motifs) {
        std::string s;
        for (const Motif& m : motifs) {
            s += std::to_string(m.kind) + "/" + std::to_string(m.side) + "/" + std::to_string(m.confidence) + "/" +
                 std::to_string(m.value) + "/" + std::to_string(m.gain) + ":";
            for (const Move& mv : m.moves) s += move_to_uci(mv) + " ";
            s += ";";
        }
        return s;
    };
    std::vector<std::string> expected;
    for (const char* fen : fens) expected.push_back(summary(detect_motifs(from_fen(fen))));

    constexpr int Threads = 4;
    std::vector<std::vector<std::string>> seen(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&, t] {
            for (std::size_t i = 0; i < std::size(fens); ++i) {
                Position pos;
                set_fen(pos, fens[(i + t) % std::size(fens)]);
                seen[t].push_back(summary(detect_motifs(pos)));
            }
        });
    for (std::thread& w : workers) w.join();
    for (int t = 0; t < Threads; ++t)
        for (std::size_t i = 0; i < std::size(fens); ++i) EXPECT_EQ(seen[t][i], expected[(i + t) % std::size(fens)]);
}

}  // namespace
}  // namespace tavofish
