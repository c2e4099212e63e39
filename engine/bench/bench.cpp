// The engine's benchmark program: fixed workloads whose counts double as a
// behaviour signature and whose rates are the speed figures we track.
//
//   tavo-bench [perft-depth]     perft from the start and a middlegame position

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/board/position.h"
#include "engine/uci/uci.h"

using namespace tavofish;

namespace {

struct PerftCase {
    const char* name;
    const char* fen;
    int depth_offset;  // subtracted from the requested depth
};

constexpr PerftCase PerftCases[] = {
    {"start", StartFen, 0},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 1},
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    int depth = argc > 1 ? std::atoi(argv[1]) : 6;
    for (const PerftCase& c : PerftCases) {
        Position pos;
        if (!set_fen(pos, c.fen)) return 1;
        int d = depth - c.depth_offset;
        auto t0 = std::chrono::steady_clock::now();
        std::uint64_t leaves = perft(pos, d);
        double s = seconds_since(t0);
        std::printf("perft %-9s depth %d leaves %12llu time %7.3f s  %6.1f Mleaves/s\n", c.name, d,
                    (unsigned long long)leaves, s, leaves / s / 1e6);
    }
    return 0;
}
