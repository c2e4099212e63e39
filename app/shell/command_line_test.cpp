#include "app/shell/command_line.h"

#include "app/core/scoring_core.h"
#include "app/shell/application_module.h"
#include "app/platform/process.h"
#include "app/tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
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

// Sets (or, with no value, removes) an environment variable that the
// programs the test starts inherit, and puts it back at the end.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A copy of the program in a folder of its own, started without a display
// in an isolated home; the module beside it is each test's to place.
struct ProgramCopyWithoutDisplay {
    testing::IsolatedHome home;
    ScopedVariable display{"DISPLAY", nullptr};
    ScopedVariable wayland{"WAYLAND_DISPLAY", nullptr};
    testing::TempFolder folder;
    std::filesystem::path bin = folder / "bin";

    ProgramCopyWithoutDisplay() {
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(TAVOMAC_BINARY, program());
    }
    std::filesystem::path program() const { return bin / "TavoMac"; }
};

// The libraries a command-line run may load, by the start of their file
// names.
constexpr const char* CommandLineRuntimeLibraries[] = {
    "ld-linux", "libc.so", "libm.so", "libstdc++.so", "libgcc_s.so", "libdl.so",
    "libpthread.so", "librt.so", "libasan.so", "libubsan.so", "libtsan.so"};

// The libraries the dynamic loader initialised, read from its LD_DEBUG=libs
// report on standard error.
std::vector<std::string> initialisedLibraries(const std::string& loaderReport) {
    std::vector<std::string> libraries;
    std::istringstream lines(loaderReport);
    constexpr std::string_view Marker = "calling init: ";
    for (std::string line; std::getline(lines, line);)
        if (auto at = line.find(Marker); at != std::string::npos) libraries.push_back(line.substr(at + Marker.size()));
    return libraries;
}

// The base name of a library path ("/usr/lib/x86_64-linux-gnu/libc.so.6":
// "libc.so.6").
std::string libraryFileName(const std::string& library) {
    return std::filesystem::path(library).filename().string();
}

TEST(TavoMacProgram, ScoringModeLoadsOnlyTheRuntimeLibraries) {
    testing::IsolatedHome home;
    testing::RunResult r;
    {
        ScopedVariable debug("LD_DEBUG", "libs");
        r = testing::runProgram(TAVOMAC_BINARY, {"--diagram-core-score", Start});
    }
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"score\""), std::string::npos) << r.out;
    const auto libraries = initialisedLibraries(r.err);
    // The loader did report: the C library at least.
    ASSERT_TRUE(std::any_of(libraries.begin(), libraries.end(),
                            [](const std::string& library) {
                                return libraryFileName(library).rfind("libc.so", 0) == 0;
                            }))
        << r.err;
    // The C and C++ runtimes (and the sanitizers' in a sanitizer build); none
    // of the application's libraries: no toolkit, web engine, media
    // framework, network, secret-store, document or image library.
    for (const auto& library : libraries) {
        const std::string name = libraryFileName(library);
        const bool runtime = std::any_of(
            std::begin(CommandLineRuntimeLibraries), std::end(CommandLineRuntimeLibraries),
            [&](const char* prefix) { return name.rfind(prefix, 0) == 0; });
        EXPECT_TRUE(runtime) << library;
    }
}

// The module beside the program is checked before it is loaded: a FIFO in
// its place, a module other users may write or one in a folder they may
// write is refused at once, with the reason, and nothing of it runs. A
// sticky folder that all may write keeps each user's files their own.
TEST(TavoMacProgram, RefusesAModuleOtherUsersCouldReplace) {
    const std::filesystem::path module = std::filesystem::path(TAVOMAC_BINARY).parent_path() / ApplicationModuleFileName;
    ASSERT_TRUE(std::filesystem::is_regular_file(module)) << module;
    enum class Placed { Fifo, Copy };
    struct Case {
        const char* label;
        mode_t folderMode;
        Placed placed;
        mode_t moduleMode;
        const char* refusal; // empty: loaded
    };
    const Case cases[] = {
        {"a FIFO", 0755, Placed::Fifo, 0644, "it is a FIFO, not a regular file"},
        {"a module all may write", 0755, Placed::Copy, 0777, "its group or other users may write it"},
        {"a module its group may write", 0755, Placed::Copy, 0775, "its group or other users may write it"},
        {"a folder other users may write", 0757, Placed::Copy, 0755, "other users may write its folder"},
        {"a sticky folder all may write", 01777, Placed::Copy, 0755, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ProgramCopyWithoutDisplay copy;
        const auto& bin = copy.bin;
        const auto placed = bin / ApplicationModuleFileName;
        if (c.placed == Placed::Fifo) {
            testing::makeFifo(bin, ApplicationModuleFileName);
        } else {
            std::filesystem::copy_file(module, placed);
            ASSERT_EQ(::chmod(placed.c_str(), c.moduleMode), 0);
        }
        ASSERT_EQ(::chmod(bin.c_str(), c.folderMode), 0);
        testing::RunResult r;
        EXPECT_TRUE(testing::endsWithin([&] { r = testing::runProgram(copy.program().string(), {}); }, std::chrono::seconds(60),
                                        c.placed == Placed::Fifo ? placed : std::filesystem::path{}));
        EXPECT_EQ(r.out, "");
        if (*c.refusal != '\0') {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "TavoMac: cannot load the application module " + placed.string() + ": " + c.refusal +
                                 (c.folderMode == 0755 ? "" : " " + bin.string()) + "\n");
        } else {
#if TAVOMAC_DESKTOP
            EXPECT_NE(r.status, 0);
            EXPECT_NE(r.err.find("TavoMac: no display"), std::string::npos) << r.err;
#else
            EXPECT_EQ(r.status, 0) << r.err;
#endif
        }
    }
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

// The application is a module beside the executable, loaded from the
// executable's own folder only: a copy in the working directory or on the
// library search path is never taken. Without a display the application,
// once loaded, says there is none.
TEST(TavoMacProgram, LoadsTheApplicationModuleFromItsOwnFolderOnly) {
    const std::filesystem::path module = std::filesystem::path(TAVOMAC_BINARY).parent_path() / ApplicationModuleFileName;
    ASSERT_TRUE(std::filesystem::is_regular_file(module)) << module;
    struct Case {
        bool moduleBesideProgram;
        const char* expected;
    };
    for (const Case& c : {Case{true, "TavoMac: no display"},
                          Case{false, "TavoMac: cannot load the application module "}}) {
        SCOPED_TRACE(c.moduleBesideProgram);
        ProgramCopyWithoutDisplay copy;
        const auto& bin = copy.bin;
        const auto work = copy.folder / "work";
        std::filesystem::create_directories(work);
        if (c.moduleBesideProgram) std::filesystem::copy_file(module, bin / ApplicationModuleFileName);
        std::filesystem::copy_file(module, work / ApplicationModuleFileName);
        ScopedVariable searchPath("LD_LIBRARY_PATH", work.c_str());
        auto r = testing::runProgram(copy.program().string(), {}, work);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        if (!c.moduleBesideProgram) {
            EXPECT_NE(r.err.find((bin / ApplicationModuleFileName).string()), std::string::npos) << r.err;
        }
    }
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
