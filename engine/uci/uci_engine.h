#pragma once

// The engine object: private to the front end. One instance lives for the
// whole run; the command thread owns it and the search thread reads it.

#include <atomic>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/board/position.h"
#include "engine/book/opening_book.h"
#include "engine/choice/choice_io.h"
#include "engine/search/searcher.h"
#include "engine/tasks/helper_slots.h"
#include "engine/tasks/ponder_signal.h"
#include "engine/tasks/task_io.h"
#include "engine/tasks/task_threads.h"

namespace tavofish::front {

class UciEngine final : public LineWriter {
public:
    UciEngine(std::istream& in, std::ostream& out);
    ~UciEngine();
    UciEngine(const UciEngine&) = delete;
    UciEngine& operator=(const UciEngine&) = delete;

    // The command loop.
    void run();

    // The only way any thread writes output: one whole line, flushed, under
    // the output lock.
    void send_line(const std::string& line) override;

    // What the final choice and the tasks see of the engine: this writer,
    // the main searcher and the current options.
    ChoiceIo choice_io();
    // What a search task sees: the choice's view, the stop flag, the helper
    // tables and the options that size the helper searches.
    TaskIo task_io();
    // The answer to "go": the "bestmove" line of a final choice.
    void send_bestmove(const FinalChoice& choice);

    // Starts the task on a kept search thread (16 MiB stack).
    void launch_search_thread(std::function<void()> task);
    // How launch_search_thread starts the thread; tests put one in that fails.
    ThreadLauncher search_thread_launcher;

    Position position;
    std::vector<Move> history;
    Searcher searcher;
    std::atomic<bool> stop{false};
    // The running search task, if any.
    TaskThread search_thread;
    // Steady clock reading (steady_clock_ns) past which the final move
    // choice stops running its rules and plays the move it holds; 0 for
    // none. Set by "go" for a move on the clock, before the task starts.
    std::int64_t choice_deadline_ns = 0;
    std::mutex output_mutex;
    // "go ponder" and its end: "ponderhit", or a stop without it.
    PonderSignal ponder;
    // The "Ponder" option: a client tells with it whether it will send
    // "go ponder"; the engine ponders only when asked, so it reads nothing.
    bool ponder_option = false;
    // The timed and partitioned tasks' private searchers and their tables.
    HelperTables helper_tables;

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

    OpeningBook white_book;
    OpeningBook black_book;
    std::mt19937_64 rng;

    // Stops and joins a running search.
    void stop_and_join();

    // The limits a "go" line gives in the current position: depth, nodes,
    // lines, the limited-strength cap and the time budget.
    SearchLimits build_search_limits(const std::vector<std::string>& words);

private:
    void handle_line(const std::vector<std::string>& words);
    void cmd_uci();
    void cmd_position(const std::vector<std::string>& words);
    void cmd_status();
    // "perft": the count on a thread of its own, answered when it ends.
    void cmd_perft(const std::vector<std::string>& words);
    // Gives up the counts still running ("info string perft N interrompu")
    // and joins them.
    void stop_perft();
    // Waits for the counts still running to end and answer.
    void wait_for_perft();
    void cmd_setoption(const std::vector<std::string>& words);
    // "go": a book answer, or the limits, the task choice and the launch.
    void start_search(const std::vector<std::string>& words);
    void load_external_book(const std::string& value);
    // The main table is sized when it is first needed (prepare_tables), not
    // at start or at each change of "Hash": a client starting the engine
    // pays for no table it does not use.
    void apply_hash_size() {
        main_table_pending_ = true;
        helper_tables.release();
    }
    // Sizes a pending main table and the main evaluation cache, and reads
    // the embedded books if no book was read yet; with `helpers`, also
    // readies the tasks' tables and searchers for the
    // current options. Only while no search thread runs.
    void prepare_tables(bool helpers);
    // Reads the embedded books into both colours' books unless a book was
    // already read.
    void load_pending_books();
    void apply_style() { searcher.set_style(style); }
    void clear_search_tables() { searcher.clear_search_tables(); }

    std::istream& in_;
    std::ostream& out_;
    bool quit_ = false;
    bool main_table_pending_ = true;
    bool books_pending_ = true;
    // The latest "perft" count; each count first joins the one before it.
    std::thread perft_thread_;
    std::atomic<bool> perft_stop_{false};
};

// The standard text-to-64-bit-integer reading of command values: leading
// blanks and a sign accepted, reading stops at the first non-digit, values
// out of range saturate. False when no number can be read.
bool read_leading_integer(const std::string& text, std::int64_t& value);

// The "bestmove" line: the move, then its ponder move when there is one.
std::string bestmove_line(const FinalChoice& choice);

}  // namespace tavofish::front
