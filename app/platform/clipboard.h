// The general clipboard's plain text.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace tavomac::platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The plain text on the clipboard, or nothing when it holds none.
    virtual std::optional<std::string> plainText() const = 0;
    virtual void setPlainText(const std::string& text) = 0;
};

class HeadlessClipboard final : public Clipboard {
public:
    std::optional<std::string> plainText() const override {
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
