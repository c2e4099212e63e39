#include <iostream>

#include "engine/uci/uci.h"

int main() {
    std::ios::sync_with_stdio(false);
    return tavofish::run_engine(std::cin, std::cout);
}
