/*
 * Checks the six shared sort orders and stableSortBy by building small vectors, sorting them in
 * place and comparing the result with the expected order. The helpers place text lines by their
 * centre and rectangles by their top, so each test states the quantity the rule compares. For the
 * two tolerance rules, whose answers can be inconsistent, the tests require only a permutation of
 * the input. The random inputs use fixed seeds, so every run sees the same data.
 */
#include "app/documents/sort_orders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace tavomac {
namespace {

// The sort compares these centres, so midY is the value the 0.012 tolerance applies to:
// line(0.511, …) and line(0.500, …) differ by 0.011 and count as one visual line.
RecognizedTextLine line(double midY, double minX, std::string text) {
    // A box of height 0.01 centred on midY.
    return RecognizedTextLine{NormalizedRect{minX, midY - 0.005, 0.2, 0.01}, std::move(text)};
}

// minY is 1 - top - 0.2, so maxY is 1 - top and the rule's 1 - maxY gives top back. For example,
// rect(0.1, …) spans y 0.7 to 0.8 and has top 0.1.
ChessBookRectangleCandidate rect(double top, double minX, float confidence = 0.5f) {
    const double height = 0.2;
    return ChessBookRectangleCandidate{NormalizedRect{minX, 1.0 - top - height, 0.2, height}, confidence};
}

// Keeps input order, so the result can be compared directly with an expected vector of texts.
std::vector<std::string> texts(const std::vector<RecognizedTextLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
}

TEST(SortOrders, StringsAscendingByCodePoints) {
    std::vector<std::string> v = {"b2", "a", "b10", "B", "\xC3\xA9", "e"};
    sortStringsAscending(v);
    EXPECT_EQ(v, (std::vector<std::string>{"B", "a", "b10", "b2", "e", "\xC3\xA9"}));
}

// "/s/z.pgn" comes first only because the whole path is compared.
TEST(SortOrders, UrlsByLocalizedPathTakeDigitRunsByValue) {
    std::vector<std::filesystem::path> v = {"/t/b10.pgn", "/t/b2.pgn", "/t/a.pgn", "/s/z.pgn"};
    sortURLsByLocalizedPath(v);
    EXPECT_EQ(v, (std::vector<std::filesystem::path>{"/s/z.pgn", "/t/a.pgn", "/t/b2.pgn", "/t/b10.pgn"}));
    // The full path is the key, not the file name.
    std::vector<std::filesystem::path> w = {"/b/a.pgn", "/a/z.pgn"};
    sortURLsByLocalizedPath(w);
    EXPECT_EQ(w.front(), "/a/z.pgn");
}

TEST(SortOrders, EntriesByFileNameWithMissingNamesFirst) {
    std::vector<nlohmann::json> v = {
        {{"fileName", "b.pdf"}, {"id", 1}},
        {{"id", 2}},
        {{"fileName", "B.pdf"}, {"id", 3}},
        {{"fileName", 12}, {"id", 4}},
        {{"fileName", "a.pdf"}, {"id", 5}},
    };
    sortEntriesByFileName(v);
    std::vector<int> ids;
    for (const auto& e : v) ids.push_back(e["id"]);
    // Ids 2 (no name) and 4 (numeric name) both sort as "" and keep their input order. Then come
    // "B.pdf", "a.pdf" and "b.pdf" in code-point order.
    EXPECT_EQ(ids, (std::vector<int>{2, 4, 3, 5, 1}));
}

TEST(SortOrders, NewestFirstWithMissingAsZeroInInputOrder) {
    std::vector<nlohmann::json> v = {
        {{"addedAt", 0}, {"id", "zero"}},
        {{"id", "missing"}},
        {{"addedAt", 1}, {"id", "one"}},
        {{"addedAt", "5"}, {"id", "text"}},
    };
    sortEntriesNewestFirst(v);
    std::vector<std::string> ids;
    for (const auto& e : v) ids.push_back(e["id"]);
    // Only "one" has a key above 0. The integer 0, the missing key and the text "5" all count as
    // 0, so those three keep their input order.
    EXPECT_EQ(ids, (std::vector<std::string>{"one", "zero", "missing", "text"}));
}

TEST(SortOrders, TextLinesWithinToleranceGoLeftToRight) {
    // Tops 0.011 apart are one visual line: ordered by minX although the right
    // one is higher.
    std::vector<RecognizedTextLine> v = {line(0.511, 0.6, "right"), line(0.500, 0.1, "left")};
    sortRecognizedTextLines(v);
    EXPECT_EQ(texts(v), (std::vector<std::string>{"left", "right"}));
    // Tops 0.013 apart are two lines: the higher one first whatever its minX.
    std::vector<RecognizedTextLine> w = {line(0.500, 0.1, "lower"), line(0.513, 0.6, "higher")};
    sortRecognizedTextLines(w);
    EXPECT_EQ(texts(w), (std::vector<std::string>{"higher", "lower"}));
    // Equal minX within a line keeps input order.
    std::vector<RecognizedTextLine> s = {line(0.5, 0.1, "first"), line(0.505, 0.1, "second")};
    sortRecognizedTextLines(s);
    EXPECT_EQ(texts(s), (std::vector<std::string>{"first", "second"}));
}

// The helper stores confidence, but these cases compare only the boxes, so its default is enough.
TEST(SortOrders, RectanglesWithinToleranceGoLeftToRight) {
    std::vector<ChessBookRectangleCandidate> v = {rect(0.139, 0.7), rect(0.100, 0.1)};
    // Tops 0.039 apart: one row, by minX.
    sortRectangleCandidates(v);
    // The tops differ by 0.039, which is not more than 0.04, so minX decides and 0.1 comes first.
    EXPECT_DOUBLE_EQ(v[0].box.minX(), 0.1);
    // Tops 0.041 apart: the upper one (smaller top) first.
    std::vector<ChessBookRectangleCandidate> w = {rect(0.141, 0.1), rect(0.100, 0.7)};
    sortRectangleCandidates(w);
    EXPECT_DOUBLE_EQ(w[0].box.minX(), 0.7);
}

TEST(SortOrders, EmptyAndSingleSequencesAreUnchanged) {
    std::vector<std::string> empty;
    sortStringsAscending(empty);
    EXPECT_TRUE(empty.empty());
    std::vector<RecognizedTextLine> one = {line(0.3, 0.3, "only")};
    sortRecognizedTextLines(one);
    EXPECT_EQ(texts(one), (std::vector<std::string>{"only"}));
    std::vector<nlohmann::json> none;
    sortEntriesNewestFirst(none);
    EXPECT_TRUE(none.empty());
}

TEST(SortOrders, NonTransitiveToleranceIsSafeAndStable) {
    // Three lines 0.010 apart each: the rule separates the first and the third
    // only. Any stable sort result is acceptable; it must be a permutation.
    std::vector<RecognizedTextLine> v = {line(0.50, 0.9, "a"), line(0.51, 0.5, "b"), line(0.52, 0.1, "c")};
    sortRecognizedTextLines(v);
    auto t = texts(v);
    std::sort(t.begin(), t.end());
    EXPECT_EQ(t, (std::vector<std::string>{"a", "b", "c"}));

    // Many lines on a dense grid of centres: an inconsistent rule everywhere.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> y(0.0, 0.05), x(0.0, 1.0);
    std::vector<RecognizedTextLine> many;
    for (int i = 0; i < 2000; ++i) many.push_back(line(y(random), x(random), std::to_string(i)));
    sortRecognizedTextLines(many);
    ASSERT_EQ(many.size(), 2000u);
    std::vector<int> seen;
    // Sorting the recovered indices and matching them to 0..1999 shows that nothing was lost or
    // duplicated.
    for (const auto& l : many) seen.push_back(std::stoi(l.text));
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);

    std::vector<ChessBookRectangleCandidate> rects;
    // The confidence carries the index, but only the size is checked here.
    for (int i = 0; i < 500; ++i) rects.push_back(rect(y(random), x(random), static_cast<float>(i)));
    sortRectangleCandidates(rects);
    EXPECT_EQ(rects.size(), 500u);
}

TEST(SortOrders, StableSortByIsStableAndSortsLikeTheStandardOne) {
    std::mt19937 random(7);
    std::vector<std::pair<int, int>> v;
    // Twenty keys over 1000 elements give many ties. Equal second members in both results show
    // that ties keep their input order.
    for (int i = 0; i < 1000; ++i) v.emplace_back(static_cast<int>(random() % 20), i);
    auto expected = v;
    std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first < b.first; });
    stableSortBy(v, [](auto& a, auto& b) { return a.first < b.first; });
    EXPECT_EQ(v, expected);
}

} // namespace
} // namespace tavomac
