#pragma once

#include "Quillfen/AIChat/HostedServiceClient.h"
#include "Quillfen/AIChat/HostedServiceKeychainStore.h"
#include "platform/Keychain/FakeKeychainItems.h"
#include "tests/peers/LoopbackHttpPeer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace quillfen::testing {

// A known identity, as the keyring holds it and as it travels.
inline const char* const knownInstallationID = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
inline const char* const knownInstallationIDOnTheWire = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
inline const char* const knownDeviceSecret = "Abc-def_GHI0123456789jklmnopqrstuvwxyzABCDE";

inline std::string storedIdentityText(const std::string& id, const std::string& secret)
{
    return nlohmann::json{{"installationID", id}, {"deviceSecret", secret}}.dump();
}

inline std::string identityAccount(HostedServiceEnvironment environment)
{
    return HostedServiceKeychainStore::account(environment);
}

// Puts the known identity into the fake keyring under an environment's item.
inline void storeKnownIdentity(FakeKeychainItems& keychain, HostedServiceEnvironment environment)
{
    keychain.store(HostedServiceKeychainStore::defaultService, identityAccount(environment),
        storedIdentityText(knownInstallationID, knownDeviceSecret));
}

// A client of `environment` at `baseURL` whose identity lives in `keychain`, with its own reply limit
// when one is given.
inline HostedServiceClient makeHostedClient(HostedServiceEnvironment environment, const std::string& baseURL,
    std::shared_ptr<KeychainItems> keychain, std::shared_ptr<HttpTransport> transport,
    std::optional<std::chrono::milliseconds> replyTimeLimit = std::nullopt)
{
    auto access = std::make_shared<HalvaneSystemDeviceKeychainAccess>(std::move(keychain));
    auto store = std::make_shared<HostedServiceKeychainStore>(environment, std::move(access));
    return HostedServiceClient(
        HostedServiceConfiguration{baseURL, environment}, std::move(store), std::move(transport), replyTimeLimit);
}

// The error of a failed hosted operation when it is the client's own, else nothing.
inline std::optional<HostedServiceError> hostedErrorOf(const HostedServiceFailure& failure)
{
    if (const auto* error = std::get_if<HostedServiceError>(&failure)) {
        return *error;
    }
    return std::nullopt;
}

} // namespace quillfen::testing
