// The application's diagnostic log (the unified log of the original
// platform). Lines never carry page content or secrets.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace tavomac::platform {

class Log {
public:
    virtual ~Log() = default;
    // One line, without its line break; may be called from any thread.
    virtual void write(const std::string& line) = 0;
};

// Writes each line to standard error.
class StandardErrorLog final : public Log {
public:
    void write(const std::string& line) override;
};

// Keeps the lines for the test to read.
class RecordingLog final : public Log {
public:
    void write(const std::string& line) override;
    std::vector<std::string> lines() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace tavomac::platform
