#pragma once

// Test support for the search tasks: an engine over empty input whose output
// the test reads line by line, and hand-made iteration records.

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/search/searcher.h"
#include "engine/uci/uci_engine.h"

namespace tavofish::testing_support {

struct EngineFixture {
    std::istringstream in;
    std::ostringstream out;
    std::unique_ptr<front::UciEngine> engine = std::make_unique<front::UciEngine>(in, out);

    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream read(out.str());
        for (std::string l; std::getline(read, l);) result.push_back(l);
        return result;
    }
};

// The record of one finished iteration: its depth, score, line and nodes.
inline SearchInfo iteration_record(int depth, int score, const MoveVector& pv, std::uint64_t nodes) {
    SearchInfo info;
    info.depth = depth;
    info.score = score;
    info.pv = pv;
    info.nodes = nodes;
    return info;
}

}  // namespace tavofish::testing_support
