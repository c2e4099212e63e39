// The settings store: the application's standard user defaults. Values are
// JSON values (text, number, Boolean, array, object); byte data (macOS's
// "Data" values) is kept through setData()/data(). Every operation is safe
// from any thread, as the user defaults are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/work_queue.h"

#include <nlohmann/json.hpp>

namespace tavomac::platform {

class Log;

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored value, or nothing when the key is absent.
    virtual std::optional<nlohmann::json> object(std::string_view key) const = 0;
    virtual void set(std::string_view key, nlohmann::json value) = 0;
    virtual void remove(std::string_view key) = 0;
    // Every key present, sorted.
    virtual std::vector<std::string> keys() const = 0;
    // Blocks until every change made so far is stored (the final flush at
    // termination); the in-memory store has nothing to do.
    virtual void flush() {}

    // Typed readers in the manner of the user defaults.
    // A text value; nothing for an absent key or a value of another type.
    std::optional<std::string> string(std::string_view key) const;
    // Booleans as stored, numbers as non-zero, texts "yes"/"true"/non-zero
    // integers (any letter case) as true; anything else, absent included, false.
    bool boolean(std::string_view key) const;
    // An array whose elements are all texts; nothing otherwise.
    std::optional<std::vector<std::string>> stringArray(std::string_view key) const;
    // Byte data stored with setData(); nothing for any other value.
    std::optional<std::vector<std::uint8_t>> data(std::string_view key) const;
    void setData(std::string_view key, const std::vector<std::uint8_t>& bytes);
    void setString(std::string_view key, std::string_view value) { set(key, std::string(value)); }
    void setBoolean(std::string_view key, bool value) { set(key, value); }

    // How byte data is held inside the JSON document: an object with this
    // single member whose value is the standard Base64 text of the bytes.
    static constexpr const char* DataMember = "$tavomacData";
};

// In-memory user defaults for tests and the command line.
class InMemorySettingsStore final : public SettingsStore {
public:
    std::optional<nlohmann::json> object(std::string_view key) const override;
    void set(std::string_view key, nlohmann::json value) override;
    void remove(std::string_view key) override;
    std::vector<std::string> keys() const override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, nlohmann::json, std::less<>> values_;
};

// User defaults kept in one JSON file (an object from key to value).
//
// Reading: only a regular file of at most 16 MiB (after links) is read. A
// file that is anything else (a FIFO, a device, too large) or that does not
// hold a JSON object is moved aside as "<file>.corrupt-<UTC time>" and
// logged, and the store starts empty: the next write never silently
// replaces what the user had.
//
// Writing: a change is made in memory at once; the file is written on a
// work queue of its own (changes made meanwhile are written together), so
// no caller waits for the disk. Each write takes an advisory lock on the
// folder, reads the file again, applies only this store's own changes to
// it and writes the result atomically (a temporary file of mode 0600 in the
// same folder, fsync, rename): two running instances keep each other's keys,
// and the store then also sees the other instance's. Write failures are
// logged. The folder is created with mode 0700 when missing.
class JsonFileSettingsStore final : public SettingsStore {
public:
    explicit JsonFileSettingsStore(std::filesystem::path file, Log* log = nullptr);
    ~JsonFileSettingsStore() override; // flushes

    std::optional<nlohmann::json> object(std::string_view key) const override;
    void set(std::string_view key, nlohmann::json value) override;
    void remove(std::string_view key) override;
    std::vector<std::string> keys() const override;
    void flush() override;

    const std::filesystem::path& file() const { return file_; }
    // The outcome of the last write: empty on success, else the system's text.
    std::string lastWriteError() const;

    // The largest settings file that is read.
    static constexpr std::size_t MaximumFileBytes = 16u << 20;

private:
    void change(std::string_view key, std::optional<nlohmann::json> value);
    void writePending();
    // The text of `merged` once the largest of this write's changes are taken
    // back (to their values in `before`) until it fits the read limit.
    std::string withoutOversizedChanges(nlohmann::json& merged,
                                        const std::map<std::string, std::optional<nlohmann::json>>& before) const;

    const std::filesystem::path file_;
    Log* const log_;
    mutable std::mutex mutex_;
    nlohmann::json document_;
    // This store's changes not yet written: a value, or nothing for a removal.
    std::map<std::string, std::optional<nlohmann::json>> pending_;
    bool writeQueued_ = false;
    std::string lastWriteError_;
    WorkQueue writer_; // last: its thread ends before the rest goes
};

// Writes `bytes` to `file` atomically with the given permission bits: a
// temporary file in the same folder, fsync, rename, fsync of the folder.
// Creates missing parent folders (mode 0700 for the ones it creates).
// Returns an empty text on success, else the system's French description of
// the error (the page shows it).
std::string writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                unsigned int mode = 0600);

} // namespace tavomac::platform
