#include <iostream>

#include "engine/uci/uci.h"

int main() {
    std::ios::sync_with_stdio(false);
    // Standard input is tied to standard output by default: every read of a
    // command would flush the output outside the output lock while a search
    // thread writes. Lines are flushed whole by the engine's writer anyway.
    std::cin.tie(nullptr);
    return tavofish::run_engine(std::cin, std::cout);
}
