#include "engine/search/info_line.h"

#include <cstdlib>

#include "engine/board/mate_score.h"
#include "engine/board/movegen.h"

namespace tavofish {

std::string search_info_line(const Position& pos, const SearchInfo& info) {
    std::string line = "info depth " + std::to_string(info.depth) + " multipv " + std::to_string(info.multipv);
    if (!info.searched_score) {
        // No search scored the move: the line gives no score.
    } else if (!is_mate_score(info.score, ReportedMateBound)) {
        line += " score cp " + std::to_string(info.score);
    } else {
        const int moves = (MateScore + 1 - std::abs(info.score)) / 2;
        line += " score mate " + std::to_string(info.score < 0 ? -moves : moves);
    }
    const std::uint64_t nps = info.time_ms >= 1 ? info.nodes * 1000 / std::uint64_t(info.time_ms) : info.nodes * 1000;
    line += " nodes " + std::to_string(info.nodes) + " time " + std::to_string(info.time_ms) + " nps " +
            std::to_string(nps) + " hashfull " + std::to_string(info.hashfull) + " tthits " +
            std::to_string(info.tt_hits) + " ttprobes " + std::to_string(info.tt_probes) + " ttcollisions " +
            std::to_string(info.tt_collisions) + " pv";
    // The line is walked on a private copy; an entry that is not a legal move
    // where it stands ends the printed line instead of corrupting the copy.
    Position walk = pos;
    for (const Move& m : info.pv) {
        MoveList legal;
        generate_legal(walk, legal);
        const Move* found = nullptr;
        for (const Move& l : legal)
            if (l == m) {
                found = &l;
                break;
            }
        if (!found) break;
        line += ' ';
        line += move_to_uci(*found);
        make_move(walk, *found);
    }
    return line;
}

void print_search_info(LineWriter& out, const Position& pos, const SearchInfo& info) {
    out.send_line(search_info_line(pos, info));
}

}  // namespace tavofish
