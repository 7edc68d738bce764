#include "Quillfen/AppModel/AppModelServices.h"

#include "core/history/TemperatureHistoryStore.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

namespace quillfen {

namespace {

// Hands a completion from the store's thread to the awaiting coroutine on the main thread.
template <typename R> struct Handover {
    std::shared_ptr<QPromise<std::optional<R>>> promise = std::make_shared<QPromise<std::optional<R>>>();

    Handover() { promise->start(); }
    std::function<void(R)> completion() const
    {
        return [promise = promise](R result) {
            promise->addResult(std::optional<R>(std::move(result)));
            promise->finish();
        };
    }
    QFuture<std::optional<R>> future() const { return promise->future(); }
};

} // namespace

TemperatureHistoryStoreAdapter::TemperatureHistoryStoreAdapter(std::shared_ptr<TemperatureHistoryStore> store)
    : m_store(std::move(store))
{
}

TemperatureHistoryStoreAdapter::~TemperatureHistoryStoreAdapter() = default;

QCoro::Task<Result<TemperatureHistoryPersisting::Samples, TemperatureHistoryError>>
TemperatureHistoryStoreAdapter::load()
{
    Handover<TemperatureHistoryStore::SamplesResult> handover;
    m_store->load(handover.completion());
    const auto result = co_await handover.future();
    co_return *result;
}

QCoro::Task<Result<TemperatureHistoryPersisting::Samples, TemperatureHistoryError>>
TemperatureHistoryStoreAdapter::append(TemperatureSample sample, int retainingDays, Date now)
{
    Handover<TemperatureHistoryStore::SamplesResult> handover;
    m_store->append(sample, retainingDays, now, handover.completion());
    const auto result = co_await handover.future();
    co_return *result;
}

QCoro::Task<Result<void, TemperatureHistoryError>> TemperatureHistoryStoreAdapter::clear()
{
    Handover<TemperatureHistoryStore::ClearResult> handover;
    m_store->clear(handover.completion());
    const auto result = co_await handover.future();
    co_return *result;
}

} // namespace quillfen
