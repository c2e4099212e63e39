#include "app/bridge/action_registry.h"

#include "app/bridge/request.h"
#include "app/shell/app_delegate.h"

namespace tavomac {

namespace {

using Json = nlohmann::json;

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
const Shape* liveOperation(AppDelegate& self, std::size_t index) {
    const auto entries = self.actions.entries();
    if (index >= entries.size()) return nullptr;
    const Shape* found = std::get_if<Shape>(&entries[index].operation);
    return found != nullptr && *found ? found : nullptr;
}

} // namespace

bool ActionEntry::isWired() const {
    return std::visit([](const auto& operation) { return static_cast<bool>(operation); }, operation);
}

ActionEntry& ActionRegistry::insert(const char* action, ActionOperation operation, const char* replyFunction) {
    ActionEntry entry;
    entry.action = action;
    entry.operation = std::move(operation);
    entry.replyFunction = replyFunction;
    byName_[entry.action] = entries_.size();
    entries_.push_back(std::move(entry));
    return entries_.back();
}

void ActionRegistry::add(const char* action, BodyHandler operation, const char* replyFunction) {
    insert(action, std::move(operation), replyFunction);
}

void ActionRegistry::add(const char* action, BodyAndWebViewHandler operation, const char* replyFunction) {
    insert(action, std::move(operation), replyFunction);
}

void ActionRegistry::add(const char* action, DelegateStep operation, const char* replyFunction) {
    insert(action, std::move(operation), replyFunction);
}

void ActionRegistry::addRequest(const char* action, RequestHandler operation, const char* replyFunction) {
    insert(action, std::move(operation), replyFunction);
}

void ActionRegistry::addOnMain(const char* action, DelegateStep operation, const char* replyFunction) {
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
    insert(action, std::move(operation), nullptr).defaultsKey = defaultsKey;
}

void ActionRegistry::addAlias(const char* alias, const char* action) {
    auto it = byName_.find(action);
    if (it == byName_.end()) return;
    entries_[it->second].alias = alias;
    byName_[alias] = it->second;
}

bool ActionRegistry::replace(const std::string& name, ActionOperation operation) {
    ActionEntry* entry = find(name);
    if (entry == nullptr) return false;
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

void ActionRegistry::run(const ActionEntry& entry, AppDelegate& self, const Json& body,
                         const ActionWebView& sender) const {
    if (!entry.isWired()) return;
    const std::size_t index = static_cast<std::size_t>(&entry - entries_.data());
    std::visit(
        Overloaded{
            [&](const BodyHandler& handler) {
                if (!entry.payloadOnly) return handler(self, body);
                auto payload = body.find("payload");
                if (payload == body.end() || !payload->is_object()) return;
                handler(self, *payload);
            },
            [&](const BodyAndWebViewHandler& handler) {
                if (entry.needsSender && !sender) return;
                handler(self, body, sender);
            },
            [&](const DelegateStep& handler) {
                if (!entry.onMain) return handler(self);
                // Later on the main queue, with the delegate only; the body is not read.
                self.performOnMain([index](AppDelegate& later) {
                    if (const auto* step = liveOperation<DelegateStep>(later, index)) (*step)(later);
                });
            },
            [&](const PanelStep&) {
                self.performPanelActionOnMain(body, [index](AppDelegate& later, const std::string& requestId) {
                    if (const auto* step = liveOperation<PanelStep>(later, index)) (*step)(later, requestId);
                });
            },
            [&](const RequestStep&) {
                self.performRequestOnMain(
                    body, sender, [index](AppDelegate& later, const ActionWebView& webView, const std::string& requestId) {
                        if (const auto* step = liveOperation<RequestStep>(later, index)) (*step)(later, webView, requestId);
                    });
            },
            [&](const KeyStatusHandler& handler) { handler(self, requestIdOf(body).value_or(std::string()), true, ""); },
            [&](const PreferencesObjectHandler& handler) { handler(self, body, entry.defaultsKey); },
            [&](const RequestHandler& handler) { handler(self, Request(body, sender, &self)); },
        },
        entry.operation);
}

namespace {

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
