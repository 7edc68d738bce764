#include "platform/Keychain/KeychainText.h"
#include "platform/Keychain/FakeKeychainItems.h"

#include <gtest/gtest.h>

using namespace quillfen;

TEST(KeychainText, AnItemReadsAsItsTextNoneWhenMissingAndFailsOtherwise)
{
    FakeKeychainItems keychain;
    keychain.store("service", "token", "  text kept as stored\n");
    keychain.store("service", "empty", "");
    keychain.store("service", "binary", "\xFF\xFEkey");

    const auto text = readKeychainText(&keychain, "service", "token");
    ASSERT_TRUE(text);
    EXPECT_EQ(text.value(), "  text kept as stored\n");
    EXPECT_EQ(readKeychainText(&keychain, "service", "empty").value(), "") << "an empty item is an empty text";
    const auto missing = readKeychainText(&keychain, "service", "missing");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing.value().has_value());

    const auto binary = readKeychainText(&keychain, "service", "binary");
    ASSERT_FALSE(binary);
    EXPECT_EQ(binary.error().status, keychainStatus::success) << "found, but not UTF-8";

    for (const std::int32_t status : {keychainStatus::notAvailable, keychainStatus::authFailed, std::int32_t{-2070}}) {
        keychain.failRead = status;
        const auto failed = readKeychainText(&keychain, "service", "token");
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().status, status);
    }

    const auto noKeychain = readKeychainText(nullptr, "service", "token");
    ASSERT_FALSE(noKeychain);
    EXPECT_EQ(noKeychain.error().status, keychainStatus::notAvailable);
}

TEST(KeychainText, WellFormedUTF8)
{
    const std::vector<std::pair<std::string, bool>> cases{
        {"", true},
        {"plain ASCII", true},
        {std::string("a\0b", 3), true}, // U+0000 is a character
        {"\xC3\xA9t\xC3\xA9 \xE2\x80\x9C\xE2\x80\x9D \xF0\x9F\x94\x91", true}, // two, three and four bytes
        {"\xF4\x8F\xBF\xBF", true}, // U+10FFFF
        {"\x80", false}, // a lone continuation byte
        {"\xC3", false}, // cut short
        {"\xE2\x80", false},
        {"\xC0\xAF", false}, // overlong forms
        {"\xE0\x80\xAF", false},
        {"\xF0\x80\x80\xAF", false},
        {"\xED\xA0\x80", false}, // a surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xC3\x28", false}, // a lead byte without its continuation
        {"\xFF", false},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(isWellFormedUTF8(bytes), expected) << ::testing::PrintToString(bytes);
    }
}
