#pragma once

// Stand-ins for the application model's temperature services, shared by the suites that build a
// model (header-only: the support library itself does not link the model).

#include "Quillfen/AppModel/AppModelServices.h"
#include "core/sensors/TemperatureReading.h"

namespace quillfen::testing {

// A history that keeps nothing: loading gives none, appending gives back the one sample.
class EmptyTemperatureHistory final : public TemperatureHistoryPersisting {
public:
    QCoro::Task<Result<Samples, TemperatureHistoryError>> load() override { co_return Samples{}; }
    QCoro::Task<Result<Samples, TemperatureHistoryError>> append(TemperatureSample sample, int, Date) override
    {
        TemperatureHistoryBuilder one;
        one.append(sample);
        co_return one.history();
    }
    QCoro::Task<Result<void, TemperatureHistoryError>> clear() override
    {
        co_return Result<void, TemperatureHistoryError>{};
    }
};

// A battery that always reads 30 °C on a nominal machine with the lid open.
class FixedTemperatureReading final : public TemperatureReading {
public:
    TemperatureSample read(bool sessionActive) override
    {
        TemperatureSample sample;
        sample.batteryCelsius = 30.0;
        sample.sessionActive = sessionActive;
        return sample;
    }
};

} // namespace quillfen::testing
