// Text comparisons of the platform (the shared sort orders rest on them).
#pragma once

#include <string>
#include <string_view>

namespace tavomac {

// The standard text comparison: code-point order of the canonically composed
// (NFC) texts; case-sensitive, not locale-aware ("B" before "a"). Negative,
// zero or positive as a is before, equal to or after b. Texts are UTF-8.
int compareCanonical(const std::string& a, const std::string& b);

// The file browser's natural order (localizedStandardCompare): locale-aware,
// runs of digits compared by their numeric value ("b2" before "b10").
int compareLocalizedStandard(const std::string& a, const std::string& b);

// Full Unicode lower-casing, locale-independent (the platform's lowercased()).
std::string unicodeLowercased(std::string_view text);

// The text folded for a case- and diacritic-insensitive comparison under
// `locale` (an ICU locale name such as "fr_FR"): accents and other
// combining marks removed, then lower-cased by the locale's rules
// ("Rechargér" and "RECHARGER" both give "recharger").
std::string foldedCaseAndDiacritics(std::string_view text, const char* locale);

} // namespace tavomac
