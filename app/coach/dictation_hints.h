// The words and phrases given to the speech recogniser so that chess words
// and square names are heard as such: one list for spoken move comments, one
// for coordinate exercises (square names in ten languages) and one for move
// exercises (English or French). Built fresh for every recognition start.
#pragma once

#include <string>
#include <vector>

namespace tavomac {

// The language of a locale identifier: lower-cased, split at "-", first
// piece; "fr" without one ("en_US" stays whole and so matches no language).
std::string dictationLanguage(const std::string& localeIdentifier);

// 37 chess words, then the 64 squares file by file (101 strings).
std::vector<std::string> moveCommentContextualStrings();
// For each square file by file: the square, then its spoken name in the
// locale's language (French when the language has no row); 128 strings.
std::vector<std::string> coordinateContextualStrings(const std::string& localeIdentifier);
// English for the language "en", French otherwise: 11 words, the 64
// squares, the 64 spoken squares and 6 examples (145 strings).
std::vector<std::string> chessMoveContextualStrings(const std::string& localeIdentifier);

} // namespace tavomac
