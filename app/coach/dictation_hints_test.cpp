/*
 * Checks the three hint lists by their sizes and by the entries at the positions where each
 * section begins and ends, which follow from the fixed counts of words, squares and spoken
 * squares. The coordinate and move tests run through several locales to cover language choice,
 * including the French fallback, the "_" separator and dashes without a language before them.
 */
#include "app/coach/dictation_hints.h"

#include <gtest/gtest.h>

namespace tavomac {
namespace {

TEST(DictationHints, MoveCommentList) {
    const auto list = moveCommentContextualStrings();
    ASSERT_EQ(list.size(), 101u);
    EXPECT_EQ(list.front(), "échecs");
    // Index 36 is the last of the 37 words, and the squares begin at 37.
    EXPECT_EQ(list[36], "zugzwang");
    EXPECT_EQ(list[37], "a1");
    EXPECT_EQ(list[38], "a2");
    // b1 comes after the eight a-squares: 37 + 8 = 45.
    EXPECT_EQ(list[45], "b1");
    EXPECT_EQ(list.back(), "h8");
}

TEST(DictationHints, CoordinateListByLanguage) {
    struct Case {
        const char* locale;
        const char* second;  // the spoken a1
        const char* fourth;  // the spoken a2
        const char* tenth;   // the spoken b1
        const char* last;    // the spoken h8
    };
    // Each expected spoken square follows from the language the locale reduces to, with French for
    // "pt", "en_us" and the empty locale.
    const Case cases[] = {
        {"de", "a eins", "a zwei", "be eins", "ha acht"},
        {"de-AT", "a eins", "a zwei", "be eins", "ha acht"},
        {"pt-BR", "a un", "a deux", "bé un", "hache huit"},   // no Portuguese row
        {"en_US", "a un", "a deux", "bé un", "hache huit"},   // "_" keeps it whole
        {"", "a un", "a deux", "bé un", "hache huit"},
        {"EN-gb", "a one", "a two", "b one", "h eight"},
        {"ru-RU", "а один", "а два", "бэ один", "аш восемь"},
        {"--ja", "エー 一", "エー 二", "ビー 一", "エイチ 八"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const auto list = coordinateContextualStrings(c.locale);
        ASSERT_EQ(list.size(), 128u);
        EXPECT_EQ(list[0], "a1");
        EXPECT_EQ(list[1], c.second);
        EXPECT_EQ(list[2], "a2");
        EXPECT_EQ(list[3], c.fourth);
        // Index 16 holds b1 because each of the eight a-squares takes two entries.
        EXPECT_EQ(list[16], "b1");
        EXPECT_EQ(list[17], c.tenth);
        EXPECT_EQ(list[126], "h8");
        EXPECT_EQ(list[127], c.last);
    }
}

TEST(DictationHints, MoveListEnglishOnlyForEnglish) {
    struct Case {
        const char* locale;
        const char* firstWord;
        const char* firstSpoken;
        const char* lastSpoken;
        const char* lastExample;
    };
    const Case cases[] = {
        {"en-GB", "king", "a one", "h eight", "castle kingside"},
        {"en", "king", "a one", "h eight", "castle kingside"},
        {"es-ES", "roi", "a un", "hache huit", "petit roque"},
        {"en_US", "roi", "a un", "hache huit", "petit roque"},
        {"", "roi", "a un", "hache huit", "petit roque"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const auto list = chessMoveContextualStrings(c.locale);
        ASSERT_EQ(list.size(), 145u);
        EXPECT_EQ(list[0], c.firstWord);
        // 11 words put a1 at 11 and h8 at 11 + 63 = 74; the spoken squares then run from 75 to 138
        // and the examples from 139 to 144.
        EXPECT_EQ(list[11], "a1");
        EXPECT_EQ(list[74], "h8");
        EXPECT_EQ(list[75], c.firstSpoken);
        EXPECT_EQ(list[138], c.lastSpoken);
        EXPECT_EQ(list[139], "e4");
        EXPECT_EQ(list[144], c.lastExample);
    }
}

} // namespace
} // namespace tavomac
