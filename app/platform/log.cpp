#include "app/platform/log.h"

#include <cstdio>

namespace tavomac::platform {

void StandardErrorLog::write(const std::string& line) {
    // One call per line so that lines from several threads do not mix.
    std::fprintf(stderr, "%s\n", line.c_str());
}

void RecordingLog::write(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
}

std::vector<std::string> RecordingLog::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

} // namespace tavomac::platform
