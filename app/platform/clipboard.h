// The general clipboard's plain text.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tavomac::platform {

class Clipboard {
public:
    using TextCompletion = std::function<void(std::optional<std::string>)>;

    virtual ~Clipboard() = default;
    // Reads the plain text on the clipboard, or nothing when it holds none.
    // Another program's clipboard can only be read asynchronously: the
    // completion runs once, on the main thread (headless: at once).
    virtual void readPlainText(TextCompletion completion) = 0;
    virtual void setPlainText(const std::string& text) = 0;
};

class HeadlessClipboard final : public Clipboard {
public:
    void readPlainText(TextCompletion completion) override {
        if (completion) completion(plainText());
    }
    std::optional<std::string> plainText() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    void setPlainText(const std::string& text) override {
        std::lock_guard lock(mutex_);
        text_ = text;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        text_.reset();
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> text_;
};

} // namespace tavomac::platform
