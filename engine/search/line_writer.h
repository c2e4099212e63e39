#pragma once

// The one way lines leave the layers below the front end (the final choice,
// the search tasks, the info lines): each call writes one whole line,
// flushed. Any thread may call it; the front end implements it.

#include <string>

namespace tavofish {

class LineWriter {
public:
    virtual void send_line(const std::string& line) = 0;

protected:
    ~LineWriter() = default;
};

}  // namespace tavofish
