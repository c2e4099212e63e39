// The native scoring core's two bridge actions: the request body checked and
// converted, the core called, the answer sent to the requester.
#include "app/core/native_core_actions.h"

#include "app/bridge/action_registry.h"
#include "app/bridge/bridge_host.h"
#include "app/bridge/request_fields.h"
#include "app/core/scoring_core.h"

#include <array>
#include <cstring>

namespace tavomac {

namespace {

constexpr const char* DiagramResultFunction = "receiveNativeDiagramCoreResult";
constexpr const char* ClockResultFunction = "receiveNativeLichessClockResult";
constexpr const char* PieceLetters = "KQRBNPkqrbnp";

constexpr const char* InvalidPosition = "Position à évaluer invalide.";
constexpr const char* InvalidRow = "Rangée de diagramme invalide.";
constexpr const char* InvalidPiece = "Pièce de diagramme invalide.";

// Clock defaults: no clock value, five minutes of fallback, nothing elapsed.
constexpr double UnknownSeconds = -1.0;
constexpr double DefaultFallbackSeconds = 300.0;

void replyDiagramFailure(BridgeHost& app, const std::string& requestId, const char* error) {
    app.sendNativeReply(DiagramResultFunction, {{"requestId", requestId}, {"ok", false}, {"error", error}});
}

// The clock's number fields: a number (or a Boolean as 1 or 0), else the
// default.
double secondsMember(const nlohmann::json& body, const char* key, double fallback) {
    const nlohmann::json* value = memberOf(body, key);
    return value == nullptr ? fallback : numberOrBoolean(*value).value_or(fallback);
}

// "w" White (1), "b" Black (2), in either case; anything else no side (0).
std::int32_t activeSide(const nlohmann::json& body) {
    const auto color = stringMember(body, "activeColor");
    if (color == std::string("w") || color == std::string("W")) return 1;
    if (color == std::string("b") || color == std::string("B")) return 2;
    return 0;
}

} // namespace

void handleScoreDiagramWithNativeCore(BridgeHost& app, const nlohmann::json& body) {
    const std::string requestId = stringMemberOr(body, "requestId");
    const nlohmann::json* board = memberOf(body, "board");
    if (board == nullptr || !board->is_array() || board->size() != 8)
        return replyDiagramFailure(app, requestId, InvalidPosition);
    // Row 0 first; the first fault in reading order decides the error.
    std::array<char, 65> diagram{};
    std::size_t square = 0;
    for (const auto& row : *board) {
        if (!row.is_array() || row.size() != 8) return replyDiagramFailure(app, requestId, InvalidRow);
        for (const auto& cell : row) {
            char piece = '.';
            if (cell.is_string() && !cell.get_ref<const std::string&>().empty()) {
                const auto& text = cell.get_ref<const std::string&>();
                if (text.size() != 1 || text[0] == '\0' || std::strchr(PieceLetters, text[0]) == nullptr)
                    return replyDiagramFailure(app, requestId, InvalidPiece);
                piece = text[0];
            }
            diagram[square++] = piece;
        }
    }
    diagram[64] = '\0';
    app.sendNativeReply(DiagramResultFunction, {{"requestId", requestId},
                                                 {"ok", true},
                                                 {"core", core::NativeCoreName},
                                                 {"coreVersion", core::native_core_version()},
                                                 {"score", core::score_diagram(diagram.data())}});
}

void handleNormalizeLichessClockWithNativeCore(BridgeHost& app, const nlohmann::json& body) {
    const std::string requestId = stringMemberOr(body, "requestId");
    const double whiteSeconds = secondsMember(body, "whiteSeconds", UnknownSeconds);
    const double blackSeconds = secondsMember(body, "blackSeconds", UnknownSeconds);
    const double fallbackSeconds = secondsMember(body, "fallbackSeconds", DefaultFallbackSeconds);
    // Whole milliseconds; a time beyond the 64-bit range is held at its end
    // and then bounded by the core.
    std::int64_t elapsed = 0;
    if (const nlohmann::json* value = memberOf(body, "elapsedMilliseconds"))
        elapsed = integerOrBoolean(*value).value_or(0);
    // A JSON Boolean only.
    const bool running = booleanMember(body, "running").value_or(false);

    std::int64_t white = 0;
    std::int64_t black = 0;
    const bool ok = core::normalize_clock(whiteSeconds, blackSeconds, fallbackSeconds, elapsed, activeSide(body),
                                          running ? 1 : 0, &white, &black) == 1;
    app.sendNativeReply(ClockResultFunction, {{"requestId", requestId},
                                               {"ok", ok},
                                               {"core", core::NativeCoreName},
                                               {"coreVersion", core::native_core_version()},
                                               {"whiteMilliseconds", ok ? white : 0},
                                               {"blackMilliseconds", ok ? black : 0}});
}

void registerNativeCoreActions(ActionRegistry& registry, BridgeHost& app) {
    ContextActions actions(registry, std::ref(app));
    actions.add("scoreDiagramWithNativeCore", handleScoreDiagramWithNativeCore, DiagramResultFunction);
    actions.add("normalizeLichessClockWithNativeCore", handleNormalizeLichessClockWithNativeCore,
                ClockResultFunction);
}

} // namespace tavomac
