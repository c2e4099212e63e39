#pragma once

// Test support: runs the engine's command loop on scripted input that can
// wait for the engine, as a client does, instead of ending at once (the end
// of input stops a running search).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "engine/board/movegen.h"
#include "engine/uci/uci.h"

namespace tavofish::testing_support {

// Collects the engine's output; counts "bestmove" lines so the input side
// can wait for them.
class SyncOutput : public std::streambuf {
public:
    std::string text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    int bestmoves() {
        std::lock_guard<std::mutex> lock(mutex_);
        return bestmoves_;
    }
    // The number of whole lines written so far.
    int line_count() {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (char c : text_) n += c == '\n';
        return n;
    }
    // Waits until at least `n` bestmove lines were written (at most a minute).
    bool wait_bestmoves(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return bestmoves_ >= n; });
    }
    // Waits until a whole line beginning with `prefix` was written (at most a
    // minute).
    bool wait_line(const std::string& prefix) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] {
            for (std::size_t start = 0; start < text_.size();) {
                const std::size_t end = text_.find('\n', start);
                if (end == std::string::npos) return false;
                if (text_.compare(start, prefix.size(), prefix) == 0) return true;
                start = end + 1;
            }
            return false;
        });
    }

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return 0;
        std::lock_guard<std::mutex> lock(mutex_);
        text_ += char(c);
        if (c == '\n') {
            auto start = text_.rfind('\n', text_.size() - 2);
            start = start == std::string::npos ? 0 : start + 1;
            if (text_.compare(start, 9, "bestmove ") == 0) ++bestmoves_;
            changed_.notify_all();
        }
        return c;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    int bestmoves_ = 0;
};

// Input lines; a line "#wait" blocks until one more bestmove line than
// before has been written, "#until PREFIX" blocks until a line beginning
// with PREFIX has been written, "#pause N" lets N milliseconds pass, and
// "#mark" notes how many output lines were written by then (see marks()).
class ScriptedInput : public std::streambuf {
public:
    ScriptedInput(std::vector<std::string> lines, SyncOutput& out) : lines_(std::move(lines)), out_(out) {}

protected:
    int underflow() override {
        while (next_ < lines_.size()) {
            const std::string& line = lines_[next_++];
            if (line == "#wait") {
                out_.wait_bestmoves(++awaited_);
                continue;
            }
            if (line.rfind("#until ", 0) == 0) {
                out_.wait_line(line.substr(7));
                continue;
            }
            if (line.rfind("#pause ", 0) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(line.substr(7))));
                continue;
            }
            if (line == "#mark") {
                marks_.push_back(out_.line_count());
                continue;
            }
            if (line.rfind("#expect ", 0) == 0) {
                awaited_ = std::stoi(line.substr(8));
                continue;
            }
            current_ = line + "\n";
            setg(current_.data(), current_.data(), current_.data() + current_.size());
            return traits_type::to_int_type(current_[0]);
        }
        return traits_type::eof();
    }

public:
    const std::vector<int>& marks() const { return marks_; }

private:
    std::vector<int> marks_;
    std::vector<std::string> lines_;
    SyncOutput& out_;
    std::size_t next_ = 0;
    int awaited_ = 0;
    std::string current_;
};

// Whether `line` is "bestmove M ..." with M a legal move of `pos`.
inline bool bestmove_is_legal(const std::string& line, const Position& pos) {
    std::istringstream in(line);
    std::string word, move;
    in >> word >> move;
    if (word != "bestmove") return false;
    for (const Move& m : legal_moves(pos))
        if (move_to_uci(m) == move) return true;
    return false;
}

// How many of `lines` begin with `prefix`.
inline int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

// Runs the loop over input that ends at once (a search still running is
// stopped by the end of input); returns the output lines.
inline std::vector<std::string> run_lines(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    run_engine(in, out);
    std::vector<std::string> lines;
    std::istringstream read(out.str());
    std::string line;
    while (std::getline(read, line)) lines.push_back(line);
    return lines;
}

// Runs a script; returns the output lines (and, when asked, the line counts
// at each "#mark").
inline std::vector<std::string> run_script(const std::vector<std::string>& script,
                                           std::vector<int>* marks = nullptr) {
    SyncOutput out_buf;
    ScriptedInput in_buf(script, out_buf);
    std::istream in(&in_buf);
    std::ostream out(&out_buf);
    run_engine(in, out);
    if (marks) *marks = in_buf.marks();
    std::vector<std::string> lines;
    std::istringstream read(out_buf.text());
    std::string line;
    while (std::getline(read, line)) lines.push_back(line);
    return lines;
}

}  // namespace tavofish::testing_support
