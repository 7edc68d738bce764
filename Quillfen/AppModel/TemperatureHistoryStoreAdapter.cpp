#include "Quillfen/AppModel/AppModelServices.h"

#include "core/history/TemperatureHistoryStore.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

namespace quillfen {

namespace {

using ModelSamplesResult = Result<TemperatureHistoryPersisting::Samples, TemperatureHistoryError>;

// Hands a completion from the store's thread to the awaiting coroutine on the main thread. The result
// waits in a slot of its own and is moved out, never copied, on the main thread.
template <typename R> struct Handover {
    struct Shared {
        QPromise<void> promise;
        std::optional<R> result;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    Handover() { shared->promise.start(); }
    void deliver(R result) const
    {
        shared->result.emplace(std::move(result));
        shared->promise.finish();
    }
    QFuture<void> future() const { return shared->promise.future(); }
    R take() const { return std::move(*shared->result); }
};

// The model's form of the store's history, made on the store's thread. A history that comes with a
// notice (damaged files were set aside, the samples that could be read kept) is reported as that
// operation's failure, so that the user is told once, through the model's error message; the
// samples arrive with the next append.
ModelSamplesResult forModel(const TemperatureHistoryStore::SamplesResult& result)
{
    if (!result) {
        return Failure(result.error());
    }
    if (const auto& notice = result.value().notice()) {
        return Failure(*notice);
    }
    return result.value();
}

} // namespace

TemperatureHistoryStoreAdapter::TemperatureHistoryStoreAdapter(std::shared_ptr<TemperatureHistoryStore> store)
    : m_store(std::move(store))
{
}

TemperatureHistoryStoreAdapter::~TemperatureHistoryStoreAdapter() = default;

QCoro::Task<ModelSamplesResult> TemperatureHistoryStoreAdapter::load()
{
    Handover<ModelSamplesResult> handover;
    m_store->load([handover](TemperatureHistoryStore::SamplesResult result) { handover.deliver(forModel(result)); });
    co_await handover.future();
    co_return handover.take();
}

QCoro::Task<ModelSamplesResult> TemperatureHistoryStoreAdapter::append(
    TemperatureSample sample, int retainingDays, Date now)
{
    Handover<ModelSamplesResult> handover;
    m_store->append(sample, retainingDays, now,
        [handover](TemperatureHistoryStore::SamplesResult result) { handover.deliver(forModel(result)); });
    co_await handover.future();
    co_return handover.take();
}

QCoro::Task<Result<void, TemperatureHistoryError>> TemperatureHistoryStoreAdapter::clear()
{
    Handover<TemperatureHistoryStore::ClearResult> handover;
    m_store->clear([handover](TemperatureHistoryStore::ClearResult result) { handover.deliver(std::move(result)); });
    co_await handover.future();
    co_return handover.take();
}

} // namespace quillfen
