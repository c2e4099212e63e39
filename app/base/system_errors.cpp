#include "app/base/system_errors.h"

#include "app/base/regular_files.h"

#include <cstdint>
#include <cstring>

namespace tavomac {

namespace {

constexpr std::uint32_t CatalogueMagic = 0x950412de;
// The French catalogue is about 150 kB; anything far larger is not it.
constexpr std::uint64_t CatalogueReadLimit = 16u << 20;

// The 32-bit word at `offset`, in the catalogue's byte order; nothing past
// its end.
std::optional<std::uint32_t> wordAt(std::string_view bytes, std::uint64_t offset, bool swapped) {
    if (offset + 4 > bytes.size()) return std::nullopt;
    std::uint32_t word;
    std::memcpy(&word, bytes.data() + offset, 4);
    return swapped ? __builtin_bswap32(word) : word;
}

// The string that entry `index` of the table at `table` describes (a length,
// then an offset).
std::optional<std::string_view> stringAt(std::string_view bytes, std::uint32_t table, std::uint32_t index,
                                         bool swapped) {
    const std::uint64_t entry = std::uint64_t{table} + std::uint64_t{index} * 8;
    const auto length = wordAt(bytes, entry, swapped);
    const auto offset = wordAt(bytes, entry + 4, swapped);
    if (!length || !offset || std::uint64_t{*offset} + *length > bytes.size()) return std::nullopt;
    return bytes.substr(*offset, *length);
}

// The French catalogue of the C library, read once; empty when it is missing.
const std::string& frenchLibcCatalogue() {
    static const std::string bytes = [] {
        auto read = readRegularFile(FrenchLibcCatalogue, CatalogueReadLimit);
        return read.ok() ? std::move(read.bytes) : std::string();
    }();
    return bytes;
}

} // namespace

std::optional<std::string> messageCatalogueTranslation(std::string_view catalogue, std::string_view original) {
    const auto magic = wordAt(catalogue, 0, false);
    if (!magic) return std::nullopt;
    const bool swapped = *magic != CatalogueMagic;
    if (swapped && __builtin_bswap32(*magic) != CatalogueMagic) return std::nullopt;
    const auto revision = wordAt(catalogue, 4, swapped);
    const auto count = wordAt(catalogue, 8, swapped);
    const auto originals = wordAt(catalogue, 12, swapped);
    const auto translations = wordAt(catalogue, 16, swapped);
    if (!revision || (*revision >> 16) != 0 || !count || !originals || !translations) return std::nullopt;
    // The originals are sorted by their bytes: a binary search finds one.
    std::uint32_t low = 0;
    std::uint32_t high = *count;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        const auto key = stringAt(catalogue, *originals, middle, swapped);
        if (!key) return std::nullopt;
        const int order = key->compare(original);
        if (order == 0) {
            const auto translation = stringAt(catalogue, *translations, middle, swapped);
            // An empty translation stands for none; a plural keeps its
            // first form, before its NUL.
            if (!translation || translation->empty()) return std::nullopt;
            return std::string(translation->substr(0, translation->find('\0')));
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return std::nullopt;
}

std::string systemErrorDescription(int error) {
    // The C library's English message is the key of its translation.
    const char* english = ::strerrordesc_np(error);
    if (english == nullptr) return SystemErrorFallbackText;
    return messageCatalogueTranslation(frenchLibcCatalogue(), english).value_or(SystemErrorFallbackText);
}

std::string systemErrorDescription(const std::error_code& error) {
    if (error.category() == std::system_category() || error.category() == std::generic_category())
        return systemErrorDescription(error.value());
    return SystemErrorFallbackText;
}

} // namespace tavomac
