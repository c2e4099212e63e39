#include "app/coach/move_comment_audio.h"

#include "app/bridge/request_fields.h"
#include "app/coach/dictation.h"
#include "app/platform/base64.h"
#include "app/coach/coach_context.h"


namespace tavomac {

namespace {

using Json = nlohmann::json;

constexpr const char* RecorderDidNotStart = "Le microphone n'a pas démarré.";

void reply(CoachContext self, const std::string& requestId, const char* phase, bool ok, Json extra = Json::object()) {
    Json payload = {{"requestId", requestId}, {"phase", phase}, {"ok", ok}};
    payload.update(extra);
    self.app.sendNativeReply(MoveAudioResultFunction, payload);
}

void replyError(CoachContext self, const std::string& requestId, const std::string& error) {
    reply(self, requestId, "error", false, {{"error", error}});
}

} // namespace

void handleStartMoveCommentAudioRecording(CoachContext self, const Json& body) {
    // Only with a request identifier.
    const std::string requestId = stringMemberOr(body, "requestId");
    if (requestId.empty()) return;
    // One comment at a time.
    if (self.coach.moveCommentAudioRecorder || !self.coach.moveCommentAudioRequestId.empty()) {
        replyError(self, requestId, "Un autre commentaire audio est déjà en cours d'enregistrement.");
        return;
    }
    // The comment is pending until the recorder starts; the microphone is
    // always allowed here.
    self.coach.moveCommentAudioRequestId = requestId;
    continueMoveCommentRecordingOnMain(self, requestId);
}

void continueMoveCommentRecordingOnMain(CoachContext self, const std::string& requestId) {
    self.app.performOnMain([requestId, self] { startMoveCommentRecorder(self, requestId); });
}

void startMoveCommentRecorder(CoachContext self, const std::string& requestId) {
    // Nothing to start when it was stopped or cancelled meanwhile.
    if (self.coach.moveCommentAudioRequestId != requestId) return;
    // The recorder and its file.
    const std::string path = temporaryRecordingPath(self.app.services.secureRandom, "tavomac-comment-", ".m4a").string();
    std::string error;
    std::shared_ptr<platform::AudioRecorder> recorder;
    // Without a private folder there is no file, and no recording.
    if (self.app.services.recorders != nullptr && !path.empty())
        recorder = self.app.services.recorders->makeRecorder(path, error);
    const bool started = recorder && recorder->record(error);
    // Recording.
    if (started) {
        self.coach.moveCommentAudioRecorder = recorder;
        self.coach.moveCommentAudioURL = path;
        self.coach.moveCommentAudioStartedAt = self.app.services.clock.wallNow();
        reply(self, requestId, "started", true);
        return;
    }
    // It did not start (any cause of the audio source is this one error).
    if (recorder) recorder->stop();
    self.coach.moveCommentAudioRecorder.reset();
    self.coach.moveCommentAudioURL.reset();
    self.coach.moveCommentAudioStartedAt.reset();
    self.coach.moveCommentAudioRequestId.clear();
    removeTemporaryAudioFile(path);
    replyError(self, requestId, RecorderDidNotStart);
}

void handleStopMoveCommentAudioRecording(CoachContext self, const Json& body) {
    // Only the running comment, named or not.
    const std::string requested = stringMemberOr(body, "requestId");
    bool cancelled = false;
    if (body.is_object())
        if (auto it = body.find("cancelled"); it != body.end() && it->is_boolean()) cancelled = it->get<bool>();
    if (self.coach.moveCommentAudioRequestId.empty()) return;
    if (!requested.empty() && requested != self.coach.moveCommentAudioRequestId) return;
    const std::string requestId = self.coach.moveCommentAudioRequestId;
    // Not started yet, taken before the recording case because there is no
    // recorder to stop: the later start finds the identifier gone.
    if (!self.coach.moveCommentAudioRecorder) {
        self.coach.moveCommentAudioRequestId.clear();
        if (cancelled)
            reply(self, requestId, "cancelled", true);
        else
            replyError(self, requestId, "Le microphone n'avait pas encore démarré.");
        return;
    }
    // Recording: stop, measure, hand over.
    self.coach.moveCommentAudioRecorder->stop();
    const std::optional<std::string> path = self.coach.moveCommentAudioURL;
    const auto now = self.app.services.clock.wallNow();
    const auto startedAt = self.coach.moveCommentAudioStartedAt.value_or(now);
    const double duration = std::chrono::duration<double>(now - startedAt).count();
    self.coach.moveCommentAudioRecorder.reset();
    self.coach.moveCommentAudioURL.reset();
    self.coach.moveCommentAudioStartedAt.reset();
    self.coach.moveCommentAudioRequestId.clear();
    if (cancelled) {
        reply(self, requestId, "cancelled", true);
    } else {
        const std::optional<std::string> bytes = readTemporaryRecording(path);
        if (bytes && !bytes->empty())
            reply(self, requestId, "completed", true,
                  {{"mime", "audio/mp4"},
                   {"duration", std::max(duration, MinimumCommentDuration)},
                   {"base64", platform::base64Encode(*bytes)}});
        else
            replyError(self, requestId, "Aucun son n'a été enregistré.");
    }
    removeTemporaryAudioFile(path);
}

} // namespace tavomac
