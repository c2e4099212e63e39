#pragma once

// Helpers shared by the search tests.

#include <memory>

#include "engine/search/searcher.h"

namespace tavofish::testing_support {

// A searcher on the heap (it is large) with a 16 MB table.
inline std::unique_ptr<Searcher> make_searcher() {
    auto s = std::make_unique<Searcher>();
    s->set_hash_size(16);
    return s;
}

}  // namespace tavofish::testing_support
