// The installed TavoMac under a window manager: the page commands its
// windows, opens and feeds the four auxiliary windows, follows links out,
// asks for permissions and dialogs, and receives PGN files from the command
// line, a second launch and the desktop's open tool. Window states are read
// with xprop and dialogs answered with xdotool, as a user would.
#include "app/tests/installed_tavomac.h"
#include "app/tests/x11_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <sys/stat.h>

namespace tavomac::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::InstalledTavoMac;

// Every page function the application calls reports its argument; the main
// page says it is ready at once.
std::string fixturePage(const std::string& body = "") {
    return std::string(R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>TavoSela fixture</title>
<style>html, body { margin: 0; height: 100%; background: #12c45a; }</style>
</head><body><div class="tab active" data-view="playView"></div>)HTML") +
           body + "<script>" + testing::InstalledPageHarness + R"JS(
for (const fn of ['receiveNativeAppFullscreenChange', 'receiveNativeBoard3dFullscreenChange',
                  'receiveNativeDetachedBoardConnection', 'sendDetachedBoardSnapshot',
                  'receiveNativeDetachedBoardSnapshot', 'receiveNativeDetachedBoardCommand',
                  'receiveNativePositionLearningSnapshot', 'receiveNativePositionLearningUpdate',
                  'beginTavoMediaRecordingFromLibrary', 'receiveNativeFinderPgnOpen'])
  window[fn] = (argument) => report(fn, argument);
window.persistUiBeforeNativeTermination = async () => { await report('persist'); };
report('loaded', location.href);
if (role === 'main') post('appReady');
</script></body></html>
)JS";
}

// The window of the given title, once it is shown.
std::string waitForWindow(InstalledTavoMac& app, const std::string& title, std::chrono::milliseconds limit = 60s) {
    std::string id;
    app.waitFor([&] { return !(id = testing::windowTitled(title)).empty(); }, limit);
    return id;
}

TEST(ManagedTavoMac, PageCommandsDriveTheWindowsAndTheAuxiliaryWindowsRelay) {
    InstalledTavoMac app;
    ASSERT_EQ(app.install(fixturePage()), "");
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForReport("loaded")) << app.programOutput();
    const std::string main = waitForWindow(app, "TavoSela");
    ASSERT_FALSE(main.empty()) << app.programOutput();
    // Revealed (the fallback reveal comes at the latest 2.2 s after the load).
    std::this_thread::sleep_for(3s);

    // Minimise, zoom and full screen, as the window manager sees them.
    app.command("main", "post('minimize');");
    EXPECT_TRUE(app.waitFor([&] { return testing::hasWindowState(main, "_NET_WM_STATE_HIDDEN"); }, 10s))
        << testing::windowState(main);
    ASSERT_TRUE(testing::focusWindow(main));
    EXPECT_TRUE(app.waitFor([&] { return !testing::hasWindowState(main, "_NET_WM_STATE_HIDDEN"); }, 10s));
    app.command("main", "post('zoom');");
    EXPECT_TRUE(app.waitFor([&] { return testing::hasWindowState(main, "_NET_WM_STATE_MAXIMIZED_VERT"); }, 10s))
        << testing::windowState(main);
    app.command("main", "post('zoom');");
    EXPECT_TRUE(app.waitFor([&] { return !testing::hasWindowState(main, "_NET_WM_STATE_MAXIMIZED_VERT"); }, 10s));
    app.command("main", "post('enterFullScreen');");
    EXPECT_TRUE(app.waitFor([&] { return testing::hasWindowState(main, "_NET_WM_STATE_FULLSCREEN"); }, 10s));
    ASSERT_TRUE(app.waitForReport("receiveNativeAppFullscreenChange")) << app.programOutput();
    app.command("main", "post('exitFullScreen');");
    EXPECT_TRUE(app.waitFor([&] { return !testing::hasWindowState(main, "_NET_WM_STATE_FULLSCREEN"); }, 10s));
    ASSERT_TRUE(app.waitForReport("receiveNativeAppFullscreenChange", "main", 2));
    EXPECT_EQ(app.reported("receiveNativeAppFullscreenChange"), (std::vector<nlohmann::json>{true, false}));

    // The four auxiliary windows, with their titles and addresses.
    app.command("main", "post('openSpectatorWindow'); post('openDetachedBoard'); post('openTavoMediaWindow');"
                        "post({ action: 'openPositionLearningWindow', payload: { set: 1 } });");
    const std::pair<const char*, const char*> windows[] = {
        {"spectator", "Spectateur TavoSela"},
        {"board", "Échiquier TavoSela"},
        {"tavomedia", "TavoMedia · TavoSela"},
        {"positionlearning", "Atelier d’apprentissage des diagrammes · TavoSela"},
    };
    for (const auto& [role, title] : windows) {
        SCOPED_TRACE(role);
        EXPECT_FALSE(waitForWindow(app, title).empty());
        ASSERT_TRUE(app.waitForReport("loaded", role));
        EXPECT_EQ(app.reported("loaded", role).front(), app.origin + "/?window=" + role);
    }

    // The board: connected, a snapshot asked of the main page and relayed.
    ASSERT_TRUE(app.waitForReport("sendDetachedBoardSnapshot"));
    EXPECT_EQ(app.reported("receiveNativeDetachedBoardConnection"), (std::vector<nlohmann::json>{true}));
    app.command("main", "post({ action: 'detachedBoardSnapshot', snapshot: { fen: 'K7/8/8/8/8/8/8/7k w' } });");
    ASSERT_TRUE(app.waitForReport("receiveNativeDetachedBoardSnapshot", "board"));
    EXPECT_EQ(app.reported("receiveNativeDetachedBoardSnapshot", "board").front(),
              (nlohmann::json{{"fen", "K7/8/8/8/8/8/8/7k w"}}));
    // A board command reaches the main page, and a fresh snapshot is asked.
    const std::size_t asked = app.reported("sendDetachedBoardSnapshot").size();
    app.command("board", "post({ action: 'detachedBoardCommand', command: { uci: 'e2e4' } });");
    ASSERT_TRUE(app.waitForReport("receiveNativeDetachedBoardCommand"));
    EXPECT_EQ(app.reported("receiveNativeDetachedBoardCommand").front(), (nlohmann::json{{"uci", "e2e4"}}));
    EXPECT_TRUE(app.waitForReport("sendDetachedBoardSnapshot", "main", asked + 1));

    // The learning payload, and its update back to the main page.
    ASSERT_TRUE(app.waitForReport("receiveNativePositionLearningSnapshot", "positionlearning"));
    EXPECT_EQ(app.reported("receiveNativePositionLearningSnapshot", "positionlearning").front(),
              (nlohmann::json{{"set", 1}}));
    app.command("positionlearning", "post({ action: 'positionLearningUpdate', payload: { set: 2 } });");
    ASSERT_TRUE(app.waitForReport("receiveNativePositionLearningUpdate"));
    EXPECT_EQ(app.reported("receiveNativePositionLearningUpdate").front(), (nlohmann::json{{"set", 2}}));

    // A recording: the media window goes behind the main window first.
    const std::string media = testing::windowTitled("TavoMedia · TavoSela");
    app.command("tavomedia", "post({ action: 'beginTavoMediaRecording' });");
    ASSERT_TRUE(app.waitForReport("beginTavoMediaRecordingFromLibrary"));
    EXPECT_TRUE(app.waitFor([&] { return testing::stackingIndex(media) < testing::stackingIndex(main); }, 5s));

    // The board zoomed, closed by command, reopened at its saved frame.
    const std::string board = testing::windowTitled("Échiquier TavoSela");
    app.command("board", "post('zoom');");
    EXPECT_TRUE(app.waitFor([&] { return testing::hasWindowState(board, "_NET_WM_STATE_MAXIMIZED_VERT"); }, 10s));
    std::this_thread::sleep_for(500ms);
    app.command("main", "post('closeDetachedBoard');");
    ASSERT_TRUE(app.waitForReport("receiveNativeDetachedBoardConnection", "main", 2));
    EXPECT_EQ(app.reported("receiveNativeDetachedBoardConnection").back(), false);
    EXPECT_TRUE(app.waitFor([&] { return testing::windowTitled("Échiquier TavoSela").empty(); }, 10s));
    app.command("main", "post('openDetachedBoard');");
    const std::string reopened = waitForWindow(app, "Échiquier TavoSela");
    ASSERT_FALSE(reopened.empty());
    auto geometry = testing::runProgram("/usr/bin/xdotool", {"getwindowgeometry", "--shell", reopened});
    // The default board is 615 points wide on this 1280 × 800 screen; the
    // saved frame is the zoomed one.
    const auto width = geometry.out.find("WIDTH=");
    ASSERT_NE(width, std::string::npos) << geometry.out;
    EXPECT_GT(std::stoi(geometry.out.substr(width + 6)), 1000) << geometry.out;

    // quit: the page saves (its view lands in the settings), and the
    // program ends successfully.
    app.command("main", "post('quit');");
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (app.app->isRunning() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(app.app->isRunning()) << app.programOutput();
    EXPECT_EQ(app.stop(), 0) << app.programOutput();
    const auto settings = nlohmann::json::parse(
        testing::readText(app.home / "config" / "TavoMac" / "user-defaults.json"), nullptr, false);
    ASSERT_TRUE(settings.is_object());
    EXPECT_EQ(settings.value("TavoselaStartupWorkspaceView", ""), "playView");
}

// A default handler of web and mail links for the test's home: it records
// how many arguments it was given and the first, one line each.
fs::path installRecordingLinkHandler(InstalledTavoMac& app) {
    const fs::path record = app.folder / "links.txt";
    const fs::path script = app.folder / "record-link.sh";
    testing::writeText(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" >> '" + record.string() + "'\n");
    ::chmod(script.c_str(), 0755);
    testing::writeText(app.home / "data" / "applications" / "tavomac-test-links.desktop",
                       "[Desktop Entry]\nType=Application\nName=Links\nNoDisplay=true\nExec=" + script.string() +
                           " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n");
    testing::writeText(app.home / "config" / "mimeapps.list",
                       "[Default Applications]\nx-scheme-handler/http=tavomac-test-links.desktop\n"
                       "x-scheme-handler/https=tavomac-test-links.desktop\n"
                       "x-scheme-handler/mailto=tavomac-test-links.desktop\n");
    return record;
}

std::vector<std::string> lines(const fs::path& file) {
    std::vector<std::string> out;
    if (!fs::exists(file)) return out;
    std::istringstream in(testing::readText(file));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The managed windows now, decimal.
std::vector<std::string> managedWindows() {
    std::vector<std::string> ids;
    for (const auto& hex : testing::stackingOrder()) ids.push_back(std::to_string(std::stoul(hex, nullptr, 16)));
    return ids;
}

// Clicks the page of `window` at (x, y) until the page reports `kind`; the
// page's handler must be in place before (the caller waits for the page to
// say so). The first click may come before the web view takes input, so a
// click is repeated, but only while no new window has opened: a window the
// click opened (a modal chooser) holds every later click away from the page.
// On failure, `why` tells what the screen and the page showed.
bool clickUntilReported(InstalledTavoMac& app, const std::string& window, int x, int y, const std::string& kind,
                        std::string* why = nullptr) {
    const std::vector<std::string> before = managedWindows();
    std::string opened;
    const auto newWindow = [&] {
        for (const auto& id : managedWindows())
            if (std::find(before.begin(), before.end(), id) == before.end()) return opened = id, true;
        return false;
    };
    const auto reported = [&] { return !app.reported(kind).empty(); };
    std::string story;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // The window shown and given the keyboard, as the window manager says.
        if (!app.waitFor([&] { return testing::focusWindow(window) && testing::activeWindow() == window; }, 30s))
            story += "click " + std::to_string(attempt) + ": the window did not get the focus\n";
        testing::runProgram("/usr/bin/xdotool", {"mousemove", "--window", window, std::to_string(x), std::to_string(y),
                                                 "click", "1"});
        app.waitFor([&] { return reported() || newWindow(); }, 30s);
        // A window opened by the click comes with the report, perhaps a
        // little before it: no more clicks then, only a wait.
        if (!opened.empty()) {
            if (app.waitFor(reported, 60s)) return true;
            story += "click " + std::to_string(attempt) + " opened window " + opened + " but was not reported\n";
            break;
        }
        if (reported()) return true;
        story += "click " + std::to_string(attempt) + ": neither reported nor a new window\n";
    }
    if (why) *why = story + testing::describeWindows() + app.programOutput();
    return false;
}

TEST(ManagedTavoMac, LinksLeaveForTheDefaultBrowserOrMailProgramAndPermissionsAreAnswered) {
    InstalledTavoMac app;
    ASSERT_EQ(app.install(fixturePage(
                  R"X(<a id="blank" target="_blank" href="https://example.org/a b;c=$(touch x)">lien</a>)X"
                  R"X(<a id="blankMail" target="_blank" href="mailto:coach@example.org?subject=Partie">courriel</a>)X"
                  R"X(<a id="after" target="_blank" href="https://example.org/after">ensuite</a>)X"
                  R"X(<a id="mail" href="mailto:coach@example.org?subject=Partie du jour;$(touch y)")X"
                  R"X( style="position: fixed; left: 0; top: 50%; width: 100%; height: 50%">écrire</a>)X")),
              "");
    const fs::path record = installRecordingLinkHandler(app);
    // The engine's stand-in devices: a private X server has no microphone.
    app.environment["TAVOMAC_TEST_MOCK_CAPTURE_DEVICES"] = "1";
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForReport("loaded")) << app.programOutput();
    const std::string main = waitForWindow(app, "TavoSela");
    ASSERT_FALSE(main.empty());
    std::this_thread::sleep_for(3s);

    // A blank-target link: handed over as one argument; the page stays.
    app.command("main", "document.getElementById('mail').onclick = () => { report('mailClicked'); };"
                        "document.getElementById('blank').click();");
    ASSERT_TRUE(app.waitFor([&] { return lines(record).size() >= 2; }, 15s)) << app.programOutput();
    EXPECT_EQ(lines(record), (std::vector<std::string>{"1", "https://example.org/a%20b;c=$(touch%20x)"}));
    EXPECT_FALSE(fs::exists(app.folder / "x"));
    // A blank-target mail link opens nothing: the web link clicked after it
    // is the next and only thing handed over.
    app.command("main", "document.getElementById('blankMail').click(); document.getElementById('after').click();");
    ASSERT_TRUE(app.waitFor([&] { return lines(record).size() >= 4; }, 15s)) << app.programOutput();
    EXPECT_EQ(lines(record), (std::vector<std::string>{"1", "https://example.org/a%20b;c=$(touch%20x)", "1",
                                                       "https://example.org/after"}));
    // A mail link the user clicks in the page goes to the default mail
    // program, whole and as one argument; the page stays.
    ASSERT_TRUE(clickUntilReported(app, main, 200, 600, "mailClicked"));
    ASSERT_TRUE(app.waitFor([&] { return lines(record).size() >= 6; }, 15s)) << app.programOutput();
    EXPECT_EQ(lines(record)[4], "1");
    EXPECT_EQ(lines(record)[5], "mailto:coach@example.org?subject=Partie%20du%20jour;$(touch%20y)");
    EXPECT_FALSE(fs::exists(app.folder / "y"));
    // What was handed over, for a failure's message.
    const auto handedOver = [&] {
        std::string all;
        for (const auto& line : lines(record)) all += line + "\n";
        return all;
    };
    EXPECT_EQ(lines(record).size(), 6u) << handedOver();
    // A script jump of the board page's top frame: refused, both pages stay.
    app.command("main", "post('openDetachedBoard');");
    ASSERT_TRUE(app.waitForReport("loaded", "board"));
    app.command("board", "location.href = 'https://example.org/jump'; setTimeout(() => report('still', location.href), 1500);");
    ASSERT_TRUE(app.waitForReport("still", "board"));
    EXPECT_EQ(app.reported("still", "board").front(), app.origin + "/?window=board");
    EXPECT_EQ(app.reported("loaded", "board").size(), 1u);
    EXPECT_EQ(app.reported("loaded", "main").size(), 1u);
    EXPECT_EQ(lines(record).size(), 6u) << handedOver() << app.programOutput();

    // Permissions: the microphone for our page; geolocation and
    // notifications refused.
    app.command("main", R"JS(
      const bounded = (promise) => Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve('no answer'), 8000))]);
      report('audio', await bounded(navigator.mediaDevices.getUserMedia({ audio: true })
        .then((stream) => stream.getAudioTracks().length, (e) => e.name)));
      report('geolocation', await bounded(new Promise((resolve) => navigator.geolocation.getCurrentPosition(
        () => resolve('granted'), (error) => resolve(error.code)))));
      report('notification', await bounded(Notification.requestPermission()));
    )JS");
    ASSERT_TRUE(app.waitForReport("notification", "main", 1, 40s)) << app.programOutput();
    EXPECT_EQ(app.reported("audio").front(), 1);
    EXPECT_EQ(app.reported("geolocation").front(), 1); // PERMISSION_DENIED
    EXPECT_EQ(app.reported("notification").front(), "denied");
}

// The dialog that is transient for `parent`, once it is shown.
std::string waitForDialogOf(InstalledTavoMac& app, const std::string& parent) {
    std::string dialog;
    app.waitFor([&] { return !(dialog = testing::dialogOf(parent)).empty(); }, 20s);
    return dialog;
}

// A window the window manager manages that is none of `known` (decimal
// identifiers), once there is one; its decimal identifier.
std::string waitForNewManagedWindow(InstalledTavoMac& app, const std::vector<std::string>& known) {
    std::string found;
    app.waitFor(
        [&] {
            for (const auto& hex : testing::stackingOrder()) {
                const std::string id = std::to_string(std::stoul(hex, nullptr, 16));
                if (std::find(known.begin(), known.end(), id) == known.end()) {
                    found = id;
                    return true;
                }
            }
            return false;
        },
        60s);
    return found;
}

// The file input: a click opens a chooser of files, a typed path answers it.
TEST(ManagedTavoMacFileInput, ATypedPathAnswersTheChooser) {
    InstalledTavoMac app;
    ASSERT_EQ(app.install(fixturePage(
                  R"(<input id="file" type="file" style="position: fixed; left: 0; top: 0; width: 100%; height: 50%">)")),
              "");
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForReport("loaded")) << app.programOutput();
    const std::string main = waitForWindow(app, "TavoSela");
    ASSERT_FALSE(main.empty()) << app.programOutput();

    const fs::path chosen = app.folder / "choisi.pgn";
    testing::writeText(chosen, "1. e4 *");
    // The handlers in place before the click, as the page says: a click that
    // came first would open the chooser unreported, and the chooser, modal,
    // would keep every later click from the page.
    app.command("main", "const input = document.getElementById('file');"
                        "input.onclick = () => { report('fileClicked'); };"
                        "input.onchange = (event) => report('file', [...event.target.files].map((f) => f.name));"
                        "addEventListener('mousedown', () => report('pressed'), true);"
                        "report('fileHandlers');");
    ASSERT_TRUE(app.waitForReport("fileHandlers", "main", 1, 60s)) << app.programOutput();
    std::string why;
    ASSERT_TRUE(clickUntilReported(app, main, 200, 100, "fileClicked", &why))
        << "presses the page saw: " << app.reported("pressed").size() << "\n" << why;
    const std::string chooser = waitForNewManagedWindow(app, {main});
    ASSERT_FALSE(chooser.empty()) << testing::describeWindows() << app.programOutput();
    EXPECT_EQ(testing::transientParent(chooser), ""); // free-standing
    ASSERT_TRUE(testing::focusWindow(chooser));
    ASSERT_TRUE(testing::typeText(chosen.string()));
    ASSERT_TRUE(testing::typeKeys({"Return"}));
    ASSERT_TRUE(app.waitForReport("file")) << app.programOutput();
    EXPECT_EQ(app.reported("file").front(), (nlohmann::json{"choisi.pgn"}));
}

TEST(ManagedTavoMac, ScriptDialogsAreAnsweredFromTheKeyboard) {
    InstalledTavoMac app;
    ASSERT_EQ(app.install(fixturePage("")), "");
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForReport("loaded")) << app.programOutput();
    const std::string main = waitForWindow(app, "TavoSela");
    ASSERT_FALSE(main.empty()) << app.programOutput();

    // confirm: Return is OK, Escape cancels; the dialog carries the product name.
    const std::pair<const char*, bool> confirms[] = {{"Return", true}, {"Escape", false}};
    for (const auto& [key, confirmed] : confirms) {
        SCOPED_TRACE(key);
        const std::size_t answered = app.reported("confirm").size();
        app.command("main", "setTimeout(() => report('confirm', confirm('Abandonner ?')), 0);");
        const std::string dialog = waitForDialogOf(app, main);
        ASSERT_FALSE(dialog.empty()) << app.programOutput();
        EXPECT_NE(testing::windowProperty(dialog, "WM_NAME").find("\"TavoSela\""), std::string::npos);
        ASSERT_TRUE(testing::focusWindow(dialog));
        ASSERT_TRUE(testing::typeKeys({key}));
        ASSERT_TRUE(app.waitForReport("confirm", "main", answered + 1)) << app.programOutput();
        EXPECT_EQ(app.reported("confirm").back(), confirmed);
    }

    // prompt: its default text is selected, so what the user types replaces it.
    app.command("main", "setTimeout(() => report('prompt', prompt('Nom ?', 'défaut')), 0);");
    std::string dialog = waitForDialogOf(app, main);
    ASSERT_FALSE(dialog.empty()) << app.programOutput();
    ASSERT_TRUE(testing::focusWindow(dialog));
    ASSERT_TRUE(testing::typeText("Finale 1972"));
    ASSERT_TRUE(testing::typeKeys({"Return"}));
    ASSERT_TRUE(app.waitForReport("prompt")) << app.programOutput();
    EXPECT_EQ(app.reported("prompt").front(), "Finale 1972");

    // The board page: its alert is on the main window, its confirm on its own.
    app.command("main", "post('openDetachedBoard');");
    ASSERT_TRUE(app.waitForReport("loaded", "board"));
    const std::string board = waitForWindow(app, "Échiquier TavoSela");
    ASSERT_FALSE(board.empty());
    app.command("board", "setTimeout(() => { alert('Échec'); report('alerted'); }, 0);");
    dialog = waitForDialogOf(app, main);
    ASSERT_FALSE(dialog.empty()) << app.programOutput();
    EXPECT_EQ(testing::transientParent(dialog), testing::hexWindowId(main));
    ASSERT_TRUE(testing::focusWindow(dialog));
    ASSERT_TRUE(testing::typeKeys({"Return"}));
    ASSERT_TRUE(app.waitForReport("alerted", "board")) << app.programOutput();
    app.command("board", "setTimeout(() => report('confirm', confirm('Abandonner ?')), 0);");
    dialog = waitForDialogOf(app, board);
    ASSERT_FALSE(dialog.empty()) << app.programOutput();
    ASSERT_TRUE(testing::focusWindow(dialog));
    ASSERT_TRUE(testing::typeKeys({"Return"}));
    ASSERT_TRUE(app.waitForReport("confirm", "board")) << app.programOutput();
    EXPECT_EQ(app.reported("confirm", "board").front(), true);
}

TEST(ManagedTavoMac, PgnFilesFromTheCommandLineASecondLaunchAndTheOpenToolReachThePage) {
    InstalledTavoMac app;
    ASSERT_EQ(app.install(fixturePage()), "");
    // The installed desktop entry is valid, names our identifier and takes files.
    const fs::path entry = app.prefix / "share" / "applications" / "local.lumen.tavosela.desktop";
    ASSERT_TRUE(fs::exists(entry));
    auto validation = testing::runProgram("/usr/bin/desktop-file-validate", {entry.string()});
    EXPECT_EQ(validation.status, 0) << validation.out << validation.err;
    const std::string text = testing::readText(entry);
    EXPECT_NE(text.find("MimeType=application/x-chess-pgn;"), std::string::npos);
    EXPECT_NE(text.find("Exec=\"" + app.binary().string() + "\" %F"), std::string::npos) << text;

    const fs::path games = app.folder / "parties";
    testing::writeText(games / "a.PGN", "[Event \"A\"]\n\n1. e4 *\n");
    testing::writeText(games / "notes.txt", "pas une partie");
    testing::writeText(games / "b.pgn", "[Event \"B\"]\n\n1. d4 *\n");
    testing::writeText(games / "c.pgn", "[Event \"C\"]\n\n1. c4 *\n");

    // The first launch: only the PGN file of its arguments, once the page is ready.
    ASSERT_TRUE(app.launch({(games / "a.PGN").string(), (games / "notes.txt").string()}));
    ASSERT_TRUE(app.waitForReport("receiveNativeFinderPgnOpen")) << app.programOutput();
    auto received = app.reported("receiveNativeFinderPgnOpen");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["path"], (games / "a.PGN").string());
    EXPECT_EQ(received[0]["text"], "[Event \"A\"]\n\n1. e4 *\n");
    EXPECT_EQ(received[0]["ok"], true);

    // A second launch with a relative path hands its file over and ends at once.
    auto second = app.start({"b.pgn"}, games.string());
    ASSERT_TRUE(second);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (second->isRunning() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    ASSERT_FALSE(second->isRunning());
    second->waitUntilExit();
    EXPECT_EQ(second->terminationStatus(), 0) << app.programOutput();
    ASSERT_TRUE(app.waitForReport("receiveNativeFinderPgnOpen", "main", 2)) << app.programOutput();
    EXPECT_EQ(app.reported("receiveNativeFinderPgnOpen")[1]["path"], (games / "b.pgn").string());

    // The desktop's open tool, with TavoSela as the default for PGN files.
    testing::writeText(app.home / "config" / "mimeapps.list",
                       "[Default Applications]\napplication/x-chess-pgn=local.lumen.tavosela.desktop\n");
    auto environment = app.environment;
    environment["XDG_DATA_DIRS"] = (app.prefix / "share").string() + ":/usr/local/share:/usr/share";
    platform::ProcessSpec spec;
    spec.executable = "/usr/bin/gio";
    spec.arguments = {"open", (games / "c.pgn").string()};
    spec.environment = environment;
    spec.standardInput = platform::StreamMode::Null;
    platform::PosixProcessLauncher launcher;
    std::string error;
    auto gio = launcher.launch(spec, {}, &error);
    ASSERT_TRUE(gio) << error;
    gio->waitUntilExit();
    EXPECT_EQ(gio->terminationStatus(), 0);
    ASSERT_TRUE(app.waitForReport("receiveNativeFinderPgnOpen", "main", 3)) << app.programOutput();
    EXPECT_EQ(app.reported("receiveNativeFinderPgnOpen")[2]["path"], (games / "c.pgn").string());
    EXPECT_EQ(app.stop(), 0) << app.programOutput();
}

} // namespace
} // namespace tavomac::platform
