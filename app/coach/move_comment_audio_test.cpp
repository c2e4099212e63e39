/*
 * Tests of the spoken move comments, driven through `DictationApp`: each test posts start and stop
 * messages as the page would, then reads the answers back from the page's calls to the move audio
 * result function. They cover the order of phases, a second start while busy, stops matched by
 * identifier or by none, cancelling, clamped short durations, empty recordings, a recorder that
 * fails to start, and quitting. Two tests check where the temporary recording may live for each
 * state of the runtime folder, and one records a real GStreamer tone and probes the decoded file.
 * The fake recorders write their `contents` only on stop, so the Base64 expected in the answers is
 * that text.
 */
#include "app/coach/move_comment_audio.h"

#include "app/coach/dictation_test_support.h"
#include "app/platform/base64.h"
#include "app/platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace tavomac {
namespace {

using nlohmann::json;
using testing::DictationApp;
using namespace std::chrono_literals;

// The start message the page sends; the identifier is always present here.
json start(const std::string& id) { return {{"action", "startMoveCommentAudioRecording"}, {"requestId", id}}; }
// `cancelled` is always sent, but `requestId` only when given, so `stop(std::nullopt)` stops
// whatever comment is running.
json stop(std::optional<std::string> id, bool cancelled = false) {
    json body = {{"action", "stopMoveCommentAudioRecording"}, {"cancelled", cancelled}};
    if (id) body["requestId"] = *id;
    return body;
}

TEST(MoveCommentAudio, PhasesOfARecording) {
    DictationApp app;
    app.post(start("m1"));
    EXPECT_EQ(app.moveAudio(), (std::vector<json>{{{"requestId", "m1"}, {"phase", "started"}, {"ok", true}}}));
    // Exactly one recorder was made, and its path is the temporary file under test.
    ASSERT_EQ(app.recorders.paths.size(), 1u);
    const std::filesystem::path file = app.recorders.paths[0];
    // `rfind` from position 0 returns 0 only when the file name begins with the prefix.
    EXPECT_EQ(file.filename().string().rfind("tavomac-comment-", 0), 0u);
    EXPECT_EQ(file.extension(), ".m4a");
    // Busy while it records.
    app.post(start("m2"));
    EXPECT_EQ(app.moveAudio().back(), (json{{"requestId", "m2"}, {"phase", "error"}, {"ok", false},
                                            {"error", "Un autre commentaire audio est déjà en cours d'enregistrement."}}));
    // The handler measures the duration with the services' wall clock, and the expected 2.5 relies
    // on that clock moving with this queue advance.
    app.mainQueue.advance(2500ms);
    app.post(stop("m1"));
    const json done = app.moveAudio().back();
    EXPECT_EQ(done["requestId"], "m1");
    EXPECT_EQ(done["phase"], "completed");
    EXPECT_EQ(done["ok"], true);
    EXPECT_EQ(done["mime"], "audio/mp4");
    EXPECT_DOUBLE_EQ(done["duration"].get<double>(), 2.5);
    EXPECT_EQ(done["base64"], platform::base64Encode(std::string("fake m4a")));
    // The file is deleted once its bytes have been handed over.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(app.delegate->coach.moveCommentAudioRecorder);
    EXPECT_TRUE(app.delegate->coach.moveCommentAudioRequestId.empty());
}

TEST(MoveCommentAudio, StopsByIdentifierShortRecordingsAndCancels) {
    {
        SCOPED_TRACE("another identifier is ignored; none stops the running one");
        DictationApp app;
        app.post(start("a"));
        // A stop naming another identifier gets no answer at all, so only the "started" answer is
        // there and the comment keeps running.
        app.post(stop("b"));
        EXPECT_EQ(app.moveAudio().size(), 1u);
        EXPECT_EQ(app.delegate->coach.moveCommentAudioRequestId, "a");
        // With no time passing between start and stop, the measured duration is 0, which the next
        // check expects clamped.
        app.post(stop(std::nullopt));
        EXPECT_EQ(app.moveAudio().back()["requestId"], "a");
        EXPECT_EQ(app.moveAudio().back()["phase"], "completed");
        // A duration under a tenth of a second is reported as 0.1.
        EXPECT_DOUBLE_EQ(app.moveAudio().back()["duration"].get<double>(), 0.1);
    }
    {
        SCOPED_TRACE("cancelled: no file left");
        DictationApp app;
        app.post(start("c"));
        // A cancel answers without any sound payload, yet the file is still removed.
        app.post(stop("c", true));
        EXPECT_EQ(app.moveAudio().back(), (json{{"requestId", "c"}, {"phase", "cancelled"}, {"ok", true}}));
        EXPECT_FALSE(std::filesystem::exists(app.recorders.paths.at(0)));
    }
    {
        SCOPED_TRACE("a stop before the recorder started; the start then does nothing");
        DictationApp app;
        // Both messages are handled before the queue drains: the start only marks the comment
        // pending and defers the recorder to the main queue, so the stop finds no recorder and
        // clears the identifier; the deferred start then returns without making a recorder.
        app.main->postMessage("nativeWindow", start("p"));
        app.main->postMessage("nativeWindow", stop("p"));
        app.mainQueue.runUntilIdle();
        EXPECT_EQ(app.moveAudio(), (std::vector<json>{{{"requestId", "p"}, {"phase", "error"}, {"ok", false},
                                                        {"error", "Le microphone n'avait pas encore démarré."}}}));
        EXPECT_TRUE(app.recorders.paths.empty());
        // Nothing is pending, so a stop with no identifier is not answered.
        app.post(stop(std::nullopt)); // idle: nothing
        EXPECT_EQ(app.moveAudio().size(), 1u);
    }
    {
        SCOPED_TRACE("an empty recording");
        DictationApp app;
        // The recorder writes an empty file on stop, which counts as no sound.
        app.recorders.contents = "";
        app.post(start("e"));
        app.post(stop("e"));
        EXPECT_EQ(app.moveAudio().back()["error"], "Aucun son n'a été enregistré.");
    }
    {
        SCOPED_TRACE("a microphone that does not start");
        DictationApp app;
        // A recorder is still made (its path is recorded), but `record` fails; the handler deletes
        // the file and clears the pending identifier, so "g" can start right after.
        app.recorders.failToStart = true;
        app.post(start("f"));
        EXPECT_EQ(app.moveAudio(), (std::vector<json>{{{"requestId", "f"}, {"phase", "error"}, {"ok", false},
                                                        {"error", "Le microphone n'a pas démarré."}}}));
        EXPECT_FALSE(std::filesystem::exists(app.recorders.paths.at(0)));
        app.post(start("g")); // idle again
        EXPECT_EQ(app.moveAudio().back()["requestId"], "g");
    }
    {
        SCOPED_TRACE("no identifier: nothing at all");
        DictationApp app;
        // Without `requestId` the start is dropped silently: no answer and no recorder.
        app.post({{"action", "startMoveCommentAudioRecording"}});
        EXPECT_TRUE(app.moveAudio().empty());
        EXPECT_TRUE(app.recorders.paths.empty());
    }
}

TEST(MoveCommentAudio, QuitStopsTheRecordingAndRemovesItsFile) {
    DictationApp app;
    app.post(start("q"));
    const std::filesystem::path file = app.recorders.paths.at(0);
    // A copy of the recorder is kept so its state can be checked after the coach has dropped its
    // own pointer.
    auto recorder = app.delegate->coach.moveCommentAudioRecorder;
    ASSERT_TRUE(recorder);
    app.delegate->shutdownOnTerminate();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(app.delegate->coach.moveCommentAudioRecorder);
}

// The runtime folder as others may have left it: a comment and a dictation
// are recorded in a private folder, and never in the shared temporary folder.
TEST(MoveCommentAudio, RecordingsStayInAPrivateFolderWhateverTheRuntimeFolderIs) {
    namespace fs = std::filesystem;
    // `make` shapes the runtime folder before the start; `runtimeUsed` says whether the recordings
    // should land in that very folder or in another private one.
    struct Case {
        const char* what;
        std::function<void(const fs::path& runtime, const fs::path& elsewhere)> make;
        bool runtimeUsed;
    };
    const Case cases[] = {
        {"ours, open to others: made private again",
         [](const fs::path& runtime, const fs::path&) {
             fs::create_directories(runtime);
             // Ours but readable by others: the expectation is that it becomes 0700 again and is
             // used.
             ASSERT_EQ(::chmod(runtime.c_str(), 0755), 0);
         },
         true},
        {"another user's",
         [](const fs::path& runtime, const fs::path&) {
             fs::create_directories(runtime);
             ASSERT_EQ(::chmod(runtime.c_str(), 0777), 0);
             // Owned by uid and gid 65534, so not ours; `chown` needs root, which is why this case
             // is skipped otherwise.
             ASSERT_EQ(::chown(runtime.c_str(), 65534, 65534), 0);
         },
         false},
        {"a file", [](const fs::path& runtime, const fs::path&) { testing::writeText(runtime, ""); }, false},
        {"a link to a private folder",
         [](const fs::path& runtime, const fs::path& elsewhere) {
             fs::create_directories(elsewhere);
             ASSERT_EQ(::chmod(elsewhere.c_str(), 0700), 0);
             // A link, even to a folder with mode 0700, must not be used: `lstat` on the runtime
             // path sees a link, not a folder.
             fs::create_directory_symlink(elsewhere, runtime);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without root the `chown` above would fail, so that case is skipped.
        if (std::string(c.what) == "another user's" && ::geteuid() != 0) continue; // needs chown
        DictationApp app;
        const fs::path runtime = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "TavoMac";
        const fs::path elsewhere = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "elsewhere";
        // Each case starts from no runtime folder, so what one case leaves behind does not shape
        // the next.
        fs::remove_all(runtime);
        c.make(runtime, elsewhere);
        app.post(start("m"));
        ASSERT_EQ(app.moveAudio().back()["phase"], "started") << app.moveAudio().back().dump();
        const fs::path comment = app.recorders.paths.at(0);
        // A dictation path from the same helper, checked by the same rules; the helper leaves a
        // file there, which the test removes at the end of the case.
        const fs::path dictation = temporaryRecordingPath(app.delegate->services.secureRandom, "tavomac-dictation-");
        for (const auto& file : {comment, dictation}) {
            SCOPED_TRACE(file.string());
            const fs::path folder = file.parent_path();
            // The runtime folder is used exactly in the cases marked so.
            EXPECT_EQ(folder == runtime, c.runtimeUsed);
            EXPECT_NE(folder, platform::temporaryFolder());
            EXPECT_NE(folder, fs::path("/tmp"));
            struct stat info {};
            // `lstat` rather than `stat`, so a folder reached through a link is reported as a link
            // and fails `S_ISDIR`.
            ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_uid, ::geteuid());
            // Masking with 07777 keeps the permission and special bits, so an exact 0700 also
            // rules out sticky, setuid and setgid bits.
            EXPECT_EQ(info.st_mode & 07777, 0700u);
            ASSERT_EQ(::lstat(file.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0600u);
        }
        EXPECT_EQ(comment.filename().string().rfind("tavomac-comment-", 0), 0u);
        app.post(stop("m", true));
        fs::remove(dictation);
        EXPECT_FALSE(fs::exists(comment));
        // Nothing was left for others to see in the temporary folder itself.
        EXPECT_FALSE(fs::exists(platform::temporaryFolder() / comment.filename()));
    }
}

// Under a temporary folder that others may change (writable by all, no
// sticky bit) and without a runtime folder of ours, nothing is recorded.
TEST(MoveCommentAudio, NoPrivateFolderMeansNoRecording) {
    namespace fs = std::filesystem;
    // The runtime folder is made a file and `TMPDIR` points at a folder writable by all without
    // the sticky bit, so no private folder is left.
    DictationApp app;
    const fs::path runtime = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "TavoMac";
    fs::remove_all(runtime);
    testing::writeText(runtime, "");
    const fs::path shared = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    // The previous `TMPDIR` is saved so it can be restored, or unset if there was none.
    const char* before = std::getenv("TMPDIR");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("TMPDIR", shared.c_str(), 1);
    app.post(start("n"));
    const json answer = app.moveAudio().back();
    // The helper gives an empty path here, checked while `TMPDIR` still points at the shared
    // folder.
    EXPECT_EQ(temporaryRecordingPath(app.delegate->services.secureRandom, "tavomac-dictation-"), fs::path());
    if (saved)
        ::setenv("TMPDIR", saved->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(answer, (json{{"requestId", "n"}, {"phase", "error"}, {"ok", false},
                            {"error", "Le microphone n'a pas démarré."}}));
    // With an empty path the handler never asks for a recorder, so no path is recorded.
    EXPECT_TRUE(app.recorders.paths.empty());
    EXPECT_TRUE(fs::is_empty(shared));
}

// A real recording of a GStreamer test tone: AAC in MPEG-4, 44.1 kHz, mono.
TEST(MoveCommentAudio, RecordsAacFromAudioTestSource) {
    // Real recorders whose source is a live 330 Hz sine at volume 0.3, in place of a microphone.
    platform::GStreamerAudioRecorders recorders("audiotestsrc is-live=true wave=sine freq=330 volume=0.3");
    DictationApp app(nullptr, &recorders);
    app.post(start("real"));
    ASSERT_EQ(app.moveAudio().size(), 1u);
    ASSERT_EQ(app.moveAudio()[0]["phase"], "started") << app.moveAudio()[0].dump();
    const std::string path = *app.delegate->coach.moveCommentAudioURL;
    // Half a second of sound reaches the file.
    ASSERT_TRUE(app.mainQueue.runUntil(
        [&] {
            std::error_code ec;
            return std::filesystem::file_size(path, ec) > 2000 && !ec;
        },
        15s));
    app.post(stop("real"));
    const json done = app.moveAudio().back();
    ASSERT_EQ(done["phase"], "completed") << done.dump();
    EXPECT_FALSE(std::filesystem::exists(path));
    const auto bytes = platform::base64Decode(done["base64"].get<std::string>());
    ASSERT_TRUE(bytes);
    testing::TempFolder folder;
    const auto copy = folder / "comment.m4a";
    // The original file is gone after the stop, so the decoded bytes are written to a copy that
    // can be probed.
    testing::writeText(copy, std::string(bytes->begin(), bytes->end()));
    std::string error;
    const auto description = platform::describeAudioFile(copy.string(), error);
    ASSERT_TRUE(description) << error;
    // AAC is reported as MPEG audio with version 4, in a QuickTime-family container.
    EXPECT_EQ(description->codec, "audio/mpeg");
    EXPECT_EQ(description->mpegVersion, 4);
    EXPECT_EQ(description->sampleRate, 44100);
    EXPECT_EQ(description->channels, 1);
    EXPECT_NE(description->container.find("quicktime"), std::string::npos);
    EXPECT_GT(description->seconds, 0.2);
}

} // namespace
} // namespace tavomac
