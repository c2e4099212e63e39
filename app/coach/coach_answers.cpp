/*
 * Turns one askAICoach message into one POST to the AI service's responses path, and its reply
 * into one page reply. The handler reads the mode from the body and waits for the key. It then
 * checks and cuts the prompt, and builds the JSON body from the mode, the allowed model and the
 * chosen instructions. The HTTP completion hops back to the main queue, where the reply is read
 * only while the bridge host still exists. The page gets either the text found by a bounded
 * depth-first walk, or a French error scrubbed of the key.
 */
#include "app/coach/coach_answers.h"

#include "app/coach/ai_service.h"
#include "app/coach/coach.h"
#include "app/coach/coach_instructions.h"
#include "app/coach/openai_key.h"
#include "app/bridge/request_fields.h"
#include "app/coach/coach_context.h"
#include "app/base/text.h"

#include <array>

namespace tavomac {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Allowed models, the default first.
constexpr std::array<const char*, 2> CoachModels = {"gpt-5-mini", "gpt-5.1-mini"};

// How deep the answer walk goes: far beyond any real reply, and short of
// what a hostile reply would need to exhaust the stack.
constexpr int MaximumAnswerDepth = 256;

// The strict schema of a structured answer: {"blocks": [{"id", "text"}]}.
OrderedJson blocksSchema() {
    // Both the item and the outer object require all their properties and forbid any others, so a
    // strict answer can only be a blocks array of id and text strings; ordered_json keeps the keys
    // in the order they are set here.
    OrderedJson stringType = {{"type", "string"}};
    OrderedJson item;
    item["type"] = "object";
    item["properties"] = {{"id", stringType}, {"text", stringType}};
    item["required"] = OrderedJson::array({"id", "text"});
    item["additionalProperties"] = false;
    OrderedJson blocks;
    blocks["type"] = "array";
    blocks["items"] = item;
    OrderedJson schema;
    schema["type"] = "object";
    schema["properties"] = {{"blocks", blocks}};
    schema["required"] = OrderedJson::array({"blocks"});
    schema["additionalProperties"] = false;
    return schema;
}

OrderedJson inputMessage(const char* role, const std::string& text) {
    OrderedJson part;
    part["type"] = "input_text";
    part["text"] = text;
    OrderedJson message;
    message["role"] = role;
    message["content"] = OrderedJson::array({part});
    return message;
}

// Each object is tried under text, then output_text, then recursed into output and then content,
// by name whatever the reply's key order. Arrays are tried element by element, any other value
// gives nothing, and the first non-blank string found ends the walk.
std::optional<std::string> collectAtDepth(const Json& value, int depth) {
    // The top value is depth 0, so a reply nested 10000 arrays deep stops after 256 levels with
    // nothing instead of recursing 10000 times.
    if (depth > MaximumAnswerDepth) return std::nullopt;
    if (value.is_object()) {
        for (const char* name : {"text", "output_text"}) {
            auto it = value.find(name);
            if (it == value.end() || !it->is_string()) continue;
            std::string text = trimWhitespaceAndNewlines(it->get_ref<const std::string&>());
            if (!text.empty()) return text;
        }
        for (const char* name : {"output", "content"}) {
            auto it = value.find(name);
            if (it == value.end()) continue;
            if (auto found = collectAtDepth(*it, depth + 1)) return found;
        }
        return std::nullopt;
    }
    if (value.is_array()) {
        for (const auto& element : value)
            if (auto found = collectAtDepth(element, depth + 1)) return found;
    }
    return std::nullopt;
}

void replyError(CoachContext self, const std::string& requestId, const std::string& error) {
    self.app.sendNativeReply(OpenAIResultFunction, {{"requestId", requestId}, {"ok", false}, {"error", error}});
}

// The outcome of the request, on the main queue.
void replyAICoachAnswer(CoachContext self, const std::string& requestId, const std::string& key,
                        const platform::HttpResponse& response) {
    // Status 0 means no HTTP reply came: the transport error, or the refused-address text that the
    // send reports without sending, gets the unavailable prefix and is scrubbed.
    if (response.status == 0) {
        replyError(self, requestId, "Coach IA indisponible: " + scrubbedServiceMessage(response.error, key));
        return;
    }
    // Without exceptions, a bad or empty body parses to a discarded value, which is not an object,
    // so HTML, an empty body and a JSON array all give the unreadable-reply error.
    const Json reply = Json::parse(response.body, nullptr, /*allow_exceptions=*/false);
    if (!reply.is_object()) {
        replyError(self, requestId, "Réponse illisible du Coach IA.");
        return;
    }
    // Text is taken only from a 2xx reply, even one marked incomplete, where a partial text still
    // counts as the answer.
    if (response.status >= 200 && response.status <= 299) {
        if (auto text = collectResponseText(reply)) {
            self.app.sendNativeReply(OpenAIResultFunction, {{"requestId", requestId}, {"ok", true}, {"text", *text}});
            return;
        }
    }
    // Non-2xx replies and 2xx replies without text end here; the service's message can quote parts
    // of the key, hence the scrub.
    replyError(self, requestId, scrubbedServiceMessage(parseResponsesReply(reply, response.status), key));
}

} // namespace

CoachMode coachModeOf(const Json& body) {
    CoachMode mode;
    const auto purpose = stringMember(body, "purpose");
    mode.isTranslation = purpose == "tavolivre-translation";
    mode.isNotation = purpose == "tavolivre-notation";
    if (mode.isTranslation || mode.isNotation) {
        auto it = body.find("structured");
        // Only a JSON true counts, so the text yes leaves it off; coaching never reads the flag
        // and always gets 500 tokens and no format.
        mode.structured = it != body.end() && it->is_boolean() && it->get<bool>();
    }
    return mode;
}

// An exact, case-sensitive match against the list; a non-string, or an unknown name such as
// gpt-4o, gives the first entry.
std::string coachModel(const Json& requested) {
    if (requested.is_string())
        for (const char* model : CoachModels)
            if (requested.get_ref<const std::string&>() == model) return model;
    return CoachModels[0];
}

OrderedJson coachRequestBody(const CoachMode& mode, const std::string& model, const std::string& instructions,
                             const std::string& prompt) {
    OrderedJson text;
    text["verbosity"] = "low";
    if (mode.structured) {
        OrderedJson format;
        format["type"] = "json_schema";
        format["name"] = "tavolivre_blocks";
        format["strict"] = true;
        format["schema"] = blocksSchema();
        text["format"] = format;
    }
    OrderedJson body;
    body["model"] = model;
    body["max_output_tokens"] = mode.maxOutputTokens();
    body["reasoning"] = {{"effort", mode.reasoningEffort()}};
    body["text"] = text;
    body["input"] = OrderedJson::array({inputMessage("system", instructions), inputMessage("user", prompt)});
    return body;
}

std::optional<std::string> collectResponseText(const Json& value) { return collectAtDepth(value, 0); }

// The checks run in this order: the service's own message, an incomplete status, a 2xx without
// text, then the bare HTTP status.
std::string parseResponsesReply(const Json& object, int status) {
    // The service's own message comes first: it says best what went wrong.
    if (auto error = object.find("error"); error != object.end() && error->is_object()) {
        // The message is tested trimmed but returned as sent; a blank one falls through, so a 401
        // with a blank message ends as the HTTP 401 text.
        auto message = error->find("message");
        if (message != error->end() && message->is_string() &&
            !trimWhitespaceAndNewlines(message->get_ref<const std::string&>()).empty())
            return message->get<std::string>();
    }
    // An answer cut short, whatever its status.
    if (stringMember(object, "status") == "incomplete") {
        std::string reason = "budget de réponse atteint";
        if (auto details = object.find("incomplete_details"); details != object.end())
            if (auto why = stringMember(*details, "reason")) reason = *why;
        return "La réponse du Coach IA a été interrompue avant le texte final (" + reason + "). Réessaie une fois.";
    }
    // A success status without a final text.
    if (status >= 200 && status <= 299)
        return "OpenAI a répondu correctement, mais sans texte final exploitable. Réessaie une fois.";
    // Any other status is named by its number.
    return "Erreur OpenAI (HTTP " + std::to_string(status) + ").";
}

void handleAskAICoach(CoachContext self, const Json& body) {
    const std::string requestId = stringMember(body, "requestId").value_or("");
    const CoachMode mode = coachModeOf(body);
    // The key is tested before the prompt.
    withOpenAIKey(self, [requestId, body, mode](CoachContext later, const OpenAIKeyResult& access) {
        // Without a key nothing else is checked, so a blank prompt with no key still gets the key
        // message.
        if (!access.key) {
            replyError(later, requestId, openAIKeyAccessMessage(access.status, "le Coach IA"));
            return;
        }
        // promptLimit counts characters, not bytes: 20000 two-byte characters become 16000 in
        // coaching and stay whole in notation, whose limit is 30000.
        const std::string prompt = stringPrefix(stringMember(body, "prompt").value_or(""), mode.promptLimit());
        // Only the blank test trims; the prompt is sent with its own leading and trailing blanks.
        if (trimWhitespaceAndNewlines(prompt).empty()) {
            replyError(later, requestId, mode.emptyPromptText());
            return;
        }
        CoachInstructionChoice choice;
        choice.isTranslation = mode.isTranslation;
        choice.isNotation = mode.isNotation;
        choice.structured = mode.structured;
        choice.interfaceLanguage = stringMember(body, "interfaceLanguage").value_or("fr");
        choice.pieceNotationLanguage = stringMember(body, "pieceNotationLanguage").value_or(choice.interfaceLanguage);
        choice.figurine = stringMember(body, "notationStyle") == "figurine";
        choice.targetLanguageName = stringMember(body, "targetLanguageName").value_or("");
        const auto model = coachModel(body.is_object() && body.contains("model") ? body["model"] : Json());
        const auto request = coachRequestBody(mode, model, coachInstructions(choice), prompt);

        AIServiceRequest outgoing;
        outgoing.path = AIResponsesPath;
        outgoing.contentType = "application/json";
        outgoing.timeout = mode.timeout();
        // dump throws when a string holds invalid UTF-8, which the page's fields can carry.
        try {
            outgoing.body = request.dump();
        } catch (const Json::exception&) {
            later.app.forgetRequestTarget(requestId); // no body, no request and no reply
            return;
        }
        // The weak pointer does not keep the bridge host alive; a reply arriving after the host is
        // gone is dropped.
        std::weak_ptr<BridgeHost> weak = later.app.sharedHost();
        platform::MainQueue& mainQueue = later.app.services.mainQueue;
        const std::string key = *access.key;
        sendAIServiceRequest(later.app.services.http, later.app.services.bundle, key, outgoing,
                             [weak, later, &mainQueue, requestId, key](const platform::HttpResponse& response) {
                                 // The completion may run on the HTTP client's thread, and a
                                 // refused address completes at once inside the send; both paths
                                 // hop to the main queue, so the reply is always read there.
                                 mainQueue.async([weak, later, requestId, key, response] {
                                     if (auto host = weak.lock()) replyAICoachAnswer(later, requestId, key, response);
                                 });
                             });
    });
}

} // namespace tavomac
