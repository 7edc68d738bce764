// The weather maps: decoding a global 0.25-degree GRIB2 wind pair (1440 x 721 points each, simple
// packing, 16 bits) with our decoder and with ecCodes' own library in the same run, and one animation
// frame of the wind map (base map picture and 150 particles at the card's size).
#include "Quillfen/WeatherMaps/GFSWindGRIB2Decoder.h"
#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"
#include "bench/BenchSupport.h"

#include "Quillfen/Foundation/ManualClock.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <eccodes.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One message of the pair, made with ecCodes from its regular_ll sample.
Bytes makeMessage(int number, double phase)
{
    codes_handle* handle = codes_grib_handle_new_from_samples(nullptr, "regular_ll_sfc_grib2");
    if (handle == nullptr) {
        throw std::runtime_error("no ecCodes sample");
    }
    const auto setLong = [handle](const char* key, long value) { codes_set_long(handle, key, value); };
    const auto setDouble = [handle](const char* key, double value) { codes_set_double(handle, key, value); };
    setLong("discipline", 0);
    setLong("parameterCategory", 2);
    setLong("parameterNumber", number);
    setLong("Ni", 1440);
    setLong("Nj", 721);
    setDouble("latitudeOfFirstGridPointInDegrees", 90);
    setDouble("longitudeOfFirstGridPointInDegrees", 0);
    setDouble("latitudeOfLastGridPointInDegrees", -90);
    setDouble("longitudeOfLastGridPointInDegrees", 359.75);
    setDouble("iDirectionIncrementInDegrees", 0.25);
    setDouble("jDirectionIncrementInDegrees", 0.25);
    setLong("scanningMode", 0);
    codes_set_string(handle, "packingType", "grid_simple", nullptr);
    setLong("bitsPerValue", 16);
    std::vector<double> values(1440 * 721);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double row = static_cast<double>(i / 1440);
        const double column = static_cast<double>(i % 1440);
        values[i] = 12 * std::sin(row * 0.031 + phase) + 7 * std::cos(column * 0.017) + 0.5 * std::sin(i * 0.3);
    }
    codes_set_double_array(handle, "values", values.data(), values.size());
    const void* message = nullptr;
    std::size_t size = 0;
    codes_get_message(handle, &message, &size);
    const auto* bytes = static_cast<const std::uint8_t*>(message);
    Bytes copy(bytes, bytes + size);
    codes_handle_delete(handle);
    return copy;
}

struct Pair {
    Bytes u = makeMessage(2, 0.0);
    Bytes v = makeMessage(3, 1.3);
    Bytes both = [this] {
        Bytes joined = u;
        joined.insert(joined.end(), v.begin(), v.end());
        return joined;
    }();
};

const Pair& pair()
{
    static const Pair instance;
    return instance;
}

void decodeGlobalWindPairOurs(benchmark::State& state)
{
    const Bytes& bytes = pair().both;
    for (auto _ : state) {
        auto field = quillfen::GFSWindGRIB2Decoder::decode(bytes, {}, {}, {});
        if (!field) {
            state.SkipWithError("the pair did not decode");
            return;
        }
        benchmark::DoNotOptimize(field.value().eastwardValues.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(decodeGlobalWindPairOurs)->Unit(benchmark::kMillisecond);

// ecCodes: a handle per message over the bytes in memory and its "values" array, as a reader of the
// pair would do.
void decodeGlobalWindPairEcCodes(benchmark::State& state)
{
    const Pair& messages = pair();
    std::vector<double> u(1440 * 721);
    std::vector<double> v(1440 * 721);
    for (auto _ : state) {
        for (auto [bytes, out] : {std::pair{&messages.u, &u}, std::pair{&messages.v, &v}}) {
            codes_handle* handle = codes_handle_new_from_message(nullptr, bytes->data(), bytes->size());
            std::size_t count = out->size();
            codes_get_double_array(handle, "values", out->data(), &count);
            codes_handle_delete(handle);
        }
        benchmark::DoNotOptimize(u.data());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * messages.both.size()));
}
BENCHMARK(decodeGlobalWindPairEcCodes)->Unit(benchmark::kMillisecond);

// The same with fresh arrays for each decode (codes_get_size, then a new array per message), as a
// decoder that hands back a new field must do: the comparison of like with like for our decoder,
// whose field owns new arrays each time. (Above, ecCodes writes into arrays reused across iterations,
// which spares it the pages a fresh array costs.)
void decodeGlobalWindPairEcCodesFreshArrays(benchmark::State& state)
{
    const Pair& messages = pair();
    for (auto _ : state) {
        std::vector<double> u;
        std::vector<double> v;
        for (auto [bytes, out] : {std::pair{&messages.u, &u}, std::pair{&messages.v, &v}}) {
            codes_handle* handle = codes_handle_new_from_message(nullptr, bytes->data(), bytes->size());
            std::size_t count = 0;
            codes_get_size(handle, "values", &count);
            out->resize(count);
            codes_get_double_array(handle, "values", out->data(), &count);
            codes_handle_delete(handle);
        }
        benchmark::DoNotOptimize(u.data());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * messages.both.size()));
}
BENCHMARK(decodeGlobalWindPairEcCodesFreshArrays)->Unit(benchmark::kMillisecond);

// One frame of the wind card's map: the base map stretched into the area and the particles at a
// moving time (the preparation is made once, before the timed frames, as the view does).
void windMapAnimationFrame(benchmark::State& state)
{
    quillfen::bench::ensureOffscreenApplication<QApplication>("WeatherMapsBench");

    quillfen::ManualClock clock;
    quillfen::GFSWindField field;
    field.southLatitude = 30;
    field.northLatitude = 41;
    field.westLongitude = 133;
    field.eastLongitude = 147;
    field.columns = 57;
    field.rows = 45;
    for (std::int64_t i = 0; i < field.columns * field.rows; ++i) {
        field.eastwardValues.push_back(6 + 5 * std::sin(static_cast<double>(i) * 0.05));
        field.northwardValues.push_back(3 * std::cos(static_cast<double>(i) * 0.07));
    }
    quillfen::GFSWindMapInputs inputs;
    inputs.latitude = 35.68;
    inputs.longitude = 139.77;
    inputs.refreshesData = false;
    inputs.initialField = field;
    inputs.initialBaseMap = QImage(330, 180, QImage::Format_ARGB32_Premultiplied);
    inputs.initialBaseMap.fill(QColor(120, 120, 120));
    quillfen::GFSWindMapView view(inputs, {&clock, nullptr, std::nullopt, nullptr, false});
    QImage frame(330, 180, QImage::Format_ARGB32_Premultiplied);
    const QRectF area(0, 0, 330, 180);
    double t = 800'000'000;
    {
        QPainter warm(&frame);
        view.paintMap(warm, area, quillfen::Date::fromReference(t));
    }
    for (auto _ : state) {
        t += 1.0 / 30;
        QPainter painter(&frame);
        view.paintMap(painter, area, quillfen::Date::fromReference(t));
    }
}
BENCHMARK(windMapAnimationFrame)->Unit(benchmark::kMillisecond);

} // namespace
