// The per-pixel passes of a grab: frame synthesis, the board's page fill and binarization.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BenchSupport.h"
#include "Groups.h"
#include "RatioTable.h"
#include "sdk/QelImage.h"
#include "sdk/board/BoardConfig.h"
#include "sdk/board/IniFile.h"
#include "sdk/board/QelVideoBoard.h"
#include "sdk/imaging/Binarize.h"
#include "sdk/sim/FrameSynthesis.h"
#include "sdk/sim/SimulatedBoard.h"

#ifdef QEL_BENCH_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace bench {
namespace {

// The number is raised before each call, so render() gets 1, 2, 3 and so on and no two iterations
// ask for the same grab. The page is one buffer written again each time, so only the first
// iteration can meet it untouched.
void synthesis(benchmark::State& state, PageSize size)
{
    PageBuffer page(size.bytes());
    quint64 grab = 0;
    for (auto _ : state) {
        frameSynthesis::render(page.data(), size.width, size.height, 0, ++grab);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(page.size()));
}

// The simulated board filling the two pages of a grab, with or without a black level to add.
void simulatedFill(benchmark::State& state, PageSize size, int offset)
{
    // The offset reaches the board by two ways, the configuration file written here and the
    // settings of each grab, and both carry the same value.
    IniFile ini;
    BoardConfig config;
    QString error;
    SimulatedBoard board;
    // The order matters: config reads what ini has loaded, and open() needs both. The first step
    // that fails stops the rest. A failed load leaves its text in ini and the later steps are
    // handed `error`, so the message joins the two.
    if (!ini.load(writeBoardConfig(size, offset)) || !config.read(ini, error)
        || !board.open(config, ini, error)) {
        state.SkipWithError(qPrintable(ini.error() + error));
        return;
    }
    PageBuffer page0(size.bytes());
    PageBuffer page1(size.bytes());
    GrabSettings s;
    s.offset = offset;
    for (auto _ : state) {
        check(board.grab(s, page0.data(), page1.data()), "SimulatedBoard::grab");
        // Each grab has a number of its own, as in a real run of grabs; the first keeps the
        // default of GrabSettings.
        ++s.grabNumber;
        benchmark::ClobberMemory();
    }
    board.close();
    // One iteration fills two pages, hence twice the page's bytes; the row's reference is the "x2"
    // copy for the same reason.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(2 * size.bytes()));
}

// One binarization of a page read from main memory (cold) or from cache.
void convert(benchmark::State& state, PageSize size, QelImageType type, bool cold)
{
    // Both sources are made whichever is asked for, before the timed loop, so the cost of making
    // them is in neither result.
    ColdBuffers coldPages(size.bytes());
    const PageBuffer warm = noisePage(size.bytes());
    PageBuffer dst(size.bytes());
    for (auto _ : state) {
        // A cold run moves to another buffer of the pool at each iteration, while a warm run reads
        // the same page again. The destination is one page in both, so the two differ by their
        // source alone.
        const std::uint8_t* src = cold ? coldPages.next() : warm.data();
        binarize::convertPage(type, src, size.width, size.height, kThreshold, dst.data());
        benchmark::ClobberMemory();
    }
    // The bytes counted are those read from the source page, whatever the type stores, which keeps
    // the rates of the types comparable.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size.bytes()));
}

// The capture device's whole Grab, without a frame wait: the fill of every pixel of both pages
// and their conversion.
void deviceGrab(benchmark::State& state, PageSize size, QelImageType type)
{
    // Opening the board and allocating the image stay outside the loop; only Grab is timed.
    OpenBoard board(size, type);
    for (auto _ : state) {
        board.video->Grab(*board.image);
        benchmark::ClobberMemory();
    }
}

#ifdef QEL_BENCH_HAVE_OPENCV

// The same work in OpenCV: "x >= t" is "x > t - 1".
enum class CvOp { Binary, ToZero };

// Above the threshold THRESH_BINARY stores the maximum given, 255 here, and THRESH_TOZERO keeps
// the pixel; both store 0 elsewhere.
int cvType(CvOp op)
{
    return op == CvOp::Binary ? cv::THRESH_BINARY : cv::THRESH_TOZERO;
}

// The pairs must stay in step with cvType: checkSameWork compares them, and the rows against
// OpenCV take their names from this type.
QelImageType ownType(CvOp op)
{
    return op == CvOp::Binary ? QelImageType::Bin8 : QelImageType::Bin8Threshold;
}

// Ends the program unless cv::threshold gives what our pass gives, so that the two compare.
void checkSameWork(CvOp op)
{
    const PageSize size {64, 48};
    PageBuffer src = noisePage(size.bytes());
    // These two pixels sit on either side of the limit, so an error of one in the comparison shows
    // whatever the noise holds. With a threshold of 128, for example, OpenCV is given 127: the
    // pixel 127 is not above it and becomes 0, while 128 is above it and is kept or becomes 255.
    src.data()[0] = kThreshold - 1;
    src.data()[1] = kThreshold;
    PageBuffer ours(size.bytes());
    PageBuffer theirs(size.bytes());
    binarize::convertPage(ownType(op), src.data(), size.width, size.height, kThreshold,
                          ours.data());
    // The matrices wrap the buffers without copying. As `out` already has the size and type of the
    // result, cv::threshold writes straight into `theirs`.
    cv::Mat in(size.height, size.width, CV_8UC1, src.data());
    cv::Mat out(size.height, size.width, CV_8UC1, theirs.data());
    cv::threshold(in, out, kThreshold - 1, 255, cvType(op));
    if (std::memcmp(ours.data(), theirs.data(), ours.size()) != 0) {
        std::fprintf(stderr, "cv::threshold does not do the work of %s\n",
                     typeName(ownType(op)).c_str());
        std::abort();
    }
}

// threads 0: OpenCV's default.
void cvThreshold(benchmark::State& state, PageSize size, CvOp op, bool cold, int threads)
{
    // The thread count is global to OpenCV, so it is put back at the end; otherwise a one-thread
    // case would leave its count to the default-threads case that follows.
    const int before = cv::getNumThreads();
    if (threads > 0)
        cv::setNumThreads(threads);
    ColdBuffers coldPages(size.bytes());
    PageBuffer warm = noisePage(size.bytes());
    PageBuffer dst(size.bytes());
    cv::Mat out(size.height, size.width, CV_8UC1, dst.data());
    for (auto _ : state) {
        const std::uint8_t* src = cold ? coldPages.next() : warm.data();
        // cv::Mat takes only a pointer to non-const data; the cast is sound because cv::threshold
        // just reads its input. Making the header copies no pixels.
        const cv::Mat in(size.height, size.width, CV_8UC1, const_cast<std::uint8_t*>(src));
        cv::threshold(in, out, kThreshold - 1, 255, cvType(op));
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(before);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size.bytes()));
}

#endif

// A pass may take up to 1.11 times as long as its reference copy, that is, it must reach 90% of
// the copy's speed: against a copy of 900 us it may take 1000 us.
constexpr double kPassLimit = 1 / 0.9;

} // namespace

void registerPixelBenchmarks()
{
#ifdef QEL_BENCH_HAVE_OPENCV
    // Checked before anything is registered here, so that no ratio against OpenCV is ever set up
    // for unequal work.
    checkSameWork(CvOp::Binary);
    checkSameWork(CvOp::ToZero);
#endif
    for (const PageSize size : kPageSizes) {
        const std::string sz = sizeName(size);
        const std::string cold1 = "memcpy/cold/" + sz;
        const std::string cold2 = "memcpy/cold/" + sz + "x2";

        // The lambdas capture by value because they run after registration, when the loop's
        // variables are gone.
        add("synthesis/render/" + sz, [=](auto& s) { synthesis(s, size); });
        add("fill/simulated/" + sz + "x2", [=](auto& s) { simulatedFill(s, size, 0); });
        add("fill/simulated-offset/" + sz + "x2", [=](auto& s) { simulatedFill(s, size, 20); });
        // A row finds its two benchmarks by name, so these strings must match the registered names
        // exactly. One page is set against the copy of one, two pages against "x2".
        ratioTable().add({"Per-pixel passes", "synthesis/render/" + sz, cold1, kPassLimit,
                          "one synthesised page"});
        ratioTable().add({"Per-pixel passes", "fill/simulated/" + sz + "x2", cold2, kPassLimit,
                          "the board fills both pages"});
        ratioTable().add({"Per-pixel passes", "fill/simulated-offset/" + sz + "x2", cold2,
                          kPassLimit, "with a black level added"});

        for (const QelImageType type : kImageTypes) {
            const std::string name = "binarize/" + typeName(type) + "/";
            add(name + "cold/" + sz, [=](auto& s) { convert(s, size, type, true); });
            add(name + "warm/" + sz, [=](auto& s) { convert(s, size, type, false); });
            ratioTable().add({"Per-pixel passes", name + "cold/" + sz, cold1, kPassLimit,
                              "page from main memory"});
            // A limit of 0 only reports the ratio: the warm passes have no target.
            ratioTable().add(
                {"Per-pixel passes", name + "warm/" + sz, "memcpy/warm/" + sz, 0, "page in cache"});
        }
        for (const QelImageType type : kImageTypes) {
            const std::string name = "device/Grab/" + typeName(type) + "/" + sz;
            add(name, [=](auto& s) { deviceGrab(s, size, type); });
            // No target either, since this time holds two passes over each page, the fill and the
            // conversion.
            ratioTable().add({"Per-pixel passes", name, cold2, 0,
                              "the device's Grab: fill and conversion of both pages"});
        }

#ifdef QEL_BENCH_HAVE_OPENCV
        for (const CvOp op : {CvOp::Binary, CvOp::ToZero}) {
            const std::string cvName = op == CvOp::Binary ? "binary" : "tozero";
            const std::string own = "binarize/" + typeName(ownType(op)) + "/";
            for (const bool cold : {true, false}) {
                const std::string where = cold ? "cold/" : "warm/";
                const std::string one = "cv/threshold-" + cvName + "/1thread/" + where + sz;
                const std::string many
                    = "cv/threshold-" + cvName + "/default-threads/" + where + sz;
                add(one, [=](auto& s) { cvThreshold(s, size, op, cold, 1); });
                add(many, [=](auto& s) { cvThreshold(s, size, op, cold, 0); });
                // Only the one-thread comparison has a target, 1.0: our pass must be no slower
                // than OpenCV's. With OpenCV's default threads the ratio is for information.
                ratioTable().add(
                    {"Against OpenCV", own + where + sz, one, 1.0, "same work, one thread each"});
                ratioTable().add(
                    {"Against OpenCV", own + where + sz, many, 0, "OpenCV on all its threads"});
            }
        }
#endif
    }
}

} // namespace bench
