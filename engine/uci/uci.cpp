#include "engine/uci/uci.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>

#include "engine/board/attacks.h"
#include "engine/board/draw_rules.h"
#include "engine/board/movegen.h"
#include "engine/book/json_book.h"
#include "engine/eval/pawns.h"
#include "engine/search/time.h"
#include "engine/tasks/helper_slots.h"
#include "engine/uci/uci_engine.h"

namespace tavofish {

namespace {

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// With `Stoppable`, every node that lists its moves first reads `stop` and
// gives up (0) once it is set; the plain count reads nothing.
template <bool Stoppable>
std::uint64_t perft_inner(const Position& pos, int depth, const std::atomic<bool>* stop) {
    // The last ply only counts the legal moves: same total, no list.
    if (depth == 1) return std::uint64_t(count_legal_moves(pos));
    if constexpr (Stoppable) {
        if (stop->load(std::memory_order_relaxed)) return 0;
    }
    MoveList moves;
    generate_legal(pos, moves);
    std::uint64_t total = 0;
    for (const Move& m : moves) total += perft_inner<Stoppable>(position_after_move(pos, m), depth - 1, stop);
    return total;
}

// The seed of the engine's one random generator: one draw from the system's
// random device; the monotonic clock stands in when the device is missing.
std::uint64_t initial_seed() {
    try {
        std::random_device device("/dev/urandom");
        return device();
    } catch (...) {
        return std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}

// The standard text-to-integer reading of option values: leading blanks and a
// sign accepted, reading stops at the first non-digit. False when no number
// can be read or it does not fit in 32 bits.
bool read_int(const std::string& text, int& value) {
    std::int64_t v;
    if (!front::read_leading_integer(text, v) || v < INT_MIN || v > INT_MAX) return false;
    value = int(v);
    return true;
}

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

std::string join_words(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) s += ' ';
        s += words[i];
    }
    return s;
}

}  // namespace

const char* engine_name() { return "Tavo Engine"; }
const char* engine_version() { return "0.10.141"; }

bool parse_uci_bool(const std::string& text) { return text == "true" || text == "1" || text == "on"; }

std::uint64_t perft(const Position& pos, int depth) {
    if (depth <= 0) return 1;
    return perft_inner<false>(pos, depth, nullptr);
}

std::optional<std::uint64_t> perft(const Position& pos, int depth, const std::atomic<bool>& stop) {
    const std::uint64_t total = depth <= 0 ? 1 : perft_inner<true>(pos, depth, &stop);
    if (stop.load(std::memory_order_relaxed)) return std::nullopt;
    return total;
}

const std::vector<std::string>& uci_option_lines() {
    static const std::vector<std::string> lines = {
        "option name Hash type spin default 64 min 1 max 1024",
        "option name Threads type spin default 8 min 1 max 16",
        "option name Clear Hash type button",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin default 2600 min 1000 max 2600",
        "option name Skill Level type spin default 20 min 0 max 20",
        "option name MultiPV type spin default 1 min 1 max 10",
        "option name Tavo Style type spin default 50 min 25 max 75",
        "option name OwnBook type check default true",
        "option name OwnBook_File type string default <embedded>",
        "option name OwnBook_Depth type spin default 50 min 0 max 80",
        "option name OwnBook_Variety type spin default 80 min 0 max 100",
        "option name Book Variety type spin default 80 min 0 max 100",
        "option name Tavo Explain type check default false",
        "option name Tavo Explain Top type spin default 8 min 1 max 32",
        "option name Ponder type check default false",
    };
    return lines;
}

namespace front {

bool read_leading_integer(const std::string& text, std::int64_t& value) {
    const char* s = text.c_str();
    char* end = nullptr;
    const long long v = std::strtoll(s, &end, 10);  // saturates out of range
    if (end == s) return false;
    value = v;
    return true;
}

UciEngine::UciEngine(std::istream& in, std::ostream& out) : in_(in), out_(out) {
    rng.seed(initial_seed() & 0xFFFFFFFFu);
    // The embedded books are read when first needed (prepare_tables), like
    // the main table: "uci" alone does not pay for them.
    apply_hash_size();
    apply_style();
}

UciEngine::~UciEngine() {
    stop_perft();
    stop_and_join();
}

void UciEngine::send_line(const std::string& line) {
    std::lock_guard<std::mutex> lock(output_mutex);
    out_ << line << '\n';
    out_.flush();
}

ChoiceIo UciEngine::choice_io() {
    ChoiceIo io{*this, searcher, rng, history, limit_strength, elo, explain, explain_top, multipv,
                choice_deadline_ns};
    io.stop = &stop;
    return io;
}

TaskIo UciEngine::task_io() {
    return TaskIo{choice_io(), stop, helper_tables, hash_mb, threads, style,
                  [this](const FinalChoice& choice) { send_bestmove(choice); }};
}

std::string bestmove_line(const FinalChoice& choice) {
    std::string line = "bestmove " + move_to_uci(choice.move);
    if (!choice.ponder.is_none()) line += " ponder " + move_to_uci(choice.ponder);
    return line;
}

void UciEngine::send_bestmove(const FinalChoice& choice) { send_line(bestmove_line(choice)); }

void UciEngine::launch_search_thread(std::function<void()> task) {
    const bool started = search_thread_launcher ? search_thread_launcher(search_thread, std::move(task))
                                                : start_search_thread(search_thread, std::move(task));
    if (!started) {
        send_line("info string erreur creation thread recherche");
    }
}

void UciEngine::stop_and_join() {
    stop.store(true, std::memory_order_relaxed);
    ponder.finish();
    search_thread.join();
}

void UciEngine::load_pending_books() {
    if (!books_pending_) return;
    books_pending_ = false;
    // A book that fails to load stays empty and simply never answers.
    load_embedded_book(white_book, true);
    load_embedded_book(black_book, false);
}

void UciEngine::prepare_tables(bool helpers) {
    load_pending_books();
    if (main_table_pending_) {
        searcher.set_hash_size(hash_mb);
        main_table_pending_ = false;
    }
    // The evaluation cache the first search would otherwise size.
    searcher.eval.size_if_empty();
    if (helpers) {
        helper_tables.prepare(task_table_entry_counts(hash_mb, threads), task_searcher_count(threads));
        // The next search's threads, and their pawn memos: the task's own
        // and one per helper search.
        keep_search_threads_ready(1 + task_searcher_count(threads));
        keep_pawn_memos_ready(1 + task_searcher_count(threads));
    }
}

void UciEngine::run() {
    std::string line;
    while (!quit_ && std::getline(in_, line)) {
        std::vector<std::string> words = split_words(line);
        if (!words.empty()) handle_line(words);
    }
    // At the end of input a count still running is finished and answered:
    // only "stop" and "quit" give it up.
    wait_for_perft();
    stop_and_join();
}

void UciEngine::handle_line(const std::vector<std::string>& words) {
    const std::string& cmd = words[0];
    if (cmd == "uci") {
        cmd_uci();
    } else if (cmd == "isready") {
        // The tables are made ready here, before the clock of a move runs;
        // a running search already has them.
        if (!search_thread.running()) prepare_tables(true);
        send_line("readyok");
    } else if (cmd == "ucinewgame") {
        stop_and_join();
        clear_search_tables();
        position = Position();
        history.clear();
    } else if (cmd == "position") {
        cmd_position(words);
    } else if (cmd == "setoption") {
        cmd_setoption(words);
    } else if (cmd == "go") {
        start_search(words);
    } else if (cmd == "ponderhit") {
        // The predicted move was played: the pondering search becomes the
        // move's search, its clock running from now.
        ponder.hit(steady_clock_ns());
    } else if (cmd == "stop") {
        stop_and_join();
        stop_perft();
    } else if (cmd == "quit") {
        stop_perft();
        stop_and_join();
        quit_ = true;
    } else if (cmd == "d") {
        send_line("info string fen " + position_to_fen(position));
    } else if (cmd == "status") {
        cmd_status();
    } else if (cmd == "perft") {
        cmd_perft(words);
    }
    // Anything else is ignored without a reply.
}

void UciEngine::cmd_uci() {
    send_line(std::string("id name ") + engine_name() + " " + engine_version());
    send_line("id author TavoSela");
    for (const std::string& line : uci_option_lines()) send_line(line);
    send_line("uciok");
}

void UciEngine::cmd_position(const std::vector<std::string>& words) {
    stop_and_join();
    // Built on a scratch copy and kept only when every part is valid.
    Position scratch;
    std::vector<Move> moves;
    bool ok = true;
    std::size_t next = 2;
    if (words.size() < 2) {
        ok = false;
    } else if (words[1] == "startpos") {
        next = 2;
    } else if (words[1] == "fen") {
        std::size_t i = 2;
        std::string fen;
        int taken = 0;
        while (i < words.size() && taken < 6 && words[i] != "moves") {
            if (taken) fen += ' ';
            fen += words[i];
            ++taken;
            ++i;
        }
        if (taken < 4 || !set_fen(scratch, fen) || !material_can_arise(scratch)) ok = false;
        next = i;
    } else {
        ok = false;
    }
    if (ok && next < words.size() && words[next] == "moves") ++next;
    for (std::size_t i = next; ok && i < words.size(); ++i) {
        Move found = NoMove;
        MoveList legal;
        generate_legal(scratch, legal);
        for (const Move& m : legal)
            if (move_to_uci(m) == words[i]) {
                found = m;
                break;
            }
        if (found.is_none() || !apply_uci_move(scratch, words[i])) {
            ok = false;
            break;
        }
        moves.push_back(found);
    }
    if (!ok) {
        send_line("info string position UCI invalide");
        return;
    }
    position = scratch;
    history = std::move(moves);
}

void UciEngine::cmd_status() {
    send_line("info string status legal " + std::to_string(count_legal_moves(position)) + " check " +
              (in_check(position) ? "1" : "0") + " draw " + (is_draw_by_rule(position) ? "1" : "0"));
}

void UciEngine::cmd_perft(const std::vector<std::string>& words) {
    if (words.size() < 2) return;
    std::int64_t value;
    const int depth = read_leading_integer(words[1], value) ? int(std::clamp<std::int64_t>(value, 0, 8)) : 1;
    // The count runs on a thread of its own so that the loop goes on
    // answering; a count asked while another runs starts when that one
    // ends, so the answers keep the order of the requests.
    std::thread previous = std::move(perft_thread_);
    perft_thread_ = std::thread([this, pos = position, depth, previous = std::move(previous)]() mutable {
        if (previous.joinable()) previous.join();
        const std::string head = "info string perft " + std::to_string(depth);
        const std::optional<std::uint64_t> total = perft(pos, depth, perft_stop_);
        send_line(total ? head + " nodes " + std::to_string(*total) : head + " interrompu");
    });
}

void UciEngine::stop_perft() {
    if (!perft_thread_.joinable()) return;
    perft_stop_.store(true, std::memory_order_relaxed);
    perft_thread_.join();
    perft_stop_.store(false, std::memory_order_relaxed);
}

void UciEngine::wait_for_perft() {
    if (perft_thread_.joinable()) perft_thread_.join();
}

void UciEngine::load_external_book(const std::string& value) {
    if (value.empty() || value == "<embedded>") return;
    std::string path = value;
    // Books named ".bin" are read from their JSON twin.
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".bin") == 0)
        path.replace(path.size() - 4, 4, ".json");
    OpeningBook loaded;
    if (!load_book_file(loaded, path)) {
        // The books kept are the embedded ones when no other was loaded.
        load_pending_books();
        send_line("info string livre externe illisible; livres précédents conservés");
        return;
    }
    books_pending_ = false;
    white_book = loaded;
    black_book = std::move(loaded);
    send_line("info string livre chargé pour les deux couleurs: " + path);
}

void UciEngine::cmd_setoption(const std::vector<std::string>& words) {
    stop_and_join();
    std::size_t name_at = words.size();
    for (std::size_t i = 1; i < words.size(); ++i)
        if (words[i] == "name") {
            name_at = i;
            break;
        }
    if (name_at == words.size()) return;  // no name: nothing to set
    std::size_t value_at = words.size();
    for (std::size_t i = name_at + 1; i < words.size(); ++i)
        if (words[i] == "value") {
            value_at = i;
            break;
        }
    const std::string name = join_words(words, name_at + 1, value_at);
    const std::string value = value_at < words.size() ? join_words(words, value_at + 1, words.size()) : "";

    int n = 0;
    const bool numeric = read_int(value, n);
    if (name == "Hash") {
        if (numeric) hash_mb = clamp_int(n, 1, 1024);
        apply_hash_size();
    } else if (name == "Threads") {
        if (numeric) threads = clamp_int(n, 1, 16);
        // Tables kept for another thread count are dropped.
        helper_tables.release();
    } else if (name == "Clear Hash") {
        clear_search_tables();
    } else if (name == "UCI_LimitStrength") {
        limit_strength = parse_uci_bool(value);
    } else if (name == "UCI_Elo") {
        if (numeric) elo = clamp_int(n, 1000, 2600);
    } else if (name == "Skill Level") {
        // Skill maps onto the Elo scale; only the full skill plays at full strength.
        if (numeric) {
            elo = 1000 + 80 * clamp_int(n, 0, 20);
            limit_strength = n < 20;
        }
    } else if (name == "MultiPV") {
        if (numeric) multipv = clamp_int(n, 1, 10);
    } else if (name == "Tavo Style") {
        if (numeric) style = clamp_int(n, 25, 75);
        apply_style();
    } else if (name == "OwnBook") {
        own_book = parse_uci_bool(value);
    } else if (name == "OwnBook_File") {
        load_external_book(value);
    } else if (name == "OwnBook_Depth") {
        if (numeric) own_book_depth = clamp_int(n, 0, 80);
    } else if (name == "OwnBook_Variety" || name == "Book Variety") {
        if (numeric) own_book_variety = clamp_int(n, 0, 100);
    } else if (name == "Tavo Explain") {
        explain = parse_uci_bool(value);
    } else if (name == "Tavo Explain Top") {
        if (numeric) explain_top = clamp_int(n, 1, 32);
    } else if (name == "Ponder") {
        ponder_option = parse_uci_bool(value);
    }
}

}  // namespace front

int run_engine(std::istream& in, std::ostream& out) {
    // The engine object is large (it will hold the main searcher by value);
    // it lives on the heap for the whole run.
    auto engine = std::make_unique<front::UciEngine>(in, out);
    engine->run();
    engine.reset();
    return 0;
}

}  // namespace tavofish
