// Where the key may be sent, and what of it a service message may keep.
#include "app/coach/ai_service.h"

#include <gtest/gtest.h>

namespace tavomac {
namespace {

// Trailing slashes of the address path are dropped before the request path is appended. The scheme
// comes back lowercase while the host keeps its case. The loopback check uses the lowercased host,
// so LocalHost passes, but other loopback numbers and longer names starting with localhost do not.
// User information, a query, a non-http scheme or no scheme refuses the address.
TEST(AIServiceAddress, OnlyHttpsOrThisMachineMayReceiveTheKey) {
    struct Case {
        const char* address;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"https://api.openai.com", "https://api.openai.com/v1/responses"},
        {"https://api.openai.com/", "https://api.openai.com/v1/responses"},
        {"https://proxy.example:8443/openai/", "https://proxy.example:8443/openai/v1/responses"},
        {"HTTPS://API.EXAMPLE.COM", "https://API.EXAMPLE.COM/v1/responses"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/v1/responses"},
        {"http://[::1]:9", "http://[::1]:9/v1/responses"},
        {"http://LocalHost", "http://LocalHost/v1/responses"},
        {"http://api.openai.com", std::nullopt},
        {"http://127.0.0.2", std::nullopt},
        {"http://localhost.evil.example", std::nullopt},
        {"https://user:pw@api.openai.com", std::nullopt},
        {"https://api.openai.com/?x=1", std::nullopt},
        {"ftp://api.openai.com", std::nullopt},
        {"api.openai.com", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(aiServiceURL(c.address, AIResponsesPath), c.url);
    }
}

// Only a string that is not blank after trimming replaces the default; a number or whitespace-only
// text falls back, and a kept value loses its surrounding blanks.
TEST(AIServiceAddress, TheBundlePropertyOrTheDefault) {
    platform::HeadlessBundleInfo bundle;
    EXPECT_EQ(aiServiceAddress(bundle), "https://api.openai.com");
    bundle.properties[AIServiceAddressProperty] = " \n";
    EXPECT_EQ(aiServiceAddress(bundle), "https://api.openai.com");
    bundle.properties[AIServiceAddressProperty] = 7;
    EXPECT_EQ(aiServiceAddress(bundle), "https://api.openai.com");
    bundle.properties[AIServiceAddressProperty] = " http://127.0.0.1:9 ";
    EXPECT_EQ(aiServiceAddress(bundle), "http://127.0.0.1:9");
}

TEST(ScrubbedServiceMessage, TheKeyAndRunsOfItsEndsBecomeStars) {
    // 29 characters: an 8-character prefix, 16 letters, a dash and 4 letters.
    const std::string key = "sk-proj-ABCDEFGHIJKLMNOP-wxyz";
    struct Case {
        std::string message;
        std::string scrubbed;
    };
    // In the first case, the prefix run stops at the first star after 8 key characters and becomes
    // three stars. The eight stars pass as they are, and wxyz matches the key's last 4 and becomes
    // three more: 14 stars in all.
    const Case cases[] = {
        {"Incorrect API key provided: sk-proj-********wxyz.", "Incorrect API key provided: **************."},
        {"key " + key + " refused", "key *** refused"},
        {"three: sk-, xyz; four: sk-p, -wxyz", "three: sk-, xyz; four: ***, ***"},
        {"middle runs stay: ABCDEFGH", "middle runs stay: ABCDEFGH"},
        {"no key here", "no key here"},
        {"echoed: SK-PROJ-ABCDEFGHIJKLMNOP-WXYZ!", "echoed: ***!"},
        {"split: sk-proj- ABCD EFGH\tIJKL MNOP-wxyz end", "split: *** end"},
        {"spaced: s k - p r o j", "spaced: ***"},
        {"upper end: -WXYZ.", "upper end: ***."},
        {"words stay: the sky is blue", "words stay: the sky is blue"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(scrubbedServiceMessage(c.message, key), c.scrubbed) << c.message;
    EXPECT_EQ(scrubbedServiceMessage("abc", "abc"), "abc"); // a key too short to have fragments
}

} // namespace
} // namespace tavomac
