/*
 * Tests the text helpers and the JSON writers against fixed outputs. The text cases cover Unicode
 * trimming, trimming of given ASCII bytes, ASCII and full lower-casing, strict UTF-8 validation,
 * replacement of invalid bytes one by one, and grapheme-based prefixes, suffixes and counts. The
 * JSON cases pin the pretty sorted layout and shortest round-trip numbers. They also check that
 * the strict writers refuse non-finite numbers and invalid UTF-8, while pageJson always yields
 * text and reports which kinds of value it replaced.
 */
#include "app/base/page_json.h"
#include "app/base/platform_json.h"
#include "app/base/text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavomac {
namespace {

TEST(Text, TrimsUnicodeWhitespaceAndNewlinesAtBothEnds) {
    EXPECT_EQ(trimWhitespaceAndNewlines("  basesView\n"), "basesView");
    EXPECT_EQ(trimWhitespaceAndNewlines("\t\r\n"), "");
    EXPECT_EQ(trimWhitespaceAndNewlines(""), "");
    EXPECT_EQ(trimWhitespaceAndNewlines("a b"), "a b");
    EXPECT_EQ(trimWhitespaceAndNewlines("\xC2\xA0x\xE2\x80\x83"), "x");      // no-break space, em space
    EXPECT_EQ(trimWhitespaceAndNewlines("\xE3\x80\x80" "é\xE2\x80\xA9"), "é"); // ideographic space, paragraph separator
    // The lone 0xFF byte is not white space and decodes as invalid, so both trimming loops stop at
    // it and only the spaces beside it go.
    EXPECT_EQ(trimWhitespaceAndNewlines(" \xff "), "\xff");                    // bad bytes are kept
}

TEST(Text, TrimsTheGivenCharactersAtBothEndsOnly) {
    struct Case {
        const char* text;
        const char* characters;
        const char* trimmed;
    };
    const Case cases[] = {
        {"--Base-Tavo--", "-", "Base-Tavo"},   // kept inside
        {"._-run_-.", ".-_", "run"},
        {"----", "-", ""},                      // nothing left
        {"", "-", ""},
        {" \tligne\r\n", " \t\r\n", "ligne"},
        {"pgn", ".", "pgn"},                    // nothing to trim
        {".é.", ".", "é"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trimmingCharacters(c.text, c.characters), c.trimmed);
    }
}

TEST(Text, Lowercasing) {
    // asciiLowercased leaves both bytes of É alone, while lowercased maps it to é.
    EXPECT_EQ(asciiLowercased("HaTcH É"), "hatch É");
    EXPECT_EQ(lowercased("HaTcH É"), "hatch é");
}

TEST(Text, Utf8Validity) {
    EXPECT_TRUE(isValidUtf8("plain é ♞ \xF0\x9F\x98\x80"));
    EXPECT_FALSE(isValidUtf8("\xff"));
    EXPECT_FALSE(isValidUtf8("\xC3"));          // cut short
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));      // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // surrogate
    EXPECT_FALSE(isValidUtf8("\xF5\x80\x80\x80")); // past U+10FFFF
}

TEST(Text, InvalidUtf8BytesBecomeReplacementCharacters) {
    struct Case { const char* text; const char* made; };
    const Case cases[] = {
        {"plain é ♞ \xF0\x9F\x98\x80", "plain é ♞ \xF0\x9F\x98\x80"},
        {"partie-\xe9.pgn", "partie-\uFFFD.pgn"},         // Latin-1 "é"
        {"a\xC3", "a\uFFFD"},                            // cut short at the end
        {"\xC0\xAF", "\uFFFD\uFFFD"},                  // overlong: each byte
        {"\xED\xA0\x80x", "\uFFFD\uFFFD\uFFFDx"},    // surrogate
        {"\xC3\xA9\xff\xC3\xA9", "é\uFFFDé"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string made = utf8WithReplacementCharacters(c.text);
        EXPECT_EQ(made, c.made);
        // Every result must itself be valid UTF-8, so replacement never leaves an invalid sequence
        // behind.
        EXPECT_TRUE(isValidUtf8(made));
    }
}

TEST(Text, PrefixesAndSuffixesCountUserPerceivedCharacters) {
    struct Case { const char* text; std::size_t n; const char* prefix; const char* suffix; };
    const Case cases[] = {
        {"échecs", 2, "éc", "cs"},
        {"échecs", 0, "", ""},
        {"échecs", 99, "échecs", "échecs"},
        {"e\xCC\x81t\xC3\xA9", 1, "e\xCC\x81", "\xC3\xA9"},                 // e + combining acute stays whole
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDok", 1, "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "k"}, // emoji with skin tone
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7x", 1, "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", "x"}, // a flag
        {"", 3, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stringPrefix(c.text, c.n), c.prefix);
        EXPECT_EQ(stringSuffix(c.text, c.n), c.suffix);
    }
    // é takes two bytes, so the two-character prefix "éc" is three bytes long.
    EXPECT_EQ(stringPrefix("échecs", 2).size(), 3u);
    // With one byte per character, a 300-character ASCII text cut at 180 gives exactly 180 bytes.
    EXPECT_EQ(stringPrefix(std::string(300, 'a'), 180), std::string(180, 'a'));
}

TEST(Text, CountsUserPerceivedCharacters) {
    EXPECT_EQ(characterCount(""), 0u);
    EXPECT_EQ(characterCount("échecs"), 6u);
    EXPECT_EQ(characterCount("e\xCC\x81t\xC3\xA9"), 3u);
    // The emoji with its skin-tone modifier counts as one character, then o and k follow, giving
    // 3.
    EXPECT_EQ(characterCount("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDok"), 3u);
}

TEST(PlatformJson, PrettySortedForm) {
    nlohmann::json value = {{"b", nlohmann::json::array({1, 2.5})}, {"a", {{"z", nullptr}, {"y", false}}},
                            {"c", nlohmann::json::object()}, {"d", nlohmann::json::array()}};
    // Members come out sorted by name, with two-space indentation and " : " between name and
    // value. An empty object or array is written with a blank line inside its brackets.
    EXPECT_EQ(*prettySortedJson(value),
              "{\n"
              "  \"a\" : {\n"
              "    \"y\" : false,\n"
              "    \"z\" : null\n"
              "  },\n"
              "  \"b\" : [\n"
              "    1,\n"
              "    2.5\n"
              "  ],\n"
              "  \"c\" : {\n\n  },\n"
              "  \"d\" : [\n\n  ]\n"
              "}");
}

TEST(PlatformJson, NumbersInShortestRoundTripDigits) {
    EXPECT_EQ(shortestDouble(-238.0), "-238");
    // These seventeen significant digits are what the test expects as the shortest form that reads
    // back to this double.
    EXPECT_EQ(shortestDouble(484.80000000000007), "484.80000000000007");
    EXPECT_EQ(shortestDouble(0.1), "0.1");
    // Parsing the text back must give exactly the same double.
    EXPECT_EQ(std::stod(shortestDouble(-2516.8)), -2516.8);
}

TEST(PlatformJson, RefusesWhatThePlatformWriterRefuses) {
    // NaN and infinity have no JSON form, and a string with a cut UTF-8 sequence is refused the
    // same way, so the strict writers give nothing.
    EXPECT_EQ(prettySortedJson({{"x", std::nan("")}}), std::nullopt);
    EXPECT_EQ(compactJson({{"x", INFINITY}}), std::nullopt);
    EXPECT_EQ(compactJson({{"x", std::string("\xc3")}}), std::nullopt);
    // Compact output also sorts members, escapes the quote and the newline, and passes é through
    // as UTF-8.
    EXPECT_EQ(compactJson({{"b", 1}, {"a", "é\"\n"}}), "{\"a\":\"é\\\"\\n\",\"b\":1}");
}

TEST(PlatformJson, PageJsonIsAlwaysWrittenAndSaysWhatItMended) {
    struct Case {
        const char* label;
        nlohmann::json value;
        std::string text;
        bool replacedText;
        bool replacedNumber;
    };
    // Each case gives the exact output and which of the two flags must be set; repaired() must be
    // true when either one is.
    const Case cases[] = {
        {"valid", {{"b", 1}, {"a", "é"}}, "{\"a\":\"é\",\"b\":1}", false, false},
        // The bytes of utf8WithReplacementCharacters: one U+FFFD per byte
        // that begins no valid sequence, a cut sequence included.
        {"a Latin-1 name", {{"path", std::string("/t/\xe9" "chec.pgn")}}, "{\"path\":\"/t/\uFFFDchec.pgn\"}", true, false},
        {"a cut sequence", nlohmann::json::array({std::string("\xe9\x80"), "ok"}), "[\"\uFFFD\uFFFD\",\"ok\"]", true, false},
        {"a member name", {{std::string("\xff"), 1}}, "{\"\uFFFD\":1}", true, false},
        {"deep inside", {{"a", {{"b", nlohmann::json::array({std::string("x\xc3")})}}}}, "{\"a\":{\"b\":[\"x\uFFFD\"]}}",
         true, false},
        {"not finite", {{"x", INFINITY}, {"y", std::nan("")}, {"z", 0.5}}, "{\"x\":null,\"y\":null,\"z\":0.5}", false, true},
        {"both", nlohmann::json::array({-INFINITY, std::string("\x80")}), "[null,\"\uFFFD\"]", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const PageJson written = pageJson(c.value);
        EXPECT_EQ(written.text, c.text);
        EXPECT_EQ(written.replacedText, c.replacedText);
        EXPECT_EQ(written.replacedNumber, c.replacedNumber);
        EXPECT_EQ(written.repaired(), c.replacedText || c.replacedNumber);
    }
}

} // namespace
} // namespace tavomac
