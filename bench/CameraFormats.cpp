// The GenICam board's conversions of camera frames to its 8-bit gray page, each against a copy
// of the frame's bytes from main memory, as a frame arrives from the camera.

#include <cstring>
#include <map>

#include "BenchSupport.h"
#include "Groups.h"
#include "RatioTable.h"

#ifdef QEL_HAVE_ARAVIS
#include "sdk/genicam/GenicamCamera.h"
#include "sdk/genicam/GenicamPixels.h"
#endif

namespace bench {
namespace {

#ifdef QEL_HAVE_ARAVIS

constexpr PageSize kFrame {2048, 2048};
// Within 1.5 x the copy of the frame's bytes.
constexpr double kConversionLimit = 1.5;

std::size_t frameBytes(const GenicamPixelFormat& f)
{
    return (std::size_t(kFrame.width) * std::size_t(f.bitsPerPixel) + 7) / 8
        * std::size_t(kFrame.height);
}

std::string mibName(std::size_t bytes)
{
    return "memcpy/cold/" + std::to_string(bytes >> 20) + "MiB";
}

void copyCold(benchmark::State& state, std::size_t bytes)
{
    ColdBuffers cold(bytes);
    PageBuffer dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), cold.next(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

// Frames of noise: deep samples with stray high bits take the saturating path, as a camera's
// wrong depth would.
void convertFrame(benchmark::State& state, const GenicamPixelFormat* f)
{
    const std::size_t bytes = frameBytes(*f);
    ColdBuffers cold(bytes);
    PageBuffer page(kFrame.bytes());
    GenicamFrame frame;
    frame.size = bytes;
    frame.width = kFrame.width;
    frame.height = kFrame.height;
    frame.pixelFormat = f->code;
    QString why;
    for (auto _ : state) {
        frame.data = cold.next();
        if (!genicampixels::toGray(frame, *f, kFrame.width, kFrame.height, page.data(), why)) {
            state.SkipWithError(qPrintable(why));
            return;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

#endif

} // namespace

void registerCameraFormatBenchmarks()
{
#ifdef QEL_HAVE_ARAVIS
    std::map<std::size_t, bool> floors;
    std::map<quint32, bool> codes;
    for (const QString& name : genicampixels::formatNames()) {
        const GenicamPixelFormat* f = genicampixels::find(name);
        // An older name of a format measures the same code again.
        if (!codes.emplace(f->code, true).second)
            continue;
        const std::size_t bytes = frameBytes(*f);
        if (floors.emplace(bytes, true).second) {
            add(mibName(bytes), [=](auto& s) { copyCold(s, bytes); });
            ratioTable().addFloor({mibName(bytes), double(bytes),
                                   "a camera frame's bytes from "
                                   "main memory"});
        }
        const std::string measured = "camera-format/" + name.toStdString() + "/" + sizeName(kFrame);
        add(measured, [=](auto& s) { convertFrame(s, f); });
        ratioTable().add({"Camera formats to the gray page", measured, mibName(bytes),
                          kConversionLimit, "a frame from main memory"});
    }
#endif
}

} // namespace bench
