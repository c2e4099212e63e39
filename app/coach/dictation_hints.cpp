/*
 * Builds the lists of hint strings that the speech recogniser receives so that chess words and
 * square names are heard as such. A locale identifier is reduced to a lower-case language code.
 * That code selects a row of spoken file letters and rank numbers for coordinate exercises, or the
 * English or French word set for move exercises. The move-comment list is always French. Squares
 * are always listed file by file, a1 to a8, then b1 and so on, and the tests depend on that order.
 */
#include "app/coach/dictation_hints.h"

#include "app/base/text.h"

#include <array>
#include <map>

namespace tavomac {

namespace {

using Names = std::array<const char*, 8>;

// Spoken files a to h and ranks 1 to 8, by language.
struct SpokenSquares {
    // Index 0 to 7 stands for files a to h; ranks below likewise stand for 1 to 8.
    Names files;
    Names ranks;
};

const SpokenSquares FrenchSquares = {{"a", "bé", "cé", "dé", "e", "effe", "gé", "hache"},
                                     {"un", "deux", "trois", "quatre", "cinq", "six", "sept", "huit"}};
const SpokenSquares EnglishSquares = {{"a", "b", "c", "d", "e", "f", "g", "h"},
                                      {"one", "two", "three", "four", "five", "six", "seven", "eight"}};

// Built once on first call as a function-local static and looked up by language code; the "fr" and
// "en" rows are copies of the named tables.
const std::map<std::string, SpokenSquares>& coordinateRows() {
    static const std::map<std::string, SpokenSquares> rows = {
        {"fr", FrenchSquares},
        {"en", EnglishSquares},
        {"de",
         {{"a", "be", "ce", "de", "e", "ef", "ge", "ha"},
          {"eins", "zwei", "drei", "vier", "fünf", "sechs", "sieben", "acht"}}},
        {"es",
         {{"a", "be", "ce", "de", "e", "efe", "ge", "hache"},
          {"uno", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho"}}},
        {"hr",
         {{"a", "be", "ce", "de", "e", "ef", "ge", "ha"},
          {"jedan", "dva", "tri", "četiri", "pet", "šest", "sedam", "osam"}}},
        {"ru",
         {{"а", "бэ", "цэ", "дэ", "е", "эф", "гэ", "аш"},
          {"один", "два", "три", "четыре", "пять", "шесть", "семь", "восемь"}}},
        {"zh", {{"A", "B", "C", "D", "E", "F", "G", "H"}, {"一", "二", "三", "四", "五", "六", "七", "八"}}},
        {"ja",
         {{"エー", "ビー", "シー", "ディー", "イー", "エフ", "ジー", "エイチ"},
          {"一", "二", "三", "四", "五", "六", "七", "八"}}},
        {"hi",
         {{"ए", "बी", "सी", "डी", "ई", "एफ", "जी", "एच"},
          {"एक", "दो", "तीन", "चार", "पाँच", "छह", "सात", "आठ"}}},
        {"ar",
         {{"أي", "بي", "سي", "دي", "إي", "إف", "جي", "إتش"},
          {"واحد", "اثنان", "ثلاثة", "أربعة", "خمسة", "ستة", "سبعة", "ثمانية"}}},
    };
    return rows;
}

// The move-exercise words and examples of one language.
struct MoveWords {
    // The order is the order of the output, so the first word here is the list's first entry.
    std::array<const char*, 11> words;
    // Points at the same square names as the coordinate table, so move exercises speak squares the
    // same way as coordinate exercises do.
    const SpokenSquares* squares;
    std::array<const char*, 6> examples;
};

const MoveWords EnglishMoveWords = {
    {"king", "queen", "rook", "bishop", "knight", "pawn", "takes", "castle kingside", "castle queenside", "check",
     "checkmate"},
    &EnglishSquares,
    {"e4", "pawn e4", "knight f3", "bishop b5", "takes d5", "castle kingside"}};
const MoveWords FrenchMoveWords = {
    {"roi", "dame", "tour", "fou", "cavalier", "pion", "prend", "petit roque", "grand roque", "échec", "échec et mat"},
    &FrenchSquares,
    {"e4", "pion e4", "cavalier f3", "fou b5", "prend d5", "petit roque"}};

// French words only, whatever the locale; the count of 37 fixes where the squares begin in the
// move-comment list.
constexpr std::array<const char*, 37> MoveCommentWords = {
    "échecs", "échiquier", "roi", "dame", "tour", "fou", "cavalier", "pion", "petit roque", "grand roque",
    "échec", "échec et mat", "mat", "pat", "prise", "prend", "échange", "sacrifice", "fourchette", "clouage",
    "enfilade", "attaque à la découverte", "dégagement", "défense", "attaque", "tactique", "stratégie",
    "ouverture", "milieu de jeu", "finale", "colonne ouverte", "diagonale", "case faible", "avant-poste",
    "pion passé", "promotion", "zugzwang"};

// File 0 and rank 0 give "a1" and file 7 and rank 7 give "h8"; callers pass only 0 to 7.
std::string square(int file, int rank) { return {static_cast<char>('a' + file), static_cast<char>('1' + rank)}; }

// Joins the spoken file and rank with a space; French file 1, rank 0 gives "bé un".
std::string spokenSquare(const SpokenSquares& names, int file, int rank) {
    return std::string(names.files[static_cast<std::size_t>(file)]) + " " + names.ranks[static_cast<std::size_t>(rank)];
}

// Appends the 64 squares file by file: a1 to a8, then b1 to b8, up to h8.
void appendSquares(std::vector<std::string>& out) {
    for (int file = 0; file < 8; ++file)
        for (int rank = 0; rank < 8; ++rank) out.push_back(square(file, rank));
}

} // namespace

// Pieces are split only at "-", so "en_US" becomes the single piece "en_us", and an identifier
// with no non-empty piece falls back to "fr".
std::string dictationLanguage(const std::string& localeIdentifier) {
    const std::string lower = asciiLowercased(localeIdentifier);
    std::size_t at = 0;
    while (at < lower.size()) {
        std::size_t end = lower.find('-', at);
        if (end == std::string::npos) end = lower.size();
        // Empty pieces from a leading or doubled dash are skipped: "--ja" skips two empty pieces
        // and returns "ja".
        if (end > at) return lower.substr(at, end - at);
        at = end + 1;
    }
    return "fr";
}

std::vector<std::string> moveCommentContextualStrings() {
    std::vector<std::string> out(MoveCommentWords.begin(), MoveCommentWords.end());
    appendSquares(out);
    return out;
}

std::vector<std::string> coordinateContextualStrings(const std::string& localeIdentifier) {
    const auto& rows = coordinateRows();
    auto row = rows.find(dictationLanguage(localeIdentifier));
    // A language without a row, such as "pt", falls back to the French names.
    const SpokenSquares& names = row != rows.end() ? row->second : FrenchSquares;
    std::vector<std::string> out;
    for (int file = 0; file < 8; ++file)
        for (int rank = 0; rank < 8; ++rank) {
            out.push_back(square(file, rank));
            // Each square is followed by its spoken name, so every square takes two entries and b1
            // lands at index 16.
            out.push_back(spokenSquare(names, file, rank));
        }
    return out;
}

std::vector<std::string> chessMoveContextualStrings(const std::string& localeIdentifier) {
    // Only an exact "en" chooses English; "en_us" from "en_US" gets French.
    const MoveWords& words = dictationLanguage(localeIdentifier) == "en" ? EnglishMoveWords : FrenchMoveWords;
    std::vector<std::string> out(words.words.begin(), words.words.end());
    appendSquares(out);
    for (int file = 0; file < 8; ++file)
        for (int rank = 0; rank < 8; ++rank) out.push_back(spokenSquare(*words.squares, file, rank));
    // The six examples come last, after the 11 words, 64 squares and 64 spoken squares.
    out.insert(out.end(), words.examples.begin(), words.examples.end());
    return out;
}

} // namespace tavomac
