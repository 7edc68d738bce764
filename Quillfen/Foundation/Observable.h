#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class QObject;

namespace quillfen {

namespace detail {

// The observers of one observable value. Shared with the connections, which hold it weakly, so a
// connection may outlive its observable.
struct ObserverList {
    std::vector<std::pair<std::uint64_t, std::function<void()>>> entries;
    std::uint64_t nextId = 1;

    std::uint64_t add(std::function<void()> callback);
    void remove(std::uint64_t id);
    // Calls every observer registered when the call starts and still registered when its turn comes.
    void notify();
};

} // namespace detail

// An observer's registration: the observer is removed when this is destroyed or disconnected.
class [[nodiscard]] ObserverConnection {
public:
    ObserverConnection() = default;
    ObserverConnection(std::weak_ptr<detail::ObserverList> list, std::uint64_t id);
    ObserverConnection(ObserverConnection&& other) noexcept;
    ObserverConnection& operator=(ObserverConnection&& other) noexcept;
    ObserverConnection(const ObserverConnection&) = delete;
    ObserverConnection& operator=(const ObserverConnection&) = delete;
    ~ObserverConnection();

    void disconnect();
    bool connected() const;

private:
    std::weak_ptr<detail::ObserverList> m_list;
    std::uint64_t m_id = 0;
};

// What every observable value shares: its observers and the recording of reads.
class ObservableBase {
public:
    ObservableBase() = default;
    ObservableBase(const ObservableBase&) = delete;
    ObservableBase& operator=(const ObservableBase&) = delete;

    // `onChange` runs after every announced change, once the new value is in place.
    ObserverConnection observe(std::function<void()> onChange) const;
    // The same, for as long as `context` lives; the observer is removed when `context` is destroyed.
    void observe(QObject* context, std::function<void()> onChange) const;

protected:
    ~ObservableBase() = default;
    // Tells the innermost running `withObservationTracking` that this value was read.
    void recordAccess() const;
    void announceChange() const;

private:
    std::shared_ptr<detail::ObserverList> m_observers = std::make_shared<detail::ObserverList>();
};

// Runs `apply`, recording every observable value read while it runs (through `get()` or a getter
// built on it, also inside nested calls), and calls `onChange` once, at the first announced change of
// any of them. Destroying the returned tracking (or calling disconnect) cancels the observation.
// This is how a view re-evaluates exactly when something it showed has changed.
class [[nodiscard]] ObservationTracking {
public:
    ObservationTracking() = default;
    explicit ObservationTracking(std::shared_ptr<void> state)
        : m_state(std::move(state))
    {
    }
    ObservationTracking(ObservationTracking&&) noexcept = default;
    ObservationTracking& operator=(ObservationTracking&& other) noexcept;
    ~ObservationTracking();
    void disconnect();

private:
    std::shared_ptr<void> m_state;
};

ObservationTracking withObservationTracking(const std::function<void()>& apply, std::function<void()> onChange);

// Whether a write of an equal value is still announced. `whenDifferent` needs `operator==`.
enum class ObservableAnnouncement { whenDifferent, always };

// One observable property of a model, with the assignment rule of the application's models:
//
// 1. A read through `get()` records the access for `withObservationTracking`.
// 2. A write compares the new value with the current one (`==`; for doubles NaN never equals).
// 3. Equal: the value is stored again, observers hear nothing, and the change handler runs.
// 4. Different (or `ObservableAnnouncement::always`): the value is stored, observers are told, and
//    then the change handler runs with the previous value.
// 5. With a normaliser: after the store (and the announcement of a change), when the normalised value
//    differs from the stored one, the normalised value is assigned in its place (announced, and its
//    handler run) and the change handler does not run for the out-of-range value. So the change
//    handler, which writes the setting, only ever sees normal values.
//
// `initialize` stores a value without any of this (the start-up reads). `mutate` edits the value in
// place and then assigns it, so an in-place change runs the handler once, when the edit ends.
// Used on one thread (the main thread) only. Neither copyable nor movable: a member of its model.
template <typename T, ObservableAnnouncement announcement = ObservableAnnouncement::whenDifferent>
class Observable : public ObservableBase {
public:
    using ChangeHandler = std::function<void(const T& previous)>;
    using Normalizer = std::function<T(const T&)>;

    Observable()
        : m_value()
    {
    }
    explicit Observable(T initial)
        : m_value(std::move(initial))
    {
    }

    void setChangeHandler(ChangeHandler handler) { m_handler = std::move(handler); }
    void setNormalizer(Normalizer normalizer) { m_normalizer = std::move(normalizer); }

    const T& get() const
    {
        recordAccess();
        return m_value;
    }
    const T& operator()() const { return get(); }
    // The value without recording the read (for the model's own bookkeeping).
    const T& peek() const { return m_value; }

    void set(T value)
    {
        const bool changed = !isEqual(m_value, value);
        T previous = std::exchange(m_value, std::move(value));
        if (changed)
            announceChange();
        if (m_normalizer && !m_normalizing) {
            T normal = m_normalizer(m_value);
            if (!sameValue(normal, m_value)) {
                m_normalizing = true;
                set(std::move(normal));
                m_normalizing = false;
                return;
            }
        }
        if (m_handler)
            m_handler(previous);
    }
    Observable& operator=(T value)
    {
        set(std::move(value));
        return *this;
    }

    void initialize(T value) { m_value = std::move(value); }

    template <typename F> void mutate(F&& edit)
    {
        T copy = m_value;
        std::forward<F>(edit)(copy);
        set(std::move(copy));
    }

private:
    static bool isEqual(const T& a, const T& b)
    {
        if constexpr (announcement == ObservableAnnouncement::always) {
            return false;
        } else {
            return a == b;
        }
    }

    static bool sameValue(const T& a, const T& b)
    {
        if constexpr (requires { a == b; }) {
            return a == b;
        } else {
            return false;
        }
    }

    T m_value;
    ChangeHandler m_handler;
    Normalizer m_normalizer;
    bool m_normalizing = false;
};

} // namespace quillfen
