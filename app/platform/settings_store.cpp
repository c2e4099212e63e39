#include "app/platform/settings_store.h"

#include "app/platform/base64.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tavomac::platform {

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string errnoText(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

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
    if (folder.empty()) return {};
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return {};
    if (auto parent = folder.parent_path(); parent != folder) {
        if (auto error = createFolders(parent); !error.empty()) return error;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errnoText(folder.c_str(), errno);
    return {};
}

} // namespace

// ---- typed readers --------------------------------------------------------

std::optional<std::string> SettingsStore::string(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

bool SettingsStore::boolean(std::string_view key) const {
    auto value = object(key);
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0.0;
    if (value->is_string()) {
        auto text = lowered(value->get<std::string>());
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
    const auto folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    if (auto error = createFolders(folder); !error.empty()) return error;

    std::string pattern = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC); // created with mode 0600
    if (fd < 0) return errnoText("mkostemp", errno);

    auto fail = [&](const char* what) {
        int error = errno;
        ::close(fd);
        ::unlink(name.data());
        return errnoText(what, error);
    };
    if (::fchmod(fd, mode) != 0) return fail("fchmod");
    if (!writeAll(fd, bytes)) return fail("write");
    if (::fsync(fd) != 0) return fail("fsync");
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(name.data());
        return errnoText("close", error);
    }
    if (::rename(name.data(), file.c_str()) != 0) {
        int error = errno;
        ::unlink(name.data());
        return errnoText("rename", error);
    }
    // The rename itself is durable only once the folder is flushed.
    if (int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

JsonFileSettingsStore::JsonFileSettingsStore(std::filesystem::path file)
    : file_(std::move(file)), document_(nlohmann::json::object()) {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return;
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto parsed = nlohmann::json::parse(buffer.str(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) document_ = std::move(parsed);
}

std::optional<nlohmann::json> JsonFileSettingsStore::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = document_.find(key);
    if (it == document_.end()) return std::nullopt;
    return *it;
}

void JsonFileSettingsStore::set(std::string_view key, nlohmann::json value) {
    std::lock_guard lock(mutex_);
    document_[std::string(key)] = std::move(value);
    writeLocked();
}

void JsonFileSettingsStore::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (document_.erase(std::string(key)) == 0) return;
    writeLocked();
}

std::vector<std::string> JsonFileSettingsStore::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& item : document_.items()) out.push_back(item.key());
    return out;
}

std::string JsonFileSettingsStore::lastWriteError() const {
    std::lock_guard lock(mutex_);
    return lastWriteError_;
}

void JsonFileSettingsStore::writeLocked() {
    std::string text;
    try {
        // Replacement characters keep a value with broken UTF-8 from making
        // the whole document unwritable.
        text = document_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    } catch (const std::exception& e) {
        lastWriteError_ = e.what();
        return;
    }
    lastWriteError_ = writeFileAtomically(file_, text, 0600);
}

} // namespace tavomac::platform
