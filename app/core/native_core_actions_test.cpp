/*
 * Tests the diagram-scoring and clock actions through `RequestingPage`. `ask` sends a request body
 * and returns the exact script sent back to the page, and `reply` returns the parsed JSON argument
 * of that script. The helpers build the expected script text and 8 × 8 boards. Expected JSON is
 * written with its keys in alphabetical order, because nlohmann's default object sorts its keys
 * when dumped.
 */
#include "app/core/native_core_actions.h"
#include "app/tests/page_replies.h"

namespace tavomac {
namespace {

using Json = nlohmann::json;
using testing::RequestingPage;

struct NativeCoreActions : RequestingPage {
    // The script checks that the page function exists before calling it, so a page without that
    // handler ignores the reply.
    static std::string diagramReply(const std::string& json) {
        return "window.receiveNativeDiagramCoreResult && window.receiveNativeDiagramCoreResult(" + json + ");";
    }
    static std::string clockReply(const std::string& json) {
        return "window.receiveNativeLichessClockResult && window.receiveNativeLichessClockResult(" + json + ");";
    }
    // A board of 8 rows from 8 texts of 8 characters ("." an empty square).
    static Json board(const std::vector<std::string>& rows) {
        Json out = Json::array();
        for (const auto& row : rows) {
            Json cells = Json::array();
            // A "." becomes an empty text, which the handler reads as an empty square.
            for (char c : row) cells.push_back(c == '.' ? std::string() : std::string(1, c));
            out.push_back(cells);
        }
        return out;
    }
    static Json startBoard() {
        return board({"rnbqkbnr", "pppppppp", "........", "........", "........", "........", "PPPPPPPP", "RNBQKBNR"});
    }
};

TEST_F(NativeCoreActions, TheStartPositionIsScored) {
    // 484.8 is traced as follows: all 32 pieces stand in their own half (4 × 32 × 1.1 = 140.8),
    // plus 30 for each single king, 12 for a plausible count, 6 for each side of 16, and 260 for
    // an exact start position. The reversed start differs case-blind (q against k), so it adds
    // nothing. The digits after 484.8 come from summing 1.1 thirty-two times.
    EXPECT_EQ(ask({{"action", "scoreDiagramWithNativeCore"}, {"requestId", "d1"}, {"board", startBoard()}}),
              diagramReply(R"({"core":"tavomac-cpp","coreVersion":2,"ok":true,"requestId":"d1","score":484.80000000000007})"));
    // Without a requestId the reply names the empty one and reaches the main page.
    EXPECT_EQ(ask({{"action", "scoreDiagramWithNativeCore"}, {"board", startBoard()}}),
              diagramReply(R"({"core":"tavomac-cpp","coreVersion":2,"ok":true,"requestId":"","score":484.80000000000007})"));
}

TEST_F(NativeCoreActions, EmptyCellsAreEmptySquares) {
    // An empty text, a number or null in a cell reads as an empty square.
    Json withOthers = startBoard();
    // A number, null or array is not a non-empty text, so each reads as an empty square. Row 3 was
    // already empty, so the score does not change.
    withOthers[3][0] = 5;
    withOthers[3][1] = nullptr;
    withOthers[3][2] = Json::array();
    EXPECT_EQ(reply({{"action", "scoreDiagramWithNativeCore"}, {"requestId", "d"}, {"board", withOthers}})["score"],
              484.80000000000007);
}

TEST_F(NativeCoreActions, TheFirstFaultDecidesTheError) {
    const Json start = startBoard();
    auto changed = [&](auto change) {
        Json out = start;
        change(out);
        return out;
    };
    // A missing, non-array or wrong-length board gives the position error. A row that is not an
    // array of 8 gives the row error. A non-empty text that is not exactly one of "KQRBNPkqrbnp"
    // gives the piece error, and a dot counts as such a text. Rows are read in order, so the
    // earlier fault wins.
    const struct {
        const char* label;
        std::optional<Json> board;
        const char* error;
    } rows[] = {
        {"no board", std::nullopt, "Position à évaluer invalide."},
        {"not an array", Json("rnbqkbnr"), "Position à évaluer invalide."},
        {"7 rows", changed([](Json& b) { b.erase(7); }), "Position à évaluer invalide."},
        {"9 rows", changed([](Json& b) { b.push_back(b[0]); }), "Position à évaluer invalide."},
        {"a row of 7 cells", changed([](Json& b) { b[2].erase(0); }), "Rangée de diagramme invalide."},
        {"a row that is a text", changed([](Json& b) { b[4] = "........"; }), "Rangée de diagramme invalide."},
        {"a dot", changed([](Json& b) { b[3][3] = "."; }), "Pièce de diagramme invalide."},
        {"two letters", changed([](Json& b) { b[3][3] = "Kq"; }), "Pièce de diagramme invalide."},
        {"a blank before a letter", changed([](Json& b) { b[3][3] = " K"; }), "Pièce de diagramme invalide."},
        {"an unknown letter", changed([](Json& b) { b[0][0] = "x"; }), "Pièce de diagramme invalide."},
        {"a NUL character", changed([](Json& b) { b[0][0] = std::string(1, '\0'); }), "Pièce de diagramme invalide."},
        // A bad piece in row 1 comes before a short row 5.
        {"piece before row", changed([](Json& b) { b[1][0] = "Z"; b[5].erase(0); }), "Pièce de diagramme invalide."},
        {"row before piece", changed([](Json& b) { b[1].erase(0); b[5][0] = "Z"; }), "Rangée de diagramme invalide."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Json body = {{"action", "scoreDiagramWithNativeCore"}, {"requestId", "e"}};
        if (row.board) body["board"] = *row.board;
        // A failure reply carries only requestId, ok and error, with no core fields.
        EXPECT_EQ(ask(body), diagramReply(Json({{"requestId", "e"}, {"ok", false}, {"error", row.error}}).dump()));
    }
}

TEST_F(NativeCoreActions, ClockRepliesCarryAllSixMembers) {
    const Json running = {{"action", "normalizeLichessClockWithNativeCore"},
                          {"requestId", "c"},
                          {"whiteSeconds", 30},
                          {"blackSeconds", 45.5},
                          {"elapsedMilliseconds", 2500},
                          {"running", true}};
    auto with = [&](Json change) {
        Json body = running;
        for (const auto& member : change.items()) body[member.key()] = member.value();
        return body;
    };
    // Base: 30 s and 45.5 s, 2500 ms elapsed, running. Traces: W gives 30000 − 2500 = 27500, and B
    // gives 45500 − 2500 = 43000. "white" is no side, and running "true" is a text rather than a
    // Boolean, so nothing is subtracted. Texts fall back to 300 s, giving 297500. A true value is
    // 1 s, and 500.9 becomes 500, giving 500. A huge elapsed time takes White to 0. A fallback of
    // −5 with no white value fails, and both members are 0.
    const struct {
        const char* label;
        Json body;
        const char* reply;
    } rows[] = {
        {"white runs", with({{"activeColor", "w"}}),
         R"({"blackMilliseconds":45500,"core":"tavomac-cpp","coreVersion":2,"ok":true,"requestId":"c","whiteMilliseconds":27500})"},
        {"capital W", with({{"activeColor", "W"}}),
         R"({"blackMilliseconds":45500,"core":"tavomac-cpp","coreVersion":2,"ok":true,"requestId":"c","whiteMilliseconds":27500})"},
        {"black runs", with({{"activeColor", "B"}}),
         R"({"blackMilliseconds":43000,"core":"tavomac-cpp","coreVersion":2,"ok":true,"requestId":"c","whiteMilliseconds":30000})"},
        {"white is no side", with({{"activeColor", "white"}}),
         R"({"blackMilliseconds":45500,"core":"tavomac-cpp","coreVersion":2,"ok":true,"requestId":"c","whiteMilliseconds":30000})"},
        {"running as a text", with({{"activeColor", "w"}, {"running", "true"}}),
         R"({"blackMilliseconds":45500,"core":"tavomac-cpp","coreVersion":2,"ok":true,"requestId":"c","whiteMilliseconds":30000})"},
        {"numbers as texts take their defaults", with({{"activeColor", "w"}, {"whiteSeconds", "30"}, {"blackSeconds", "x"}}),
         R"({"blackMilliseconds":300000,"core":"tavomac-cpp","coreVersion":2,"ok":true,"requestId":"c","whiteMilliseconds":297500})"},
        {"a Boolean is a number", with({{"activeColor", "b"}, {"blackSeconds", true}, {"elapsedMilliseconds", 500.9}}),
         R"({"blackMilliseconds":500,"core":"tavomac-cpp","coreVersion":2,"ok":true,"requestId":"c","whiteMilliseconds":30000})"},
        {"an elapsed time past the 64-bit range", with({{"activeColor", "w"}, {"whiteSeconds", 700000}, {"elapsedMilliseconds", 1e30}}),
         R"({"blackMilliseconds":45500,"core":"tavomac-cpp","coreVersion":2,"ok":true,"requestId":"c","whiteMilliseconds":0})"},
        {"fallback -5 without white seconds",
         Json({{"action", "normalizeLichessClockWithNativeCore"}, {"requestId", "c"}, {"fallbackSeconds", -5}, {"blackSeconds", 10}}),
         R"({"blackMilliseconds":0,"core":"tavomac-cpp","coreVersion":2,"ok":false,"requestId":"c","whiteMilliseconds":0})"},
        {"nothing at all", Json({{"action", "normalizeLichessClockWithNativeCore"}}),
         R"({"blackMilliseconds":300000,"core":"tavomac-cpp","coreVersion":2,"ok":true,"requestId":"","whiteMilliseconds":300000})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(ask(row.body), clockReply(row.reply));
    }
}

} // namespace
} // namespace tavomac
