#pragma once

#include <string>

namespace quillfen {

// The error with which the router, its handlers and the native-tool adapters refuse a request.
struct AIAppControlError {
    enum class Case { missing, invalid, unavailable };
    Case kind = Case::invalid;
    std::string payload;

    static AIAppControlError missing(std::string name) { return {Case::missing, std::move(name)}; }
    static AIAppControlError invalid(std::string message) { return {Case::invalid, std::move(message)}; }
    static AIAppControlError unavailable(std::string sentence) { return {Case::unavailable, std::move(sentence)}; }
    // A waiting command whose chat turn the user stopped.
    static AIAppControlError stopped() { return unavailable("The command was stopped."); }

    std::string errorDescription() const
    {
        switch (kind) {
        case Case::missing:
            return "The app action requires '" + payload + "'.";
        case Case::invalid:
            return "Invalid app action: " + payload;
        case Case::unavailable:
            break;
        }
        return payload;
    }

    bool operator==(const AIAppControlError&) const = default;
};

} // namespace quillfen
