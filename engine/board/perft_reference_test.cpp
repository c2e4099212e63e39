// Cross-checks move generation against an independent engine installed from
// the distribution (used only as a reference here; never shipped or linked).
// For pseudo-random positions reached by random play, the per-move perft
// split of both programs must agree.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "engine/board/movegen.h"
#include "engine/uci/uci.h"

namespace tavofish {
namespace {

constexpr const char* ReferenceEngine = "/usr/games/stockfish";

// Writes the UCI commands to a temporary file, runs the reference engine with that file as input,
// and reads its per-move perft split. Each output line of the form "move: count" becomes a map
// entry; a failure to create or write the file gives an empty map.
std::map<std::string, std::uint64_t> reference_split(const std::string& fen, int depth) {
    // mkstemp replaces the XXXXXX with a unique suffix and creates the file.
    char script[] = "/tmp/tavo-perft-XXXXXX";
    int fd = mkstemp(script);
    std::map<std::string, std::uint64_t> split;
    if (fd < 0) return split;
    std::string input = "position fen " + fen + "\ngo perft " + std::to_string(depth) + "\nquit\n";
    if (write(fd, input.data(), input.size()) != ssize_t(input.size())) {
        close(fd);
        return split;
    }
    close(fd);
    std::string command = std::string(ReferenceEngine) + " < " + script;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe) {
        char buf[256];
        while (fgets(buf, sizeof buf, pipe)) {
            std::string line(buf);
            auto colon = line.find(": ");
            // Keeps only lines whose colon falls at index 4 or 5, the length of a plain move or a
            // promotion, so the engine's other output is skipped.
            if (colon == 4 || colon == 5) split[line.substr(0, colon)] = std::stoull(line.substr(colon + 2));
        }
        pclose(pipe);
    }
    unlink(script);
    return split;
}

TEST(PerftReference, RandomPositionsMatchIndependentEngine) {
    // Without the reference engine the test is skipped, not failed.
    if (access(ReferenceEngine, X_OK) != 0) GTEST_SKIP() << "reference engine not installed";
    std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    const char* starts[] = {
        StartFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkb1r/pp1p1ppp/5n2/2pPp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 4",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    int compared = 0;
    for (int i = 0; i < 24; ++i) {
        Position pos;
        ASSERT_TRUE(set_fen(pos, starts[i % 4]));
        // Between 0 and 39 random plies away from one of the four starts.
        int plies = int(next() % 40);
        for (int p = 0; p < plies; ++p) {
            MoveVector moves = legal_moves(pos);
            if (moves.empty()) break;
            make_move(pos, moves[next() % moves.size()]);
        }
        // A position with no legal move has no split to compare.
        if (legal_moves(pos).empty()) continue;
        const std::string fen = position_to_fen(pos);
        SCOPED_TRACE(fen);
        std::map<std::string, std::uint64_t> ours;
        // Our split counts depth 2 after each move, which matches the reference's depth-3 split.
        for (const Move& m : legal_moves(pos)) ours[move_to_uci(m)] = perft(position_after_move(pos, m), 2);
        EXPECT_EQ(ours, reference_split(fen, 3));
        ++compared;
    }
    // At least 16 of the 24 positions must actually have been compared.
    EXPECT_GT(compared, 15);
}

}  // namespace
}  // namespace tavofish
