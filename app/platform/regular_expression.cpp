/*
 * Wraps ICU regular expressions: the constructor turns the options into ICU flags and compiles the
 * UTF-8 pattern once, throwing on failure. Each query creates its own matcher from that pattern,
 * so the const methods share only the compiled pattern. ICU works on UTF-16 text, so match
 * positions are converted back to UTF-8 byte offsets and texts back to UTF-8.
 */
#include "app/platform/regular_expression.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace tavomac::platform {

// Keeps the ICU type out of the header; the unique_ptr owns the pattern that compile returns.
struct RegularExpression::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

RegularExpression::RegularExpression(const std::string& pattern, RegularExpressionOptions options)
    : pattern_(pattern), compiled_(std::make_unique<Compiled>()) {
    uint32_t flags = 0;
    if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.allowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
    if (options.dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    if (options.anchorsMatchLines) flags |= UREGEX_MULTILINE;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    compiled_->pattern.reset(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, parseError, status));
    // A null pattern counts as a failure even when status reports success.
    if (U_FAILURE(status) || !compiled_->pattern)
        throw RegularExpressionError(u_errorName(status));
}

RegularExpression::~RegularExpression() = default;
// A moved-from expression has a null compiled_, so no query may be called on it.
RegularExpression::RegularExpression(RegularExpression&&) noexcept = default;
RegularExpression& RegularExpression::operator=(RegularExpression&&) noexcept = default;

// The matcher has no input and serves only to read the group count; 0 when it cannot be created.
std::size_t RegularExpression::numberOfCaptureGroups() const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(status));
    if (U_FAILURE(status)) return 0;
    return static_cast<std::size_t>(matcher->groupCount());
}

std::vector<RegularExpressionMatch> RegularExpression::matches(const std::string& text) const {
    std::vector<RegularExpressionMatch> out;
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(input, status));
    if (U_FAILURE(status)) return out;
    // Byte offset of a UTF-16 index: the UTF-8 length of the prefix.
    auto byteOffset = [&](int32_t index) {
        std::string prefix;
        input.tempSubString(0, index).toUTF8String(prefix);
        return prefix.size();
    };
    // Stops at the last match or at an ICU error, keeping the matches found before it.
    while (matcher->find(status) && U_SUCCESS(status)) {
        RegularExpressionMatch match;
        match.begin = byteOffset(matcher->start(status));
        match.end = byteOffset(matcher->end(status));
        // Runs through groupCount inclusive, so groups[0] is the whole match.
        for (int32_t g = 0; g <= matcher->groupCount(); ++g) {
            // A start of -1 marks a group that took no part, kept apart from a group that matched
            // the empty text.
            if (matcher->start(g, status) < 0) {
                match.groups.emplace_back(std::nullopt);
                continue;
            }
            std::string group;
            matcher->group(g, status).toUTF8String(group);
            match.groups.emplace_back(std::move(group));
        }
        out.push_back(std::move(match));
    }
    return out;
}

std::optional<RegularExpressionMatch> RegularExpression::firstMatch(const std::string& text) const {
    auto all = matches(text);
    if (all.empty()) return std::nullopt;
    return std::move(all.front());
}

} // namespace tavomac::platform
