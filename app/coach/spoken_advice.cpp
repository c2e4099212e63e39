/*
 * Turns the coach's written advice into spoken French and plays it with the AI service's speech
 * synthesis. handleSpeakAICoach reads the page's request, withOpenAIKey fetches the key off the
 * main thread, and a shared SpeechRequest then goes through up to three model and format attempts
 * in sendSpeechAttempt. Each response comes back on the main queue to
 * handleSpeechSynthesisResponse, which either plays the audio in playCoachVoice or moves to the
 * next attempt. The coach holds one current player (aiCoachVoicePlayer), and only that player's
 * end changes the playback state sent to the page. Each stage records a diagnostic in one settings
 * key, and each record replaces the previous one.
 */
#include "app/coach/spoken_advice.h"

#include "app/coach/ai_service.h"
#include "app/coach/coach.h"
#include "app/coach/openai_key.h"
#include "app/platform/audio_player.h"
#include "app/platform/regular_expression.h"
#include "app/coach/coach_context.h"
#include "app/base/dates.h"
#include "app/base/platform_json.h"
#include "app/base/settings_keys.h"
#include "app/base/text.h"

#include <array>
#include <cctype>
#include <ctime>
#include <map>

namespace tavomac {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// ---- The spoken text ------------------------------------------------------

// Castling in its spellings (letter O or digit zero; hyphen, en dash or
// non-breaking hyphen), the long forms first since they hold the short ones.
constexpr std::array<const char*, 6> LongCastling = {"O-O-O", "0-0-0", "O–O–O", "0–0–0", "O‑O‑O", "0‑0‑0"};
// Replaced only after the long forms: "O-O-O" holds "O-O", so replacing short first would turn it
// into "petit roque-O".
constexpr std::array<const char*, 6> ShortCastling = {"O-O", "0-0", "O–O", "0–0", "O‑O", "0‑0"};

// Piece names with their letters (French, then English), in replacement order.
struct SpokenPiece {
    const char* name;
    // Tour has no second letter; R already stands for roi.
    std::array<const char*, 2> letters; // nullptr: no second letter
};
constexpr std::array<SpokenPiece, 5> SpokenPieces = {{
    {"fou", {"F", "B"}},
    {"cavalier", {"C", "N"}},
    {"tour", {"T", nullptr}},
    {"dame", {"D", "Q"}},
    {"roi", {"R", "K"}},
}};

// Names of the pieces of a FEN placement, by upper-case letter.
const std::map<char, const char*> FenPieceNames = {
    {'P', "pion"}, {'N', "cavalier"}, {'B', "fou"}, {'R', "tour"}, {'Q', "dame"}, {'K', "roi"},
};

// A square already named by the word before it.
constexpr std::array<const char*, 14> SquareNamingWords = {
    "pion", "cavalier", "fou", "tour", "dame", "roi", "pawn", "knight", "bishop", "rook", "queen", "king",
    "case", "square",
};
// Words that make a square the idea itself ("contrôle d5": "case d 5").
constexpr std::array<const char*, 13> SquareContextWords = {
    "contrôl", "control", "surveill", "watch", "attaqu", "attack", "affaibl", "weaken", "occup", "défend",
    "defend", "case", "square",
};
// How far back the square context is looked for, in characters.
constexpr std::size_t SquareContextReach = 56;

// The size check comes first so the compare offset cannot underflow.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every occurrence of `from`, ASCII letters compared in any case (castling
// forms are ASCII letters and digits with dashes).
std::string replaceIgnoringCase(const std::string& text, const std::string& from, const std::string& to) {
    // Matches are found in the folded copy and their offsets are applied to the original text,
    // which relies on ASCII folding keeping every byte in place.
    const std::string folded = asciiLowercased(text);
    const std::string needle = asciiLowercased(from);
    std::string out;
    std::size_t at = 0;
    // Occurrences do not overlap; the search resumes after each replaced match.
    for (std::size_t found; (found = folded.find(needle, at)) != std::string::npos; at = found + needle.size())
        out.append(text, at, found - at).append(to);
    return out.append(text, at, std::string::npos);
}

// Every match of `pattern` replaced by `replacement`, where "$n" stands for
// capture group n.
std::string replaceMatches(const std::string& text, const std::string& pattern, const std::string& replacement,
                           platform::RegularExpressionOptions options = {}) {
    const auto expression = platform::RegularExpression(pattern, options);
    std::string out;
    std::size_t at = 0;
    for (const auto& match : expression.matches(text)) {
        out.append(text, at, match.begin - at);
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            // Only one digit is read after "$", so "$12" gives group 1 followed by "2"; a group
            // that is absent or did not take part adds nothing, and a "$" without a digit is
            // copied as it is.
            if (replacement[i] == '$' && i + 1 < replacement.size() && replacement[i + 1] >= '0' &&
                replacement[i + 1] <= '9') {
                const std::size_t group = static_cast<std::size_t>(replacement[++i] - '0');
                if (group < match.groups.size() && match.groups[group]) out += *match.groups[group];
            } else {
                out += replacement[i];
            }
        }
        at = match.end;
    }
    return out.append(text, at, std::string::npos);
}

// Square ("e4") to piece name, from the placement of a FEN; empty unless
// the placement has exactly 8 ranks.
std::map<std::string, std::string> boardFromFen(const std::string& fen) {
    // Empty parts are dropped, so doubled separators ("a//b") give two parts, not three.
    auto split = [](const std::string& text, char separator) {
        std::vector<std::string> parts;
        std::size_t at = 0;
        while (at <= text.size()) {
            std::size_t end = text.find(separator, at);
            if (end == std::string::npos) end = text.size();
            if (end > at) parts.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return parts;
    };
    std::map<std::string, std::string> board;
    const auto fields = split(fen, ' ');
    if (fields.empty()) return board;
    const auto ranks = split(fields.front(), '/');
    // A placement that does not have 8 ranks, such as "8/8/8", gives an empty board and no piece
    // names.
    if (ranks.size() != 8) return board;
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        // FEN lists the ranks from 8 down to 1.
        const char rank = static_cast<char>('8' - i);
        int file = 0;
        for (char c : ranks[i]) {
            if (c >= '0' && c <= '9') {
                // A digit skips that many empty files; in "3p4" the pawn stands on d.
                file += c - '0';
                continue;
            }
            // Pieces past the h file are ignored, but still advance the file.
            if (file < 8) {
                auto it = FenPieceNames.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
                // Upper-casing maps black and white pieces to one name, so the colour is not
                // spoken.
                if (it != FenPieceNames.end()) board[std::string{static_cast<char>('a' + file), rank}] = it->second;
            }
            ++file;
        }
    }
    return board;
}

// ---- The speech request -------------------------------------------------------

struct SpeechAttempt {
    const char* model;
    const char* format;
};
// Tried in this order, each only after the previous one failed.
constexpr std::array<SpeechAttempt, 3> SpeechAttempts = {{
    {"gpt-4o-mini-tts", "wav"},
    {"tts-1-hd", "mp3"},
    {"tts-1", "mp3"},
}};
// The only model that receives the voice instructions.
constexpr const char* InstructedModel = "gpt-4o-mini-tts";
constexpr const char* VoiceInstructions =
    "Parle en français naturel, avec une voix chaleureuse de coach d'échecs. Adopte un débit calme et légèrement "
    "lent, avec de petites pauses, sans être théâtral.";
// Sent as the request's speed, slightly below normal pace.
constexpr double SpeechSpeed = 0.88;
constexpr std::chrono::seconds SpeechTimeout{60};
// The advice is cut to this many characters before it is trimmed and spoken.
constexpr std::size_t AdviceLimit = 4000; // characters

// The voices the page may choose; any other value falls back to the default.
constexpr std::array<const char*, 6> CoachVoices = {"alloy", "echo", "fable", "nova", "onyx", "shimmer"};
constexpr const char* DefaultCoachVoice = "nova";

// Matched in any case inside each failure text.
constexpr const char* NoAccessToModel = "does not have access to model";

// One "speakAICoach" request through its attempts.
struct SpeechRequest {
    std::string requestId;
    std::string key;
    std::string voice;
    std::string spoken;
    // Index into SpeechAttempts of the attempt in progress.
    std::size_t attempt = 0;
    // One text per failed attempt, in order, already scrubbed of the key.
    std::vector<std::string> failures;
    // Whether the service's text behind the last failure held the key (it
    // is then scrubbed for the page, and not stored at all).
    bool lastFailureHeldKey = false;
};

void replyError(CoachContext self, const std::string& requestId, const std::string& error) {
    self.app.sendNativeReply(OpenAIResultFunction, {{"requestId", requestId}, {"ok", false}, {"error", error}});
}

void pushPlaybackState(CoachContext self, bool speaking) {
    self.app.sendNativeReply(PlaybackStateFunction, {{"speaking", speaking}});
}

// Whether `text` contains `part`, ASCII letters in any case.
bool containsIgnoringCase(const std::string& text, const std::string& part) {
    return asciiLowercased(text).find(asciiLowercased(part)) != std::string::npos;
}

void sendSpeechAttempt(CoachContext self, std::shared_ptr<SpeechRequest> request);

// The player that ended or failed to decode: only the current one changes
// the state.
void sendCoachPlaybackState(CoachContext self, const std::shared_ptr<platform::AudioPlayer>& player) {
    // A player that was replaced or released, or whose weak pointer has expired, leaves the
    // current state alone.
    if (!player || self.coach.aiCoachVoicePlayer != player) return;
    self.coach.aiCoachVoicePlayer.reset();
    pushPlaybackState(self, false);
}

// Main queue: plays the audio of the successful attempt.
void playCoachVoice(CoachContext self, const std::string& audio, const SpeechRequest& request,
                    const SpeechAttempt& attempt, int status, const std::string& contentType) {
    // A voice that is already playing is stopped first, so only one plays at a time.
    if (self.coach.aiCoachVoicePlayer) {
        self.coach.aiCoachVoicePlayer->stop();
        self.coach.aiCoachVoicePlayer.reset();
    }
    std::string error;
    std::shared_ptr<platform::AudioPlayer> player;
    if (self.app.services.audio != nullptr)
        player = self.app.services.audio->makeAudioPlayer(audio, error);
    else
        error = "no audio output";
    bool started = false;
    if (player) {
        self.coach.aiCoachVoicePlayer = player;
        // The handlers hold weak pointers: the player keeps its handlers, and a strong pointer
        // back to itself or to the host would keep both alive after they end.
        std::weak_ptr<BridgeHost> weakSelf = self.app.sharedHost();
        std::weak_ptr<platform::AudioPlayer> weakPlayer = player;
        auto ended = [weakSelf, self, weakPlayer] {
            auto host = weakSelf.lock();
            if (host) sendCoachPlaybackState(self, weakPlayer.lock());
        };
        player->setHandlers([ended](bool) { ended(); }, [ended](const std::string&) { ended(); });
        started = player->play();
        // A player that will not start is stopped and reported as refused playback.
        if (!started) {
            player->stop();
            error = "Lecture audio refusée par macOS.";
        }
    }
    // Fields shared by the success record and the failure record.
    const Json common = {{"model", attempt.model}, {"format", attempt.format},  {"status", status},
                         {"content_type", contentType}, {"bytes", audio.size()}};
    if (started) {
        Json record = common;
        record["stage"] = "playing";
        record["voice"] = request.voice;
        recordVoiceDiagnostic(self, record);
        pushPlaybackState(self, true);
        self.app.sendNativeReply(OpenAIResultFunction, {{"requestId", request.requestId},
                                                        {"ok", true},
                                                        {"model", attempt.model},
                                                        {"format", attempt.format}});
        return;
    }
    // A failure leaves no current player and tells the page nothing is playing.
    self.coach.aiCoachVoicePlayer.reset();
    pushPlaybackState(self, false);
    const std::string text = "Lecture de la voix OpenAI impossible: " + error;
    Json record = common;
    record["stage"] = "playback_error";
    record["error"] = text;
    recordVoiceDiagnostic(self, record);
    replyError(self, request.requestId, text);
}

// Main queue: the outcome of one attempt.
void handleSpeechSynthesisResponse(CoachContext self, std::shared_ptr<SpeechRequest> request,
                                   const platform::HttpResponse& response) {
    const SpeechAttempt& attempt = SpeechAttempts[request->attempt];
    const std::string contentType = response.header("Content-Type");
    // Status 0 stands for a transport failure. A success needs a 2xx status and a body, so a 200
    // with an empty body counts as a failure.
    const bool transportError = response.status == 0;
    if (!transportError && response.status >= 200 && response.status <= 299 && !response.body.empty()) {
        playCoachVoice(self, response.body, *request, attempt, response.status, contentType);
        return;
    }
    std::string failure;
    std::string neutral;
    bool heldKey = false;
    // Scrubs the key out of a service text and notes whether anything was removed.
    auto scrubbed = [&](const std::string& text) {
        std::string clean = scrubbedServiceMessage(text, request->key);
        heldKey = clean != text;
        return clean;
    };
    if (transportError) {
        neutral = "Voix OpenAI indisponible.";
        failure = "Voix OpenAI indisponible: " + scrubbed(response.error);
    } else {
        neutral = "Erreur de la voix OpenAI (HTTP " + std::to_string(response.status) + ").";
        failure = neutral;
        // Parsed without exceptions; a body that is not JSON, or has no error message, keeps the
        // "HTTP n" text.
        const Json reply = Json::parse(response.body, nullptr, /*allow_exceptions=*/false);
        if (reply.is_object()) {
            auto error = reply.find("error");
            if (error != reply.end() && error->is_object()) {
                auto message = error->find("message");
                if (message != error->end() && message->is_string()) failure = scrubbed(message->get<std::string>());
            }
        }
    }
    request->failures.push_back(failure);
    // Only the last failure's flag counts, since it is the only failure text that can reach the
    // final message.
    request->lastFailureHeldKey = heldKey;
    // Moves to the next attempt; for example, a failed first attempt with wav is followed by the
    // second model with mp3.
    if (request->attempt + 1 < SpeechAttempts.size()) {
        ++request->attempt;
        sendSpeechAttempt(self, std::move(request));
        return;
    }
    const std::string text = openAIVoiceErrorMessage(request->failures);
    // A service text that held the key is not kept on disk, even scrubbed.
    const bool storable = !(request->lastFailureHeldKey && text == request->failures.back());
    // The record describes the last attempt only.
    Json record = {{"model", attempt.model},
                   {"format", attempt.format},
                   {"status", response.status},
                   {"error", storable ? text : neutral}};
    if (transportError) {
        record["stage"] = "network_error";
    } else {
        record["stage"] = "api_error";
        record["content_type"] = contentType;
        record["bytes"] = response.body.size();
    }
    recordVoiceDiagnostic(self, record);
    replyError(self, request->requestId, text);
}

void sendSpeechAttempt(CoachContext self, std::shared_ptr<SpeechRequest> request) {
    const SpeechAttempt& attempt = SpeechAttempts[request->attempt];
    OrderedJson body;
    body["model"] = attempt.model;
    body["voice"] = request->voice;
    body["input"] = request->spoken;
    body["response_format"] = attempt.format;
    body["speed"] = SpeechSpeed;
    // Only the model that accepts instructions receives them; the other two requests leave the
    // field out.
    if (std::string(attempt.model) == InstructedModel) body["instructions"] = VoiceInstructions;
    AIServiceRequest outgoing;
    outgoing.path = AISpeechPath;
    outgoing.contentType = "application/json";
    outgoing.timeout = SpeechTimeout;
    try {
        // dump() throws on text that is not valid UTF-8, which the page's advice may contain.
        outgoing.body = body.dump();
    } catch (const Json::exception&) {
        recordVoiceDiagnostic(self, {{"stage", "request_encoding"},
                                     {"model", attempt.model},
                                     {"format", attempt.format},
                                     {"error", "invalid_json"}});
        replyError(self, request->requestId, "Préparation de la voix OpenAI impossible.");
        return;
    }
    recordVoiceDiagnostic(self, {{"stage", "request"},
                                 {"model", attempt.model},
                                 {"format", attempt.format},
                                 {"voice", request->voice},
                                 {"characters", characterCount(request->spoken)}});
    std::weak_ptr<BridgeHost> weak = self.app.sharedHost();
    platform::MainQueue& mainQueue = self.app.services.mainQueue;
    const std::string key = request->key;
    sendAIServiceRequest(self.app.services.http, self.app.services.bundle, key, outgoing,
                         [weak, self, &mainQueue, request](const platform::HttpResponse& response) {
                             mainQueue.async([weak, self, request, response] {
                                 if (auto host = weak.lock()) handleSpeechSynthesisResponse(self, request, response);
                             });
                         });
}

} // namespace

std::string spokenAdviceText(const std::string& advice, const std::string& fen) {
    // Castling, ignoring letter case; the long form before the short one,
    // which it contains.
    std::string text = advice;
    // "0-0-0" becomes "grand roque" here, before the short forms below can match its first half.
    for (const char* form : LongCastling) text = replaceIgnoringCase(text, form, "grand roque");
    for (const char* form : ShortCastling) text = replaceIgnoringCase(text, form, "petit roque");
    // Pawn captures, with or without the "x".
    text = replaceMatches(text, R"(\b([a-h])x([a-h])([1-8]))", "pion $1 prend $2 $3");
    // Captures written without the "x", such as "ed5", get the same wording.
    text = replaceMatches(text, R"(\b([a-h])([a-h])([1-8]))", "pion $1 prend $2 $3");
    // Piece moves and captures, French and English letters.
    for (const auto& piece : SpokenPieces) {
        for (const char* letter : piece.letters) {
            if (letter == nullptr) continue;
            // "Cxe5" becomes "cavalier prend e 5", and "Nf3" becomes "cavalier f 3" below;
            // captures are replaced first because "x" would otherwise stop the move pattern from
            // matching.
            text = replaceMatches(text, std::string(R"(\b)") + letter + R"([xX]([a-h])([1-8]))",
                                  std::string(piece.name) + " prend $1 $2");
            text = replaceMatches(text, std::string(R"(\b)") + letter + R"(([a-h])([1-8]))",
                                  std::string(piece.name) + " $1 $2");
        }
    }
    // The pieces on the board, which name the bare squares they stand on.
    const auto board = boardFromFen(fen);
    // Bare squares come last, once the moves are spelled out; from the last
    // to the first so that the text before each match is still the original
    // one.
    static const auto squares = platform::RegularExpression(R"(\b([a-h])([1-8])\b)", {.caseInsensitive = true});
    const auto matches = squares.matches(text);
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        // Only the text before the match is lower-cased and trimmed, and the context search sees
        // only its last 56 characters.
        const std::string before = trimWhitespaceAndNewlines(lowercased(text.substr(0, match->begin)));
        const std::string tail = stringSuffix(before, SquareContextReach);
        const std::string file = asciiLowercased(*match->groups[1]);
        const std::string rank = *match->groups[2];
        bool named = false;
        // A square right after a piece name or "case" is spoken bare: "la tour d1" gives "la tour
        // d 1".
        for (const char* word : SquareNamingWords) named = named || endsWith(before, word);
        bool squareContext = false;
        for (const char* word : SquareContextWords) squareContext = squareContext || tail.find(word) != std::string::npos;
        std::string spoken = file + " " + rank;
        if (!named) {
            auto piece = board.find(file + rank);
            // With a knight on f3, "f3 est fort" gives "cavalier f 3", but "contrôle f3" gives
            // "case f 3"; an empty square always gets "case".
            if (squareContext || piece == board.end())
                spoken = "case " + spoken;
            else
                spoken = piece->second + " " + spoken;
        }
        text.replace(match->begin, match->end - match->begin, spoken);
    }
    return text;
}

std::string openAIVoiceErrorMessage(const std::vector<std::string>& failures) {
    // With no failures at all, the generic unavailability text is returned.
    if (failures.empty()) return "Voix OpenAI indisponible.";
    bool allNoAccess = true;
    // All failures must mention the missing model access: if all three attempts were refused that
    // way, the fixed message is given, and if one failed otherwise, the last failure is shown.
    for (const auto& failure : failures) allNoAccess = allNoAccess && containsIgnoringCase(failure, NoAccessToModel);
    if (allNoAccess)
        return "La clé OpenAI fonctionne, mais ce projet n'autorise aucun modèle vocal. Active un modèle Speech dans "
               "les limites du projet OpenAI, puis réessaie. Le conseil écrit reste disponible.";
    return failures.back();
}

// A value that is not a string, or names no known voice, gives the default voice.
std::string coachVoice(const Json& requested) {
    if (requested.is_string())
        for (const char* voice : CoachVoices)
            if (requested.get_ref<const std::string&>() == voice) return voice;
    return DefaultCoachVoice;
}

void recordVoiceDiagnostic(CoachContext self, Json record) {
    // compactJson yielding nothing leaves the previous diagnostic in place.
    record["date"] = internetDateTime(self.app.services.clock.wallNow());
    // nlohmann's objects keep their keys sorted.
    if (auto text = compactJson(record)) self.app.services.settings.setString(SettingsKeys::LastOpenAIVoiceDiagnostic, *text);
}

void handleSpeakAICoach(CoachContext self, const Json& body) {
    auto textOf = [&body](const char* name) {
        // A body that is not an object, or a field that is missing or not a string, reads as the
        // empty string.
        if (!body.is_object()) return std::string();
        auto it = body.find(name);
        return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string requestId = textOf("requestId");
    const std::string advice = textOf("text");
    const std::string fen = textOf("fen");
    // Kept as raw JSON so that coachVoice() decides on the default.
    const Json voice = body.is_object() && body.contains("voice") ? body["voice"] : Json();
    withOpenAIKey(self, [requestId, advice, fen, voice](CoachContext later, const OpenAIKeyResult& access) {
        // The key.
        if (!access.key) {
            recordVoiceDiagnostic(later, {{"stage", "configuration"},
                                          {"error", access.status == platform::KeychainStatus::ItemNotFound
                                                        ? "missing_api_key"
                                                        : "keychain_access_failed"},
                                          {"keychainStatus", access.status}});
            replyError(later, requestId, openAIKeyAccessMessage(access.status, "la voix naturelle"));
            return;
        }
        // The advice, which must not be blank.
        const std::string text = trimWhitespaceAndNewlines(stringPrefix(advice, AdviceLimit));
        if (text.empty()) {
            recordVoiceDiagnostic(later, {{"stage", "configuration"}, {"error", "empty_input"}});
            replyError(later, requestId, "Aucun conseil à lire.");
            return;
        }
        // The spoken text, the voice and the first attempt.
        auto request = std::make_shared<SpeechRequest>();
        request->requestId = requestId;
        request->key = *access.key;
        request->voice = coachVoice(voice);
        request->spoken = spokenAdviceText(text, fen);
        // The request is shared with every later attempt and response callback.
        sendSpeechAttempt(later, std::move(request));
    });
}

void handleStopAICoachSpeech(CoachContext self) {
    // A speech request still on its way is not called off: its audio plays
    // when it arrives.
    if (self.coach.aiCoachVoicePlayer) self.coach.aiCoachVoicePlayer->stop();
    // The page is told that nothing is playing even when no player was there.
    self.coach.aiCoachVoicePlayer.reset();
    pushPlaybackState(self, false);
}

} // namespace tavomac
