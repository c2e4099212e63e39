// The digest of an installed engine update: installedEngineUpdateURL hashes
// the installed engine each time a web view is created, so hashing the
// largest engine an update may bring (200 MiB) must take well under a
// second. Hashes a 200 MiB file from disk (after a first read has put it in
// the page cache, as a recently installed engine is) and the same bytes in memory.
#include "app/engines/engine_updates.h"
#include "app/base/sha256.h"
#include "app/tests/test_support.h"

#include <chrono>
#include <cstdio>
#include <fstream>

int main() {
    using Clock = std::chrono::steady_clock;
    const std::size_t size = static_cast<std::size_t>(tavomac::MaximumEngineUpdateBytes);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    tavomac::testing::TempFolder folder;
    const auto file = folder / "engine";
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    (void)tavomac::sha256HexStringOfFile(file); // into the page cache

    auto time = [](auto&& work) {
        const auto start = Clock::now();
        work();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::string fromFile, fromMemory;
    const double fileMs = time([&] { fromFile = *tavomac::sha256HexStringOfFile(file); });
    const double memoryMs = time([&] { fromMemory = tavomac::sha256HexString(bytes); });
    std::printf("SHA-256 of 200 MiB (209,715,200 bytes)\n");
    std::printf("  from the file:  %8.1f ms  (%.0f MiB/s)\n", fileMs, 200.0 / (fileMs / 1000.0));
    std::printf("  from memory:    %8.1f ms  (%.0f MiB/s)\n", memoryMs, 200.0 / (memoryMs / 1000.0));
    if (fromFile != fromMemory) {
        std::printf("digests differ\n");
        return 1;
    }
    return 0;
}
