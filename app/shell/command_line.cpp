#include "app/shell/command_line.h"

#include "app/core/scoring_core.h"
#include "app/base/platform_json.h"

#include <ostream>
#include <string_view>

namespace tavomac {

namespace {

constexpr std::string_view DiagramCharacters = "KQRBNPkqrbnp.";

bool isDiagram(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (DiagramCharacters.find(c) == std::string_view::npos) return false;
    return true;
}

} // namespace

std::optional<std::string> diagramCoreScoreJson(double score, int coreVersion) {
    nlohmann::json reply = {
        {"ok", true},
        {"core", core::NativeCoreName},
        {"coreVersion", coreVersion},
        {"score", score},
    };
    return prettySortedJson(reply);
}

std::optional<int> runDiagramCoreScoreMode(const std::vector<std::string>& arguments,
                                           std::ostream& out, std::ostream& err) {
    // The first argument equal to the flag, the program path included; without
    // it this is not the scoring mode.
    std::size_t flag = 0;
    while (flag < arguments.size() && arguments[flag] != DiagramCoreScoreFlag) ++flag;
    if (flag == arguments.size()) return std::nullopt;

    // The flag as the last argument: no diagram.
    if (flag + 1 == arguments.size()) {
        err << MissingDiagramText << std::flush;
        return DiagramArgumentFailureStatus;
    }
    // The argument right after the flag; later ones are ignored.
    const std::string& diagram = arguments[flag + 1];
    if (!isDiagram(diagram)) {
        err << InvalidDiagramText << std::flush;
        return DiagramArgumentFailureStatus;
    }
    // The score and its JSON line. std::string keeps a terminating NUL after
    // the 64 bytes.
    const double score = core::score_diagram(diagram.c_str());
    if (auto json = diagramCoreScoreJson(score, core::native_core_version())) {
        out << *json << '\n' << std::flush;
        if (!out) {
            err << OutputFailureText << std::flush;
            return OutputFailureStatus;
        }
    }
    return 0; // also when no JSON text could be produced
}

std::vector<std::string> fileArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> files;
    bool onlyOperands = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!onlyOperands && argument == "--") {
            onlyOperands = true;
            continue;
        }
        if (argument.empty() || (!onlyOperands && argument[0] == '-')) continue;
        files.push_back(argument);
    }
    return files;
}

} // namespace tavomac
