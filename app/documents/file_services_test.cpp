// The shared file operations on real temporary folders.
#include "app/documents/file_services.h"

#include "app/platform/base64.h"
#include "app/platform/secure_random.h"
#include "app/tests/test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace tavomac {
namespace {

namespace fs = std::filesystem;

// With an isolated home, the path must be the data home's TavoMac folder plus the subfolder, and
// computing it must leave that folder absent on disk.
TEST(FileServices, SupportFolderIsComputedUnderTheDataFolderAndNeverCreated) {
    testing::IsolatedHome home;
    EXPECT_EQ(appSupportDirectoryURL("Auto-tests"), home.dataHome() / "TavoMac" / "Auto-tests");
    EXPECT_FALSE(fs::exists(home.dataHome() / "TavoMac"));
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // With both XDG_DATA_HOME and HOME unset, no data folder can be found, so no path is expected.
    EXPECT_EQ(appSupportDirectoryURL("Auto-tests"), std::nullopt);
}

TEST(FileServices, DataURLsUseOnlyTheStrictBase64AfterTheFirstComma) {
    struct Case { const char* url; std::optional<std::string> bytes; };
    // Each case pairs a URL with the bytes expected from the text after its first comma, or with
    // nullopt where decoding must fail, such as a newline inside the Base64 or no comma at all.
    const Case cases[] = {
        {"data:image/jpeg;base64,QUJD", "ABC"},
        {"anything,QUJD", "ABC"},                 // the part before the comma is not examined
        {"x,QUJD,", std::nullopt},                // a second comma is Base64 text, and invalid
        {"data:image/png;base64,QU\nJD", std::nullopt},
        {"QUJD", std::nullopt},                   // no comma
        {"data:,", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto bytes = platform::dataURLBytes(c.url);
        // Presence is compared first, so the dereference below only runs when both sides hold
        // bytes.
        ASSERT_EQ(bytes.has_value(), c.bytes.has_value());
        if (bytes) {
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *c.bytes);
        }
    }
}

TEST(FileServices, UuidTextsAreUpperCaseVersion4AndDistinct) {
    platform::SystemSecureRandom random;
    // The version digit must be 4 and the variant digit 8, 9, A or B, with upper-case hex only.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const auto text = platform::newUuidText(random);
        EXPECT_TRUE(std::regex_match(text, form)) << text;
        seen.insert(text);
    }
    // Fifty distinct entries in the set show that none of the fifty generated texts repeated.
    EXPECT_EQ(seen.size(), 50u);
    // Even with the scripted random source set to fail, newUuidText must still return text of the
    // same form.
    platform::ScriptedSecureRandom failing({1});
    failing.setFailing(true);
    EXPECT_TRUE(std::regex_match(platform::newUuidText(failing), form));
}

} // namespace
} // namespace tavomac
