// Regular expressions in ICU syntax (the syntax of the platform's regular
// expression class on the original platform). Texts are UTF-8.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavomac::platform {

// The options of the platform class that the application uses.
struct RegularExpressionOptions {
    bool caseInsensitive = false;
    bool allowCommentsAndWhitespace = false;
    bool dotMatchesLineSeparators = false;
    bool anchorsMatchLines = false;
};

// The compile error, carrying ICU's error name (for example
// "U_REGEX_MISSING_CLOSE_BRACKET") in what().
class RegularExpressionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One match: the whole match and each capture group (nothing for a group
// that did not take part), as UTF-8 texts, with byte offsets of the whole match.
struct RegularExpressionMatch {
    std::size_t begin = 0, end = 0;
    std::vector<std::optional<std::string>> groups; // groups[0] is the whole match
};

class RegularExpression {
public:
    // Compiles `pattern`; throws RegularExpressionError when it does not compile.
    RegularExpression(const std::string& pattern, RegularExpressionOptions options = {});
    ~RegularExpression();
    RegularExpression(RegularExpression&&) noexcept;
    RegularExpression& operator=(RegularExpression&&) noexcept;

    const std::string& pattern() const { return pattern_; }
    std::size_t numberOfCaptureGroups() const;

    std::optional<RegularExpressionMatch> firstMatch(const std::string& text) const;
    std::vector<RegularExpressionMatch> matches(const std::string& text) const;

private:
    struct Compiled;
    std::string pattern_;
    std::unique_ptr<Compiled> compiled_;
};

} // namespace tavomac::platform
