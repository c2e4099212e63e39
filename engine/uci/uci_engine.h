#pragma once

// The engine object: private to the front end. One instance lives for the
// whole run; the command thread owns it and the search thread reads it.

#include <atomic>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <pthread.h>
#include <random>
#include <string>
#include <vector>

#include "engine/board/position.h"

namespace tavofish::front {

class UciEngine {
public:
    UciEngine(std::istream& in, std::ostream& out);
    ~UciEngine();
    UciEngine(const UciEngine&) = delete;
    UciEngine& operator=(const UciEngine&) = delete;

    // The command loop.
    void run();

    // The only way any thread writes output: one whole line, flushed, under
    // the output lock.
    void send_line(const std::string& line);

    // Starts the task on a new joinable thread with a 16 MiB stack.
    void launch_search_thread(std::function<void()> task);

    Position position;
    std::vector<Move> history;
    std::atomic<bool> stop{false};
    pthread_t search_thread{};
    bool search_running = false;
    std::mutex output_mutex;

    int hash_mb = 64;
    int threads = 8;
    bool limit_strength = false;
    int elo = 2600;
    int multipv = 1;
    int style = 50;
    bool own_book = true;
    int own_book_depth = 50;
    int own_book_variety = 80;
    bool explain = false;
    int explain_top = 8;

    std::mt19937_64 rng;

private:
    void stop_and_join();
    void handle_line(const std::vector<std::string>& words);
    void cmd_uci();
    void cmd_position(const std::vector<std::string>& words);
    void cmd_status();
    void cmd_perft(const std::vector<std::string>& words);

    std::istream& in_;
    std::ostream& out_;
    bool quit_ = false;
};

// Start routine of every search and helper thread: runs and frees the
// heap-allocated task it is given.
void* search_thread_main(void* task);

}  // namespace tavofish::front
