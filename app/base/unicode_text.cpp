/*
 * Grapheme functions share GraphemeWalk, an ICU character-break iterator over a UText opened
 * directly on the UTF-8 bytes, so each boundary it reports is a byte offset into the caller's
 * text. When the walk cannot be built, they fall back to treating bytes as characters.
 * replacingNonAlphanumerics walks scalars with U8_NEXT and classifies them by general category.
 * decodeText runs two ICU converters, the chosen encoding into UTF-8, through a shared pivot
 * buffer in fixed blocks and gives up on the first undefined sequence.
 */
#include "app/base/unicode_text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/utf8.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <memory>
#include <vector>

namespace tavomac {

namespace {

// A character-boundary iterator over the UTF-8 bytes themselves (no copy),
// or nothing when ICU cannot make one.
struct GraphemeWalk {
    UText* text = nullptr;
    std::unique_ptr<icu::BreakIterator> breaks;

    // Any failure leaves breaks empty and callers test only breaks; text may still be open then,
    // and the destructor closes it.
    explicit GraphemeWalk(std::string_view bytes) {
        UErrorCode status = U_ZERO_ERROR;
        text = utext_openUTF8(nullptr, bytes.data(), static_cast<int64_t>(bytes.size()), &status);
        if (U_FAILURE(status)) return;
        breaks.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) {
            breaks.reset();
            return;
        }
        breaks->setText(text, status);
        if (U_FAILURE(status)) breaks.reset();
    }
    // breaks is reset before utext_close because the iterator still refers to the UText.
    ~GraphemeWalk() {
        breaks.reset();
        if (text != nullptr) utext_close(text);
    }
    // A copy would close the same UText twice.
    GraphemeWalk(const GraphemeWalk&) = delete;
    GraphemeWalk& operator=(const GraphemeWalk&) = delete;
};

const char* converterName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Windows1252: return "windows-1252";
    case TextEncoding::Latin1: return "ISO-8859-1";
    case TextEncoding::Utf16WithByteOrderMark: return "UTF-16";
    case TextEncoding::Utf16LittleEndian: return "UTF-16LE";
    case TextEncoding::Utf16BigEndian: return "UTF-16BE";
    }
    // A value outside the listed enumerators falls through to UTF-8.
    return "UTF-8";
}

} // namespace

std::string graphemePrefix(std::string_view text, std::size_t count) {
    if (count == 0) return {};
    GraphemeWalk walk(text);
    // substr clamps, so a count beyond the size returns the whole text.
    if (!walk.breaks) return std::string(text.substr(0, count)); // no ICU data: bytes at worst
    int32_t boundary = walk.breaks->first();
    // Each next() moves one cluster: for "e" plus U+0301 plus "x" with count 1, first() gives 0
    // and next() gives 3 (one byte for e, two for the mark), so "é" is returned.
    for (std::size_t n = 0; n < count; ++n) {
        const int32_t next = walk.breaks->next();
        // Running out of clusters before count means the text has fewer, so all of it is returned.
        if (next == icu::BreakIterator::DONE) return std::string(text);
        boundary = next;
    }
    // Boundaries of a UTF-8 UText are byte offsets.
    return std::string(text.substr(0, static_cast<std::size_t>(boundary)));
}

std::string graphemeSuffix(std::string_view text, std::size_t count) {
    if (count == 0) return {};
    GraphemeWalk walk(text);
    // min keeps the unsigned subtraction from wrapping when count exceeds the size.
    if (!walk.breaks) return std::string(text.substr(text.size() - std::min(count, text.size())));
    int32_t boundary = walk.breaks->last();
    for (std::size_t n = 0; n < count; ++n) {
        const int32_t previous = walk.breaks->previous();
        if (previous == icu::BreakIterator::DONE) return std::string(text);
        boundary = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(boundary)));
}

std::size_t graphemeCount(std::string_view text) {
    if (text.empty()) return 0;
    GraphemeWalk walk(text);
    // Without the iterator, each byte counts as one character.
    if (!walk.breaks) return text.size();
    std::size_t count = 0;
    walk.breaks->first();
    while (walk.breaks->next() != icu::BreakIterator::DONE) ++count;
    return count;
}

std::string replacingNonAlphanumerics(std::string_view text, std::string_view alsoKept, char replacement) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c = 0;
        // On a malformed sequence U8_NEXT still advances i and sets c negative, so that sequence
        // is never kept and yields one replacement.
        U8_NEXT(bytes, i, length, c);
        bool kept = false;
        if (c >= 0) {
            const uint32_t mask = U_GET_GC_MASK(c);
            // Only ASCII scalars are checked against alsoKept, so a byte of a multibyte scalar can
            // never match it.
            kept = (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0 ||
                   (c < 0x80 && alsoKept.find(static_cast<char>(c)) != std::string_view::npos);
        }
        if (kept)
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        else
            out += replacement;
    }
    return out;
}

std::optional<std::string> decodeText(std::string_view bytes, TextEncoding encoding) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> source(ucnv_open(converterName(encoding), &status),
                                                              ucnv_close);
    if (U_FAILURE(status) && status != U_AMBIGUOUS_ALIAS_WARNING) return std::nullopt;
    // The open's status is cleared so later calls start from a clean code.
    status = U_ZERO_ERROR;
    // With the stop callback, any byte sequence the encoding does not define becomes a failure,
    // and the function returns nothing.
    ucnv_setToUCallBack(source.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::unique_ptr<UConverter, void (*)(UConverter*)> target(ucnv_open("UTF-8", &status), ucnv_close);
    if (U_FAILURE(status)) return std::nullopt;

    // Converted in blocks through a pivot buffer, so a large file needs one
    // output text and no UTF-16 copy of the whole.
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2 + 16);
    std::vector<UChar> pivot(64 * 1024);
    UChar* pivotSource = pivot.data();
    UChar* pivotTarget = pivot.data();
    const char* in = bytes.data();
    const char* const inEnd = bytes.data() + bytes.size();
    std::vector<char> block(1 << 20);
    // reset is true only on the first call, which resets both converters and the pivot; later
    // calls keep the pivot's pending text.
    bool reset = true;
    for (;;) {
        char* blockOut = block.data();
        status = U_ZERO_ERROR;
        // All input is passed with flush on every call; when the block fills, ICU reports
        // U_BUFFER_OVERFLOW_ERROR with in and the pivot pointers advanced, and the loop appends
        // that block and continues.
        ucnv_convertEx(target.get(), source.get(), &blockOut, block.data() + block.size(), &in, inEnd,
                       pivot.data(), &pivotSource, &pivotTarget, pivot.data() + pivot.size(), reset,
                       /*flush=*/true, &status);
        reset = false;
        out.append(block.data(), static_cast<std::size_t>(blockOut - block.data()));
        if (status == U_BUFFER_OVERFLOW_ERROR) continue;
        if (U_FAILURE(status)) return std::nullopt;
        break;
    }
    // The 16-bit forms keep a leading mark as U+FEFF when the byte order
    // was fixed by the name; a text never starts with it.
    if (encoding != TextEncoding::Windows1252 && encoding != TextEncoding::Latin1 &&
        out.compare(0, 3, "\xEF\xBB\xBF") == 0)
        out.erase(0, 3);
    return out;
}

} // namespace tavomac
