/*
 * Implements the settings stores: typed readers shared by every store, a mutex-guarded map in
 * memory, and a store that mirrors one JSON object file. The file store reads the file once at
 * construction and answers reads from document_. Each change goes into both document_ and
 * pending_. A single queued task on writer_ then takes the folder lock, rereads the file, applies
 * only pending_ over it, shrinks the result if it passes MaximumFileBytes, and replaces the file
 * through writeFileAtomically. After that, the task folds the file's other keys back into
 * document_, or on failure returns its changes to pending_.
 */
#include "app/platform/settings_store.h"

#include "app/platform/base64.h"
#include "app/platform/log.h"
#include "app/base/regular_files.h"
#include "app/base/system_errors.h"
#include "app/base/text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ctime>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavomac::platform {

namespace {

// A write may store fewer bytes than asked, so this loops; a zero count or an error other than
// EINTR returns false.
bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// mkdir -p with mode 0700 for the folders it creates.
std::string createFolders(const std::filesystem::path& folder) {
    // An empty path, the parent of a relative single-component path, needs nothing created.
    if (folder.empty()) return {};
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return {};
    // Parents are created first, outermost first; a path whose parent_path is itself (the root)
    // ends the recursion.
    if (auto parent = folder.parent_path(); parent != folder) {
        if (auto error = createFolders(parent); !error.empty()) return error;
    }
    // EEXIST is accepted, so another process creating the same folder meanwhile does not count as
    // a failure.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return systemErrorDescription(errno);
    return {};
}

} // namespace

// ---- typed readers --------------------------------------------------------

std::optional<std::string> SettingsStore::string(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// Under these rules 2.5 and -1 are true, and "Yes" is lowercased to "yes". "12abc" is true because
// stoll reads the leading digits, while "no" makes stoll throw and gives false.
bool SettingsStore::boolean(std::string_view key) const {
    auto value = object(key);
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0.0;
    if (value->is_string()) {
        auto text = asciiLowercased(value->get<std::string>());
        if (text == "yes" || text == "true") return true;
        try {
            return std::stoll(text) != 0;
        } catch (...) {
            return false;
        }
    }
    return false;
}

std::optional<std::vector<std::string>> SettingsStore::stringArray(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& element : *value) {
        if (!element.is_string()) return std::nullopt;
        out.push_back(element.get<std::string>());
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> SettingsStore::data(std::string_view key) const {
    auto value = object(key);
    // Only an object whose single member is DataMember counts, so an ordinary object that holds
    // that key beside others is not taken for bytes.
    if (!value || !value->is_object() || value->size() != 1 || !value->contains(DataMember))
        return std::nullopt;
    const auto& text = (*value)[DataMember];
    if (!text.is_string()) return std::nullopt;
    return base64Decode(text.get<std::string>());
}

void SettingsStore::setData(std::string_view key, const std::vector<std::uint8_t>& bytes) {
    set(key, nlohmann::json{{DataMember, base64Encode(bytes)}});
}

// ---- in memory --------------------------------------------------------------

std::optional<nlohmann::json> InMemorySettingsStore::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    // values_ uses std::less<>, so find takes the string_view without building a std::string.
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void InMemorySettingsStore::set(std::string_view key, nlohmann::json value) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), std::move(value));
}

void InMemorySettingsStore::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

std::vector<std::string> InMemorySettingsStore::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [key, value] : values_) out.push_back(key);
    return out;
}

// ---- JSON file --------------------------------------------------------------

std::string writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                unsigned int mode) {
    // A bare file name resolves to the current folder, so the temporary file and the target always
    // share a folder for the rename.
    const auto folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    if (auto error = createFolders(folder); !error.empty()) return error;

    // The temporary name is hidden and built from the target's: settings.json gets
    // .settings.json.XXXXXX, and mkostemp replaces the six X's.
    std::string pattern = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC); // created with mode 0600
    if (fd < 0) return systemErrorDescription(errno);

    // Once the temporary file exists, every failure closes and deletes it; errno is saved first
    // because close and unlink may change it.
    auto fail = [&] {
        int error = errno;
        ::close(fd);
        ::unlink(name.data());
        return systemErrorDescription(error);
    };
    // fchmod sets the requested mode over mkostemp's 0600, and the umask does not reduce it.
    if (::fchmod(fd, mode) != 0) return fail();
    if (!writeAll(fd, bytes)) return fail();
    // The contents reach the disk before the rename, so after a crash the target is either the old
    // file or the complete new one.
    if (::fsync(fd) != 0) return fail();
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(name.data());
        return systemErrorDescription(error);
    }
    // rename swaps the target in one step, so readers see the old inode or the new one, never a
    // mix; on failure only the temporary is removed.
    if (::rename(name.data(), file.c_str()) != 0) {
        int error = errno;
        ::unlink(name.data());
        return systemErrorDescription(error);
    }
    // The rename itself is durable only once the folder is flushed.
    if (int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

namespace {

std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

void logLine(Log* log, const std::string& line) {
    if (log != nullptr) log->write(line);
}

// Moves a settings file that cannot be used out of the way, keeping it for
// the user: <file>.corrupt-<UTC time>, with a number added when one of that
// name exists.
void moveAside(const std::filesystem::path& file, const std::string& why, Log* log) {
    const std::string base = file.string() + ".corrupt-" + utcStamp();
    std::string target = base;
    std::error_code ec;
    // Tries base, then base-2, base-3 and so on. symlink_status counts even a dangling link as
    // taken, so the rename never lands on an existing entry.
    for (int n = 2; std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::not_found; ++n)
        target = base + "-" + std::to_string(n);
    if (::rename(file.c_str(), target.c_str()) == 0)
        logLine(log, "TavoMac: settings file " + file.string() + " " + why + "; kept as " + target +
                         ", defaults used");
    else
        logLine(log, "TavoMac: settings file " + file.string() + " " + why + " and cannot be moved aside (" +
                         std::strerror(errno) + "); defaults used");
}

// The settings document on disk: an empty object when there is no file; an
// unusable file is moved aside (and reads as empty).
nlohmann::json readSettingsFile(const std::filesystem::path& file, Log* log) {
    // Only a regular file, opened without waiting for a FIFO's writer, and
    // never more than the limit read.
    auto read = readRegularFile(file, JsonFileSettingsStore::MaximumFileBytes);
    std::string why;
    std::string text;
    using Outcome = RegularFileRead::Outcome;
    switch (read.outcome) {
    case Outcome::Read:
        text = std::move(read.bytes);
        break;
    case Outcome::CannotOpen:
        // A missing file, or a parent that is not a folder, is an ordinary first start: nothing is
        // moved aside and nothing is logged.
        if (read.error == ENOENT || read.error == ENOTDIR) return nlohmann::json::object();
        why = std::string("cannot be opened (") + std::strerror(read.error) + ")";
        break;
    case Outcome::CannotExamine:
        why = "cannot be examined";
        break;
    case Outcome::NotRegular:
        why = "is not a regular file";
        break;
    case Outcome::TooLarge:
        why = "is larger than 16 MiB";
        break;
    case Outcome::CannotRead:
        why = "cannot be read";
        break;
    }
    if (why.empty()) {
        // With exceptions off, a parse failure yields a discarded value, which is not an object.
        // Broken text, an empty file and valid non-object JSON such as [1,2] therefore all end
        // here.
        auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (parsed.is_object()) return parsed;
        why = "does not hold a JSON object";
    }
    moveAside(file, why, log);
    return nlohmann::json::object();
}

// Holds an advisory lock on the settings folder: writers of every instance
// take it in turn around their read, merge and write.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // If the folder cannot be opened, no lock is held and the caller continues unlocked; flock
        // is retried only when a signal interrupts it.
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_); // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

} // namespace

// document_ is built from file_ and log_, which are declared before it and so already initialised;
// an unusable file is moved aside here.
JsonFileSettingsStore::JsonFileSettingsStore(std::filesystem::path file, Log* log)
    : file_(std::move(file)), log_(log), document_(readSettingsFile(file_, log_)),
      writer_("TavoMac.settings", QualityOfService::Utility) {}

JsonFileSettingsStore::~JsonFileSettingsStore() {
    // Waits for the queued write, so writePending never runs on a store whose members are being
    // destroyed.
    flush();
}

std::optional<nlohmann::json> JsonFileSettingsStore::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = document_.find(key);
    if (it == document_.end()) return std::nullopt;
    return *it;
}

void JsonFileSettingsStore::set(std::string_view key, nlohmann::json value) {
    change(key, std::move(value));
}

void JsonFileSettingsStore::remove(std::string_view key) {
    change(key, std::nullopt);
}

// Removing a key the document lacks returns before pending_ is touched, so that removal never
// causes a write.
void JsonFileSettingsStore::change(std::string_view key, std::optional<nlohmann::json> value) {
    std::lock_guard lock(mutex_);
    if (value)
        document_[std::string(key)] = *value;
    else if (document_.erase(std::string(key)) == 0)
        return;
    // pending_ keeps only the latest change per key: set a, then remove a before the task runs,
    // leaves just the removal (nullopt).
    pending_[std::string(key)] = std::move(value);
    if (writeQueued_) return; // the queued write takes this change too
    // writePending clears writeQueued_ when it takes pending_, so a change arriving after that
    // queues a fresh task.
    writeQueued_ = true;
    writer_.async([this] { writePending(); });
}

std::vector<std::string> JsonFileSettingsStore::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& item : document_.items()) out.push_back(item.key());
    return out;
}

void JsonFileSettingsStore::flush() {
    writer_.waitUntilIdle();
}

std::string JsonFileSettingsStore::lastWriteError() const {
    std::lock_guard lock(mutex_);
    return lastWriteError_;
}

namespace {

std::string documentText(const nlohmann::json& document) {
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace

std::string JsonFileSettingsStore::withoutOversizedChanges(
    nlohmann::json& merged, const std::map<std::string, std::optional<nlohmann::json>>& before) const {
    // A file past the limit would be refused when read, and every setting
    // lost with it: this write's largest new values go back to what the file
    // held, one by one, until the rest fits.
    std::vector<std::pair<std::size_t, std::string>> sizes;
    // Only keys this write changed that are still present in merged are candidates, since a
    // removal cannot make the file larger.
    for (const auto& [key, previous] : before)
        if (auto it = merged.find(key); it != merged.end())
            sizes.emplace_back(it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size(), key);
    // Pairs compare by size first, so std::greater puts the largest value first; equal sizes are
    // ordered by key, descending.
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    std::string text = documentText(merged);
    for (const auto& [size, key] : sizes) {
        // Stops at the first fit. With two new 17 MiB values and a short one, reverting the first
        // still leaves one huge value, the second revert fits, and the short change is kept.
        if (text.size() <= MaximumFileBytes) break;
        // A revert restores the file's value from before this write, or removes the key when the
        // file had none.
        if (const auto& previous = before.at(key))
            merged[key] = *previous;
        else
            merged.erase(key);
        logLine(log_, "TavoMac: settings value " + key + " (" + std::to_string(size) +
                          " bytes) not kept: the settings file would pass 16 MiB");
        text = documentText(merged);
    }
    return text;
}

void JsonFileSettingsStore::writePending() {
    std::map<std::string, std::optional<nlohmann::json>> changes;
    {
        std::lock_guard lock(mutex_);
        // The swap hands this task every change so far and empties pending_ for later ones;
        // clearing writeQueued_ in the same locked step lets the next change queue another task.
        changes.swap(pending_);
        writeQueued_ = false;
    }
    // With nothing to write, the file and lastWriteError_ stay as they were.
    if (changes.empty()) return;
    const auto folder = file_.parent_path().empty() ? std::filesystem::path(".") : file_.parent_path();
    // If the folder cannot be created, locking, reading and writing are all skipped, and the error
    // goes straight to lastWriteError_.
    std::string error = createFolders(folder);
    nlohmann::json merged;
    if (error.empty()) {
        // The lock spans the reread, the merge and the rename, so two instances' writes run one
        // after the other and neither overwrites keys the other just wrote.
        FolderLock lock(folder);
        // What another instance wrote meanwhile stays; only our own changes
        // are applied over it.
        merged = readSettingsFile(file_, log_);
        // The values on disk before our changes, for a change that is refused.
        // The changes are copied, not moved: a write that fails hands them
        // back for the next one whole.
        std::map<std::string, std::optional<nlohmann::json>> before;
        for (const auto& [key, value] : changes) {
            if (auto it = merged.find(key); it != merged.end())
                before.emplace(key, *it);
            else
                before.emplace(key, std::nullopt);
            if (value)
                merged[key] = *value;
            else
                merged.erase(key);
        }
        std::string text;
        try {
            // Replacement characters keep a value with broken UTF-8 from
            // making the whole document unwritable.
            text = documentText(merged);
            // Shrinking runs only when the whole text passes the limit; otherwise merged is
            // written as built.
            if (text.size() > MaximumFileBytes) text = withoutOversizedChanges(merged, before);
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (error.empty()) error = writeFileAtomically(file_, text, 0600);
    }
    // document_ and pending_ are touched again only under the lock, because callers may have
    // changed them while the file was being written.
    std::lock_guard lock(mutex_);
    lastWriteError_ = error;
    // On failure, merged is dropped and document_ keeps the callers' values; emplace then returns
    // each change to pending_ unless a newer change for that key is already there.
    if (!error.empty()) {
        logLine(log_, "TavoMac: settings not written to " + file_.string() + ": " + error);
        // Kept for the next write, unless changed again meanwhile.
        for (auto& [key, value] : changes) pending_.emplace(key, std::move(value));
        return;
    }
    // Take in the other instance's keys, except those changed here since.
    for (auto& item : merged.items())
        if (pending_.count(item.key()) == 0) document_[item.key()] = item.value();
    // Keys missing from the file, whether dropped by this write or by another instance, leave
    // document_ too unless a newer change is pending. Because merged holds the reverted values of
    // refused changes, document_ gets those back as well.
    std::vector<std::string> gone;
    for (const auto& item : document_.items())
        if (!merged.contains(item.key()) && pending_.count(item.key()) == 0) gone.push_back(item.key());
    for (const auto& key : gone) document_.erase(key);
}

} // namespace tavomac::platform
