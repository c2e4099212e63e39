#pragma once

// Test support for the search tasks: an engine over empty input whose output
// the test reads line by line.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace tavofish::testing_support
