/*
 * Keeps each action once in a vector, with a name-to-index map that also holds aliases.
 * Registration flags set through insert (onMain, needsSender, payloadOnly, defaultsKey) decide how
 * run calls the operation: at once, with the payload only, only with a sender, or later through
 * the host's main-queue helpers. run picks the branch by std::visit on the operation's shape.
 * Deferred steps capture the host and the entry's index, not the operation, and look the operation
 * up again when they run. So a replace made meanwhile takes effect, and an emptied operation does
 * nothing.
 */
#include "app/bridge/action_registry.h"

#include "app/bridge/request.h"
#include "app/bridge/bridge_host.h"

namespace tavomac {

namespace {

using Json = nlohmann::json;

// Merges the lambdas in run into one visitor whose call operators overload on each shape; the
// deduction guide below lets it be built straight from the lambdas.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The entry's operation when it still has the shape `Shape` and is there.
// A later step reads it when it runs, so an operation emptied meanwhile does
// nothing, exactly as an action without an entry.
template <class Shape>
const Shape* liveOperation(BridgeHost& host, std::size_t index) {
    // Reads the host's registry at the moment the step runs; an index past its end gives nullptr.
    const auto entries = host.actions.entries();
    if (index >= entries.size()) return nullptr;
    const Shape* found = std::get_if<Shape>(&entries[index].operation);
    // An entry that now holds another shape, or an empty function of this shape, also gives
    // nullptr.
    return found != nullptr && *found ? found : nullptr;
}

} // namespace

// True when the function held, whatever its shape, is non-empty; run returns at once otherwise.
bool ActionEntry::isWired() const {
    return std::visit([](const auto& operation) { return static_cast<bool>(operation); }, operation);
}

ActionEntry& ActionRegistry::insert(const char* action, ActionOperation operation, const char* replyFunction) {
    ActionEntry entry;
    entry.action = action;
    entry.operation = std::move(operation);
    entry.replyFunction = replyFunction;
    // The size before the push is the new entry's index. Registering a name twice points the name
    // at the later entry, while the earlier one stays in entries_.
    byName_[entry.action] = entries_.size();
    entries_.push_back(std::move(entry));
    // The flag-setting callers use this reference at once; a later insert may reallocate the
    // vector.
    return entries_.back();
}

void ActionRegistry::add(const char* action, BodyHandler operation, const char* replyFunction) {
    insert(action, std::move(operation), replyFunction);
}

void ActionRegistry::add(const char* action, BodyAndWebViewHandler operation, const char* replyFunction) {
    insert(action, std::move(operation), replyFunction);
}

void ActionRegistry::add(const char* action, ActionStep operation, const char* replyFunction) {
    insert(action, std::move(operation), replyFunction);
}

void ActionRegistry::addRequest(const char* action, RequestHandler operation, const char* replyFunction) {
    insert(action, std::move(operation), replyFunction);
}

void ActionRegistry::addOnMain(const char* action, ActionStep operation, const char* replyFunction) {
    insert(action, std::move(operation), replyFunction).onMain = true;
}

void ActionRegistry::addOnMain(const char* action, PanelStep operation, const char* replyFunction) {
    insert(action, std::move(operation), replyFunction).onMain = true;
}

void ActionRegistry::addOnMain(const char* action, RequestStep operation, const char* replyFunction) {
    insert(action, std::move(operation), replyFunction).onMain = true;
}

void ActionRegistry::addNeedingSender(const char* action, BodyAndWebViewHandler operation,
                                      const char* replyFunction) {
    insert(action, std::move(operation), replyFunction).needsSender = true;
}

void ActionRegistry::addWithPayload(const char* action, BodyHandler operation, const char* replyFunction) {
    insert(action, std::move(operation), replyFunction).payloadOnly = true;
}

void ActionRegistry::addKeyStatus(const char* action, KeyStatusHandler operation, const char* replyFunction) {
    insert(action, std::move(operation), replyFunction);
}

void ActionRegistry::addPreferences(const char* action, PreferencesObjectHandler operation,
                                    const char* defaultsKey) {
    // A preferences operation has no reply function; run hands it the stored key.
    insert(action, std::move(operation), nullptr).defaultsKey = defaultsKey;
}

void ActionRegistry::addAlias(const char* alias, const char* action) {
    // An alias of an unregistered action is dropped. An entry stores one alias, so a second call
    // overwrites alias while the first name still maps in byName_.
    auto it = byName_.find(action);
    if (it == byName_.end()) return;
    entries_[it->second].alias = alias;
    byName_[alias] = it->second;
}

bool ActionRegistry::replace(const std::string& name, ActionOperation operation) {
    ActionEntry* entry = find(name);
    if (entry == nullptr) return false;
    // Only the operation changes; onMain, needsSender and payloadOnly stay as registered, and
    // queued deferred steps see the new operation through liveOperation.
    entry->operation = std::move(operation);
    return true;
}

const ActionEntry* ActionRegistry::find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &entries_[it->second];
}

ActionEntry* ActionRegistry::find(const std::string& name) {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &entries_[it->second];
}

void ActionRegistry::run(const ActionEntry& entry, BridgeHost& host, const Json& body,
                         const ActionWebView& sender) const {
    if (!entry.isWired()) return;
    // The entry's position in entries_, by pointer difference; `entry` must come from this
    // registry's own vector, as find returns.
    const std::size_t index = static_cast<std::size_t>(&entry - entries_.data());
    std::visit(
        Overloaded{
            [&](const BodyHandler& handler) {
                // With payloadOnly the handler gets only an object "payload"; a body like
                // {"payload": 3} or one without it calls nothing.
                if (!entry.payloadOnly) return handler(body);
                auto payload = body.find("payload");
                if (payload == body.end() || !payload->is_object()) return;
                handler(*payload);
            },
            [&](const BodyAndWebViewHandler& handler) {
                // A sender-needing action with a null sender is dropped silently.
                if (entry.needsSender && !sender) return;
                handler(body, sender);
            },
            [&](const ActionStep& handler) {
                // Without onMain the step runs now; the deferred lambda holds the host by
                // reference, so the host must outlive the queued work.
                if (!entry.onMain) return handler();
                // Later on the main queue, without argument; the body is not read.
                host.performOnMain([&host, index] {
                    if (const auto* step = liveOperation<ActionStep>(host, index)) (*step)();
                });
            },
            [&](const PanelStep&) {
                // Panel and request steps are always handed to the host's helpers with the body,
                // whatever onMain says; the helper later calls the lambda with a request
                // identifier.
                host.performPanelActionOnMain(body, [&host, index](const std::string& requestId) {
                    if (const auto* step = liveOperation<PanelStep>(host, index)) (*step)(requestId);
                });
            },
            [&](const RequestStep&) {
                host.performRequestOnMain(
                    body, sender, [&host, index](const ActionWebView& webView, const std::string& requestId) {
                        if (const auto* step = liveOperation<RequestStep>(host, index)) (*step)(webView, requestId);
                    });
            },
            [&](const KeyStatusHandler& handler) { handler(requestIdOf(body).value_or(std::string()), true, ""); },
            [&](const PreferencesObjectHandler& handler) { handler(body, entry.defaultsKey); },
            [&](const RequestHandler& handler) { handler(Request(body, sender, &host)); },
        },
        entry.operation);
}

namespace {

// Each row pairs a refused action with its reply function and a French refusal text.
const StoreRestriction Restrictions[] = {
    {"pickEngine", "receiveNativeOpenResult",
     "La version Mac App Store utilise uniquement le moteur Tavo intégré et signé."},
    {"installEngineUpdate", "receiveNativeUpdateResult",
     "Les mises à jour de Tavo Engine sont livrées avec les mises à jour du Mac App Store."},
};

} // namespace

std::span<const StoreRestriction> storeRestrictedActions() {
    return Restrictions;
}

} // namespace tavomac
