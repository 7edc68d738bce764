#pragma once

#include "platform/Keychain/KeychainItems.h"

namespace quillfen {

// No keyring at all: every call answers "not available", so every stored secret counts as absent.
// What a model uses when it is given no keyring.
class UnavailableKeychainItems final : public KeychainItems {
public:
    KeychainReadResult readItem(const std::string&, const std::string&) const override
    {
        return {keychainStatus::notAvailable, std::nullopt};
    }
    std::int32_t addItem(const std::string&, const std::string&, const std::vector<std::byte>&) override
    {
        return keychainStatus::notAvailable;
    }
    std::int32_t updateItem(const std::string&, const std::string&, const std::vector<std::byte>&) override
    {
        return keychainStatus::notAvailable;
    }
    std::int32_t deleteItem(const std::string&, const std::string&) override { return keychainStatus::notAvailable; }
};

} // namespace quillfen
