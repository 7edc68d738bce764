#pragma once

#include "core/Date.h"
#include "core/Result.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillfen {

// What remains of a module's refresh `interval` since its cards last fetched, at `fetchedAt`, what they
// ask for now: a card made or shown again within it shows what was fetched and asks nothing before
// the rest has passed. Nothing when nothing was fetched, the interval has passed, or the fetch lies
// ahead of `now` (the clock was set back).
inline std::optional<std::chrono::nanoseconds> remainingRefreshInterval(
    std::optional<Date> fetchedAt, Date now, std::chrono::seconds interval)
{
    if (!fetchedAt) {
        return std::nullopt;
    }
    const double age = now - *fetchedAt;
    const double left = static_cast<double>(interval.count()) - age;
    if (age < 0 || left <= 0) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(left));
}

// What a card that loads from a service keeps of its refreshes.
struct CardRefreshState {
    bool isRefreshing = false;
    // The last refresh's failure while the card went on showing what it had.
    std::optional<std::string> refreshError;
    // The failure the card shows in place of what it loads.
    std::string failure;
};

// One refresh of such a card, with a secret from the keyring, for a result of `Value` or an error that
// has `isCancellation()` and `description()`. What the card around it does:
template <typename Value, typename Error> struct CardRefresh {
    using Outcome = Result<Value, Error>;

    // The card's refresh state; touched only while `alive` holds.
    CardRefreshState* state = nullptr;
    std::weak_ptr<bool> alive;
    // The secret, or nothing when the keyring has none (or cannot be read).
    std::function<std::optional<std::string>()> readSecret;
    // The card's failure without a secret.
    std::string missingSecret;
    // Whether the card shows what an earlier refresh loaded.
    std::function<bool()> showsLoaded;
    std::function<void()> showLoading;
    // The card fails: what it showed goes.
    std::function<void()> showFailed;
    // Asks the service (on copies, so that the card may go meanwhile).
    std::function<QCoro::Task<Outcome>(std::string secret)> fetch;
    // Whether the answer is still wanted once it comes (not cancelled, still the same request).
    std::function<bool()> stillWanted;
    std::function<void(const Value&)> apply;
    // Given the answer when the card went meanwhile (optional).
    std::function<void(const Outcome&)> whenGone;
    std::function<void()> changed;
};

// The refresh flow the service cards share: nothing while another refresh runs; without the secret the
// card fails with `missingSecret` and nothing is asked; the card shows its loading line unless it shows
// something; an answer that is still wanted is applied; a failure that is not a cancellation becomes
// the refresh error while the card shows something, and the card's failure otherwise.
template <typename Value, typename Error> QCoro::Task<> runCardRefresh(CardRefresh<Value, Error> refresh)
{
    CardRefreshState& state = *refresh.state;
    if (state.isRefreshing) {
        co_return;
    }
    const std::optional<std::string> secret = refresh.readSecret();
    if (!secret) {
        refresh.showFailed();
        state.failure = refresh.missingSecret;
        refresh.changed();
        co_return;
    }
    state.isRefreshing = true;
    state.refreshError.reset();
    if (!refresh.showsLoaded()) {
        refresh.showLoading();
    }
    refresh.changed();

    auto fetching = refresh.fetch(*secret);
    const Result<Value, Error> outcome = co_await std::move(fetching);
    if (!refresh.alive.lock()) {
        if (refresh.whenGone) {
            refresh.whenGone(outcome);
        }
        co_return;
    }
    state.isRefreshing = false;
    const bool wanted = refresh.stillWanted();
    if (outcome) {
        if (wanted) {
            refresh.apply(outcome.value());
        }
    } else if (wanted && !outcome.error().isCancellation()) {
        std::string message = outcome.error().description();
        if (refresh.showsLoaded()) {
            state.refreshError = std::move(message);
        } else {
            refresh.showFailed();
            state.failure = std::move(message);
        }
    }
    refresh.changed();
}

} // namespace quillfen
