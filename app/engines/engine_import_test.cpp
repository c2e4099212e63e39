// "pickEngine" through a scripted panel, with real probes of real files.
#include "app/engines/engine_import.h"

#include "app/engines/approved_engines.h"
#include "app/tests/app_fixture.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>

#include <cstring>

namespace tavomac {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessApp;
namespace fs = std::filesystem;

// The arguments of the calls of `fn` among the scripts the page received.
std::vector<nlohmann::json> pageReplies(const platform::HeadlessWebView& view, const std::string& fn) {
    // The page receives each reply as a script that starts with this guarded call, and the JSON
    // argument is whatever lies between the prefix and the script's last two characters. For a
    // script ending in ");", only the argument is left, for example the object in "window.f &&
    // window.f({...});". The size check skips scripts too short to hold both parts.
    const std::string prefix = "window." + fn + " && window." + fn + "(";
    std::vector<nlohmann::json> replies;
    for (const auto& script : view.evaluatedScripts())
        if (script.rfind(prefix, 0) == 0 && script.size() >= prefix.size() + 2)
            replies.push_back(nlohmann::json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2)));
    return replies;
}

// The import launches the chosen files for the UCI probe, so these tests need the fixture to start
// real processes.
testing::HeadlessAppOptions withRealProcesses() {
    testing::HeadlessAppOptions options;
    options.realProcesses = true;
    return options;
}

// One fresh application and page for each pick, so panels, alerts, approvals and replies from one
// case never reach the next.
struct ImportRun {
    HeadlessApp app{withRealProcesses()};
    std::shared_ptr<platform::HeadlessWebView> page = app.makeWebView();

    // The page becomes the delegate's web view, so replies meant for the main web view also arrive
    // here, even when the request has an empty identifier.
    ImportRun() { app.delegate->webView = page; }

    // Posts "pickEngine" and waits for its reply (nothing when none came).
    std::optional<nlohmann::json> pick(const nlohmann::json& body) {
        page->postMessage("nativeWindow", body);
        // The wait is long because a probe starts a real process. The queue then runs until idle,
        // so that any second reply would be recorded and caught by the check below.
        app.mainQueue.runUntil([&] { return !pageReplies(*page, "receiveNativeOpenResult").empty(); }, 30s);
        app.mainQueue.runUntilIdle();
        auto replies = pageReplies(*page, "receiveNativeOpenResult");
        EXPECT_LE(replies.size(), 1u);
        if (replies.empty()) return std::nullopt;
        return replies[0];
    }
    // The panel's answer is scripted before the request is posted, because the panel opens one
    // turn after "pickEngine" arrives.
    std::optional<nlohmann::json> pickFile(const fs::path& file) {
        app.dialogs.answerOpenPanel(std::vector<std::string>{file.string()});
        return pick({{"action", "pickEngine"}, {"requestId", "e1"}});
    }
};

// The whole reply the page expects. "text" is always empty here, and refusals carry an empty path
// and the chosen file's name.
nlohmann::json importReply(bool ok, const std::string& path, const std::string& fileName, const std::string& error) {
    return {{"requestId", "e1"}, {"ok", ok}, {"path", path}, {"fileName", fileName}, {"text", ""}, {"error", error}};
}

// The mode is set after writing, so the file ends with exactly these bits.
void writeFile(const fs::path& file, const std::string& bytes, fs::perms perms) {
    testing::writeText(file, bytes);
    fs::permissions(file, perms);
}

// The first bytes of an ELF executable for `machine` (64-bit, little-endian).
std::string elfHeader(std::uint16_t machine) {
    // A zeroed header with only the identification, type and machine filled in. The trailing zero
    // bytes make the file longer than the header alone.
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_machine = machine;
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + std::string(64, '\0');
}

// Mode 0750: neither the group nor other users may write, so these files pass the writable checks
// and only their contents decide.
constexpr fs::perms Executable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;

TEST(EngineImport, TheProjectsOwnEngineIsProbedAndApprovedUnderItsNormalisedPath) {
    ImportRun run;
    testing::TempFolder folder;
    // A symbolic link to the project's engine, reached through "sub/..", tests that the path is
    // normalised. Both ".." and the link are resolved.
    const fs::path engine = TAVOMAC_ENGINE_BINARY;
    fs::create_directories(folder / "sub");
    fs::create_symlink(engine, folder / "moteur");
    // The panel's location, with a ".." and a symbolic link.
    const auto reply = run.pickFile(folder / "sub" / ".." / "moteur");
    const std::string normalised = fs::canonical(engine).string();
    ASSERT_TRUE(reply);
    // The reply and the approved list hold the canonical path. The file name is the resolved
    // binary's own name, not "moteur", the link the panel chose.
    EXPECT_EQ(*reply, importReply(true, normalised, "tavo-engine-apple-arm64", ""));
    EXPECT_EQ(readApprovedEnginesFile(*approvedEnginesFileURL()), std::vector<std::string>{normalised});
    EXPECT_TRUE(run.app.dialogs.shownAlerts().empty());
    const auto panels = run.app.dialogs.shownOpenPanels();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].title, EngineImportDefaultTitle);
    EXPECT_EQ(panels[0].message, EngineImportPanelMessage);
    EXPECT_EQ(panels[0].prompt, "Importer");
    EXPECT_TRUE(panels[0].canChooseFiles);
    EXPECT_FALSE(panels[0].canChooseDirectories);
    EXPECT_FALSE(panels[0].allowsMultipleSelection);
    EXPECT_TRUE(panels[0].allowedExtensions.empty());
}

TEST(EngineImport, FilesRefusedBeforeAnyProbe) {
    testing::TempFolder folder;
#if defined(__x86_64__)
    const std::uint16_t otherMachine = EM_AARCH64;
#else
    const std::uint16_t otherMachine = EM_X86_64;
#endif
    // Each would answer "uciok" if it were started: none is.
    const std::string uciScript = "#!/bin/sh\ntouch started\nread l\necho uciok\n";
    struct Case {
        const char* name;
        std::string bytes;
        fs::perms perms;
        const char* error;
    };
    // "world-writable" uses mode 0777, which also lets the group write, yet the expected text is
    // the one for all users.
    const Case cases[] = {
        {"not-executable", uciScript, fs::perms::owner_read | fs::perms::owner_write, EngineNotExecutableText},
        {"world-writable", uciScript, fs::perms::all, EngineWorldWritableText},
        {"other-architecture", elfHeader(otherMachine), Executable, EngineNotAProgramText},
        {"random-bytes", std::string("\x13\x9a\xfe\x01 uciok\n\x00\x7f", 12), Executable, EngineNotAProgramText},
        {"empty", "", Executable, EngineNotAProgramText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new run for each case, so an approval left by one case cannot hide a write made by
        // another.
        ImportRun run;
        const auto file = folder / c.name;
        writeFile(file, c.bytes, c.perms);
        const auto reply = run.pickFile(file);
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, importReply(false, "", c.name, c.error));
        // If the script had run, it would have left "started" behind; its absence shows that each
        // refusal comes before any probe.
        EXPECT_FALSE(fs::exists(folder / "started"));
        EXPECT_FALSE(approvedEnginesFileURL() && fs::exists(*approvedEnginesFileURL()));
    }
}

// An engine that its group or other users could change, or that sits in a
// folder where other users could put another file in its place, is refused
// before it is started; a sticky folder keeps each user's files their own.
TEST(EngineImport, EnginesOthersCouldReplaceAreRefused) {
    const std::string uciScript = "#!/bin/sh\ntouch started\nread l\necho uciok\n";
    // Where the engine really lives: at the picked path, or behind a link at the picked path that
    // points to a 0755 folder ("sur") or to a 0777 folder ("ouvert").
    enum class Placed { File, LinkToSafeFile, LinkToUnsafeFile };
    struct Case {
        const char* label;
        mode_t folderMode;
        mode_t fileMode;
        Placed placed;
        const char* refusal; // nothing: approved
    };
    // Each refusal says who could change the engine.
    const Case cases[] = {
        {"a file only its owner may write", 0755, 0755, Placed::File, nullptr},
        {"a file in a sticky folder all may write", 01777, 0755, Placed::File, nullptr},
        {"a file in a folder its group may write", 0775, 0755, Placed::File, nullptr},
        {"a file in a folder all may write", 0777, 0755, Placed::File, EngineOpenFolderText},
        {"a file in a folder other users may write", 0757, 0755, Placed::File, EngineOpenFolderText},
        {"a file its own group may write", 0755, 0775, Placed::File, EngineGroupWritableText},
        {"a file other users may write", 0755, 0757, Placed::File, EngineWorldWritableText},
        {"a file all may write", 0755, 0777, Placed::File, EngineWorldWritableText},
        // The approved path is the file's own: only its folder counts.
        {"a link in a folder all may write to a safe file", 0777, 0755, Placed::LinkToSafeFile, nullptr},
        {"a link to a file in a folder all may write", 0755, 0755, Placed::LinkToUnsafeFile, EngineOpenFolderText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ImportRun run;
        testing::TempFolder tmp;
        const fs::path folder = tmp / "moteurs";
        const fs::path safe = tmp / "sur";
        const fs::path unsafe = tmp / "ouvert";
        for (const auto& made : {folder, safe, unsafe}) fs::create_directory(made);
        const fs::path picked = folder / "moteur";
        fs::path engine = picked;
        if (c.placed == Placed::LinkToSafeFile) engine = safe / "moteur";
        if (c.placed == Placed::LinkToUnsafeFile) engine = unsafe / "moteur";
        testing::writeText(engine, uciScript);
        // chmod takes the exact bits, including the sticky bit 01777, so the test is not affected
        // by the process's umask.
        ASSERT_EQ(::chmod(engine.c_str(), c.fileMode), 0);
        if (engine != picked) fs::create_symlink(engine, picked);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        ASSERT_EQ(::chmod(safe.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(unsafe.c_str(), 0777), 0);

        const auto reply = run.pickFile(picked);
        ASSERT_TRUE(reply);
        if (c.refusal == nullptr) {
            // For the link cases this is the target's path, the one recorded as approved.
            const std::string normalised = fs::canonical(engine).string();
            EXPECT_EQ(*reply, importReply(true, normalised, "moteur", ""));
            EXPECT_EQ(readApprovedEnginesFile(*approvedEnginesFileURL()), std::vector<std::string>{normalised});
        } else {
            EXPECT_EQ(*reply, importReply(false, "", "moteur", c.refusal));
            // A refused script would have written "started" in its own folder, so that folder is
            // checked.
            EXPECT_FALSE(fs::exists(engine.parent_path() / "started"));
            EXPECT_FALSE(approvedEnginesFileURL() && fs::exists(*approvedEnginesFileURL()));
        }
    }
}

TEST(EngineImport, AProbeFailureShowsItsAlertThenEndsTheImport) {
    testing::TempFolder folder;
    // Starts and prints a line but never answers "uciok", so it launches yet fails the UCI probe.
    writeFile(folder / "not-uci", "#!/bin/sh\necho 'Bonjour'\n", Executable);
    // Its "#!" names an interpreter that does not exist, so launching it fails and the probe
    // reports a launch refusal with the system's text.
    writeFile(folder / "no-interpreter", "#!/nonexistent/interpreter\n", Executable);
    struct Case {
        const char* name;
        int button; // 0: show in the folder, 1: close, -1: closed otherwise
        const char* message;
        std::string text;
    };
    const Case cases[] = {
        {"not-uci", 0, "Ce fichier ne répond pas comme moteur UCI",
         "Le fichier a pu être ouvert, mais il n’a pas répondu à la commande UCI. Il n’a pas été ajouté à TavoSela.\n\n"},
        {"not-uci", 1, "Ce fichier ne répond pas comme moteur UCI",
         "Le fichier a pu être ouvert, mais il n’a pas répondu à la commande UCI. Il n’a pas été ajouté à TavoSela.\n\n"},
        {"no-interpreter", -1, "Ce fichier ne peut pas être lancé",
         "Linux a refusé de lancer ce fichier. Il n’a pas été ajouté à TavoSela.\n\nAucun fichier ou dossier de ce type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.button));
        ImportRun run;
        // With the page's window as the delegate's window, the alert opens as a sheet on that
        // window.
        run.app.delegate->window = run.page->window();
        run.app.dialogs.answerAlert({c.button, {}});
        const auto reply = run.pickFile(folder / c.name);
        ASSERT_TRUE(reply);
        // Whatever button closes the alert, the reply is the same abandonment text.
        EXPECT_EQ(*reply, importReply(false, "", c.name, EngineImportAbandonedText));
        const auto alerts = run.app.dialogs.shownAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].spec.style, platform::AlertStyle::Warning);
        EXPECT_EQ(alerts[0].spec.messageText, c.message);
        EXPECT_EQ(alerts[0].spec.informativeText, c.text);
        EXPECT_EQ(alerts[0].spec.buttons, (std::vector<std::string>{"Afficher dans le dossier", "Fermer"}));
        EXPECT_TRUE(alerts[0].sheet);
        EXPECT_EQ(alerts[0].host, run.page->window());
        std::vector<platform::RecordingOpener::Request> reveals;
        // Only the first button asks to reveal the chosen file; closing the alert any other way
        // opens nothing.
        if (c.button == 0) reveals.push_back({platform::RecordingOpener::Kind::Reveal, (folder / c.name).string()});
        EXPECT_EQ(run.app.opener.requests(), reveals);
        EXPECT_FALSE(approvedEnginesFileURL() && fs::exists(*approvedEnginesFileURL()));
    }
}

TEST(EngineImport, PanelAnswersTitlesAndRequestsWithoutIdentifier) {
    {
        ImportRun run;
        // A missing answer and an empty list both count as a cancelled panel.
        run.app.dialogs.answerOpenPanel(std::nullopt);
        // An empty string is still a string, so the panel's title is left empty. The non-string
        // title below falls back to the default.
        const auto reply = run.pick({{"action", "pickEngine"}, {"requestId", "e1"}, {"title", ""}});
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, importReply(false, "", "", "Sélection annulée."));
        EXPECT_EQ(run.app.dialogs.shownOpenPanels().at(0).title, "");
    }
    {
        ImportRun run;
        run.app.dialogs.answerOpenPanel(std::vector<std::string>{});
        const auto reply = run.pick({{"action", "pickEngine"}, {"requestId", "e1"}, {"title", 12}});
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, importReply(false, "", "", "Sélection annulée."));
        EXPECT_EQ(run.app.dialogs.shownOpenPanels().at(0).title, EngineImportDefaultTitle);
    }
    // A missing or non-string identifier leaves nobody to answer, so the request is dropped: no
    // panel opens and no script is sent.
    for (const nlohmann::json& requestId : {nlohmann::json(), nlohmann::json(7)}) {
        ImportRun run;
        nlohmann::json body = {{"action", "pickEngine"}, {"title", "x"}};
        if (!requestId.is_null()) body["requestId"] = requestId;
        run.page->postMessage("nativeWindow", body);
        run.app.mainQueue.runUntilIdle();
        EXPECT_TRUE(run.app.dialogs.shownOpenPanels().empty());
        EXPECT_TRUE(run.page->evaluatedScripts().empty());
    }
    {
        // The empty identifier is a request like any other; its reply goes to the main web view.
        ImportRun run;
        run.app.dialogs.answerOpenPanel(std::nullopt);
        run.page->postMessage("nativeWindow", {{"action", "pickEngine"}, {"requestId", ""}});
        run.app.mainQueue.runUntilIdle();
        const auto replies = pageReplies(*run.page, "receiveNativeOpenResult");
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0]["requestId"], "");
        EXPECT_EQ(replies[0]["error"], "Sélection annulée.");
    }
}

TEST(EngineImport, AnApprovalFailureAfterTheProbeIsReported) {
    ImportRun run;
    // The settings folder cannot be made: a file stands where it would go.
    const auto folder = *approvedEnginesFileURL();
    // The real engine passes the probe, so the failure can only come from the approval step.
    testing::writeText(folder.parent_path(), "not a folder");
    const auto reply = run.pickFile(TAVOMAC_ENGINE_BINARY);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["ok"], false);
    EXPECT_EQ((*reply)["fileName"], "tavo-engine-apple-arm64");
    // The check rfind(prefix, 0) == 0 tests that the error text starts with the approval-failure
    // prefix. The system's own text that follows is left unchecked.
    EXPECT_EQ((*reply)["error"].get<std::string>().rfind(EngineApprovalFailedPrefix, 0), 0u) << *reply;
}

} // namespace
} // namespace tavomac
