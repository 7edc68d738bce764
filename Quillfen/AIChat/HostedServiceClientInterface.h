#pragma once

#include <string>

namespace quillfen {

// What the application model needs of the hosted-service client (relayed chat, managed voice,
// vocabulary content): the program entry hands one to the model, which keeps it and passes it on.
class HalvaneHostedServiceClient {
public:
    enum class Environment { disabled, sandbox, live };

    virtual ~HalvaneHostedServiceClient() = default;
    virtual Environment environment() const = 0;
    virtual std::string baseURL() const = 0;
};

// The client until the chat engine provides it: the hosted service is switched off.
class DisabledHalvaneHostedServiceClient final : public HalvaneHostedServiceClient {
public:
    Environment environment() const override { return Environment::disabled; }
    std::string baseURL() const override { return {}; }
};

} // namespace quillfen
