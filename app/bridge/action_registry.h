// The bridge's actions: every action name the page may send, each registered
// once by the subsystem that owns it with its operation, how the operation is
// called (at once or later on the main queue, with or without the sender web
// view) and the page function that answers the requester.
#pragma once

#include "app/bridge/action_handlers.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac {

class BridgeHost;

// The operation of an action, in one of the shapes of action_handlers.h.
using ActionOperation = std::variant<BodyHandler, BodyAndWebViewHandler, ActionStep, PanelStep, RequestStep,
                                     KeyStatusHandler, PreferencesObjectHandler, RequestHandler>;

struct ActionEntry {
    std::string action;
    std::string alias; // a second name of the same action, else empty
    ActionOperation operation;
    // The page function that answers the requester; nullptr when the
    // operation never answers it (no request target is kept for it).
    const char* replyFunction = nullptr;
    // A step without argument that runs later on the main queue rather than
    // at once.
    bool onMain = false;
    // Called only when there is a sender web view (a drag starts from it).
    bool needsSender = false;
    // Given the body's "payload" object only, and not called without one.
    bool payloadOnly = false;
    // The defaults key handed to a preferences operation.
    std::string defaultsKey;

    bool matches(const std::string& name) const { return name == action || (!alias.empty() && name == alias); }
    // Whether the operation is there (an empty one makes its action unknown).
    bool isWired() const;
};

class ActionRegistry {
public:
    // At once: the body; the body and the sender; or nothing.
    void add(const char* action, BodyHandler operation, const char* replyFunction = nullptr);
    void add(const char* action, BodyAndWebViewHandler operation, const char* replyFunction = nullptr);
    void add(const char* action, ActionStep operation, const char* replyFunction = nullptr);
    // At once with the whole request (fields, identifier, sender, replies).
    void addRequest(const char* action, RequestHandler operation, const char* replyFunction = nullptr);
    // Later on the main queue: nothing; the request identifier; or the
    // sender (held until then) and the request identifier.
    void addOnMain(const char* action, ActionStep operation, const char* replyFunction = nullptr);
    void addOnMain(const char* action, PanelStep operation, const char* replyFunction = nullptr);
    void addOnMain(const char* action, RequestStep operation, const char* replyFunction = nullptr);
    // At once with the body and the sender, only when there is a sender.
    void addNeedingSender(const char* action, BodyAndWebViewHandler operation, const char* replyFunction = nullptr);
    // At once with the body's "payload" object; nothing without one.
    void addWithPayload(const char* action, BodyHandler operation, const char* replyFunction = nullptr);
    // At once with the request identifier ("" without one), true and "".
    void addKeyStatus(const char* action, KeyStatusHandler operation, const char* replyFunction);
    // At once with the body and `defaultsKey`.
    void addPreferences(const char* action, PreferencesObjectHandler operation, const char* defaultsKey);
    // A second name for a registered action.
    void addAlias(const char* alias, const char* action);
    // Puts `operation` in place of the operation of `name`, keeping how it
    // is called (an empty one makes the action unknown); false when `name`
    // is not registered.
    bool replace(const std::string& name, ActionOperation operation);

    // The window commands (a text body rather than an action).
    StringMessageHandler windowCommands;

    // The entry of `name` (an action or an alias), or nullptr.
    const ActionEntry* find(const std::string& name) const;
    ActionEntry* find(const std::string& name);
    // The operation of `name` when it has that shape and is there, else nullptr.
    template <class Shape>
    const Shape* operation(const std::string& name) const {
        const ActionEntry* entry = find(name);
        if (entry == nullptr) return nullptr;
        const Shape* found = std::get_if<Shape>(&entry->operation);
        return found != nullptr && *found ? found : nullptr;
    }

    std::span<const ActionEntry> entries() const { return entries_; }
    std::span<ActionEntry> entries() { return entries_; }
    // Every action name and alias.
    std::size_t nameCount() const { return byName_.size(); }

    // Calls the operation of `entry` as its registration says; nothing when
    // it is empty. A step for later waits on `host`'s main queue.
    void run(const ActionEntry& entry, BridgeHost& host, const nlohmann::json& body,
             const ActionWebView& sender) const;

private:
    ActionEntry& insert(const char* action, ActionOperation operation, const char* replyFunction);
    std::vector<ActionEntry> entries_;
    std::unordered_map<std::string, std::size_t> byName_;
};

// A subsystem's view of the registry: each handler is registered with the
// subsystem's own context as its first argument, bound here once. The shape
// follows from the handler's parameters; a member function of the context
// works as well as a free function taking it. Each operation keeps a copy
// of the context: a few references, or std::ref of an object that outlives
// the registry (the application itself).
template <class Context>
class ContextActions {
public:
    ContextActions(ActionRegistry& registry, Context context) : registry_(registry), context_(std::move(context)) {}

    // At once: the body and the sender; the body; or nothing.
    template <class Handler>
    void add(const char* action, Handler handler, const char* replyFunction = nullptr) {
        if constexpr (std::is_invocable_v<Handler&, Context&, const nlohmann::json&, const ActionWebView&>)
            registry_.add(action, BodyAndWebViewHandler(bound<const nlohmann::json&, const ActionWebView&>(handler)),
                          replyFunction);
        else if constexpr (std::is_invocable_v<Handler&, Context&, const nlohmann::json&>)
            registry_.add(action, BodyHandler(bound<const nlohmann::json&>(handler)), replyFunction);
        else
            registry_.add(action, ActionStep(bound<>(handler)), replyFunction);
    }
    template <class Handler>
    void addRequest(const char* action, Handler handler, const char* replyFunction = nullptr) {
        registry_.addRequest(action, RequestHandler(bound<const Request&>(handler)), replyFunction);
    }
    // Later on the main queue: the sender and the request identifier; the
    // request identifier; or nothing.
    template <class Handler>
    void addOnMain(const char* action, Handler handler, const char* replyFunction = nullptr) {
        if constexpr (std::is_invocable_v<Handler&, Context&, const ActionWebView&, const std::string&>)
            registry_.addOnMain(action, RequestStep(bound<const ActionWebView&, const std::string&>(handler)),
                                replyFunction);
        else if constexpr (std::is_invocable_v<Handler&, Context&, const std::string&>)
            registry_.addOnMain(action, PanelStep(bound<const std::string&>(handler)), replyFunction);
        else
            registry_.addOnMain(action, ActionStep(bound<>(handler)), replyFunction);
    }
    template <class Handler>
    void addNeedingSender(const char* action, Handler handler, const char* replyFunction = nullptr) {
        registry_.addNeedingSender(
            action, BodyAndWebViewHandler(bound<const nlohmann::json&, const ActionWebView&>(handler)), replyFunction);
    }
    template <class Handler>
    void addWithPayload(const char* action, Handler handler, const char* replyFunction = nullptr) {
        registry_.addWithPayload(action, BodyHandler(bound<const nlohmann::json&>(handler)), replyFunction);
    }
    template <class Handler>
    void addKeyStatus(const char* action, Handler handler, const char* replyFunction) {
        registry_.addKeyStatus(action, KeyStatusHandler(bound<const std::string&, bool, const std::string&>(handler)),
                               replyFunction);
    }
    template <class Handler>
    void addPreferences(const char* action, Handler handler, const char* defaultsKey) {
        registry_.addPreferences(
            action, PreferencesObjectHandler(bound<const nlohmann::json&, const std::string&>(handler)), defaultsKey);
    }
    void addAlias(const char* alias, const char* action) { registry_.addAlias(alias, action); }
    // The window commands (a text body rather than an action).
    template <class Handler>
    void setWindowCommands(Handler handler) {
        registry_.windowCommands = StringMessageHandler(bound<const std::string&, const ActionWebView&>(handler));
    }

private:
    template <class... Args, class Handler>
    auto bound(Handler handler) {
        return [context = context_, handler](Args... args) mutable { std::invoke(handler, context, args...); };
    }

    ActionRegistry& registry_;
    Context context_;
};

// The two engine actions that the store channel refuses, with the page
// function and the French text of each refusal.
struct StoreRestriction {
    const char* action;
    const char* replyFunction;
    const char* error;
};
std::span<const StoreRestriction> storeRestrictedActions();

// The value of the distribution channel that refuses them.
inline constexpr const char* StoreDistributionChannel = "app-store";

} // namespace tavomac
