#pragma once

// Helpers shared by the search tests.

#include <cstddef>
#include <cstdio>
#include <memory>

#if defined(__linux__)
#include <unistd.h>
#endif

#include "engine/search/searcher.h"

// Defined in a build under AddressSanitizer or ThreadSanitizer, whose speed
// and memory figures the tests of optimised builds cannot use.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVO_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAVO_SANITIZED_BUILD 1
#endif
#endif

namespace tavofish::testing_support {

// A searcher on the heap (it is large) with a 16 MB table.
inline std::unique_ptr<Searcher> make_searcher() {
    auto s = std::make_unique<Searcher>();
    s->set_hash_size(16);
    return s;
}

#if defined(__linux__)
// Resident memory of this process in bytes, from /proc/self/statm.
inline std::size_t resident_bytes() {
    long pages_total = 0, pages_resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    const int read = std::fscanf(f, "%ld %ld", &pages_total, &pages_resident);
    std::fclose(f);
    return read == 2 ? std::size_t(pages_resident) * std::size_t(sysconf(_SC_PAGESIZE)) : 0;
}
#endif

}  // namespace tavofish::testing_support
