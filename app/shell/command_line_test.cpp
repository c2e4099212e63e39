#include "app/shell/command_line.h"

#include "app/core/scoring_core.h"
#include "app/tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

namespace tavomac {
namespace {

const std::string Start = core::StartDiagram;

struct Outcome {
    std::optional<int> status;
    std::string out, err;
};

Outcome run(std::vector<std::string> arguments) {
    std::ostringstream out, err;
    Outcome o;
    o.status = runDiagramCoreScoreMode(arguments, out, err);
    o.out = out.str();
    o.err = err.str();
    return o;
}

TEST(CommandLine, StartPositionPrintsThePrettySortedJson) {
    auto o = run({"TavoMac", "--diagram-core-score", Start});
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(o.out,
              "{\n"
              "  \"core\" : \"tavomac-cpp\",\n"
              "  \"coreVersion\" : 2,\n"
              "  \"ok\" : true,\n"
              "  \"score\" : 484.80000000000007\n"
              "}\n");
    EXPECT_EQ(o.err, "");
}

TEST(CommandLine, EmptyBoardIsValidAndWholeScoresHaveNoFraction) {
    auto o = run({"TavoMac", "--diagram-core-score", std::string(64, '.')});
    ASSERT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("  \"score\" : -238\n"), std::string::npos) << o.out;
}

TEST(CommandLine, NoFlagIsTheNormalStart) {
    EXPECT_EQ(run({"TavoMac"}).status, std::nullopt);
    EXPECT_EQ(run({"TavoMac", "--diagram-core-scorex", Start}).status, std::nullopt);
}

TEST(CommandLine, FlagAsLastArgumentIsMissingDiagram) {
    auto o = run({"TavoMac", "--diagram-core-score"});
    EXPECT_EQ(o.status, 6);
    EXPECT_EQ(o.err, "Position de 64 cases manquante.\n");
    EXPECT_EQ(o.out, "");
}

TEST(CommandLine, BadDiagramsAreInvalid) {
    std::string withX = Start;
    withX[3] = 'x';
    std::string withZero = Start;
    withZero[20] = '0';
    std::string withBlank = Start;
    withBlank[40] = ' ';
    for (const auto& diagram : {Start.substr(0, 63), Start + ".", withX, withZero, withBlank, std::string()}) {
        SCOPED_TRACE(diagram);
        auto o = run({"TavoMac", "--diagram-core-score", diagram});
        EXPECT_EQ(o.status, 6);
        EXPECT_EQ(o.err, "Position de diagramme invalide.\n");
        EXPECT_EQ(o.out, "");
    }
}

TEST(CommandLine, FirstFlagDecidesAndLaterArgumentsAreIgnored) {
    auto o = run({"TavoMac", "--diagram-core-score", std::string(64, '.'), "--diagram-core-score", "bad"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("-238"), std::string::npos);
    // The diagram after the first flag is the flag itself: invalid.
    auto twice = run({"TavoMac", "--diagram-core-score", "--diagram-core-score", Start});
    EXPECT_EQ(twice.status, 6);
    EXPECT_EQ(twice.err, "Position de diagramme invalide.\n");
}

TEST(CommandLine, ProgramPathCountsAsAnArgument) {
    // The walk starts at the program path itself.
    auto o = run({"--diagram-core-score", Start});
    EXPECT_EQ(o.status, 0);
}

TEST(CommandLine, ScoreReadsBackAsTheSameDouble) {
    std::string reversed = Start;
    std::reverse(reversed.begin(), reversed.end());
    for (const auto& diagram : {Start, reversed}) {
        auto o = run({"TavoMac", "--diagram-core-score", diagram});
        auto json = nlohmann::json::parse(o.out);
        EXPECT_EQ(json["score"].get<double>(), core::score_diagram(diagram.c_str()));
        EXPECT_EQ(json.size(), 4u);
    }
}

// ---- the real program ----

TEST(TavoMacProgram, ScoresTheStartPosition) {
    testing::IsolatedHome home;
    auto r = testing::runProgram(TAVOMAC_BINARY, {"--diagram-core-score", Start});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "{\n  \"core\" : \"tavomac-cpp\",\n  \"coreVersion\" : 2,\n  \"ok\" : true,\n"
              "  \"score\" : 484.80000000000007\n}\n");
    EXPECT_EQ(r.err, "");
    // The scoring mode touches no settings.
    EXPECT_FALSE(std::filesystem::exists(home.configHome() / "TavoMac"));
    EXPECT_FALSE(std::filesystem::exists(home.dataHome() / "TavoMac"));
}

TEST(TavoMacProgram, MissingAndInvalidDiagrams) {
    testing::IsolatedHome home;
    auto missing = testing::runProgram(TAVOMAC_BINARY, {"--diagram-core-score"});
    EXPECT_EQ(missing.status, 6);
    EXPECT_EQ(missing.err, "Position de 64 cases manquante.\n");
    EXPECT_EQ(missing.out, "");
    auto invalid = testing::runProgram(TAVOMAC_BINARY, {"--diagram-core-score", std::string(65, '.')});
    EXPECT_EQ(invalid.status, 6);
    EXPECT_EQ(invalid.err, "Position de diagramme invalide.\n");
    EXPECT_EQ(invalid.out, "");
}

#if TAVOMAC_DESKTOP
TEST(TavoMacProgram, WithoutADisplayTheStartSaysSoAndFails) {
    testing::IsolatedHome home;
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
        ::unsetenv(name);
    }
    auto r = testing::runProgram(TAVOMAC_BINARY, {});
    for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("TavoMac: no display"), std::string::npos) << r.err;
}
#else
TEST(TavoMacProgram, NormalStartReturnsZero) {
    testing::IsolatedHome home;
    auto r = testing::runProgram(TAVOMAC_BINARY, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}
#endif

} // namespace
} // namespace tavomac

namespace tavomac {
namespace {

TEST(DiagramCoreScoreBinary, OutputThatCannotBeWrittenIsAFailure) {
    const std::string dots(64, '.');
    // Standard output on /dev/full: every write fails with "no space".
    auto full = testing::runProgram("/bin/sh", {"-c", "exec \"$0\" --diagram-core-score \"$1\" >/dev/full",
                                                TAVOMAC_BINARY, dots});
    EXPECT_NE(full.status, 0);
    EXPECT_EQ(full.err, OutputFailureText);
    auto null = testing::runProgram("/bin/sh", {"-c", "exec \"$0\" --diagram-core-score \"$1\" >/dev/null",
                                                TAVOMAC_BINARY, dots});
    EXPECT_EQ(null.status, 0);
    EXPECT_EQ(null.err, "");
    // The same through the stream interface: a stream that fails.
    std::ostringstream failing;
    failing.setstate(std::ios::badbit);
    std::ostringstream err;
    EXPECT_EQ(runDiagramCoreScoreMode({"TavoMac", "--diagram-core-score", dots}, failing, err), OutputFailureStatus);
    EXPECT_EQ(err.str(), OutputFailureText);
}

TEST(CommandLine, FileArgumentsAreTheOperandsOfANormalStart) {
    struct Case {
        const char* label;
        std::vector<std::string> arguments;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"none", {"TavoMac"}, {}},
        {"files in order", {"TavoMac", "a.PGN", "notes.txt", "/tmp/b.pgn"}, {"a.PGN", "notes.txt", "/tmp/b.pgn"}},
        {"options are not files", {"TavoMac", "--verbose", "-x", "a.pgn", ""}, {"a.pgn"}},
        {"after --, every argument", {"TavoMac", "--", "-odd.pgn", "--"}, {"-odd.pgn", "--"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(fileArguments(c.arguments), c.files);
    }
}

} // namespace
} // namespace tavomac
