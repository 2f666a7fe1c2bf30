// The whole grab as the application runs it on the user-interface thread: the stopwatch, the
// device's Grab without a frame wait, its error code, ShowBothPages and both views drawn.

#include "BenchSupport.h"
#include "Groups.h"
#include "RatioTable.h"
#include "ViewPair.h"
#include "sdk/QelImage.h"
#include "sdk/QelSteadyCounter.h"
#include "sdk/board/QelVideoBoard.h"

namespace bench {
namespace {

// Gives names such as "Gray/640x480/273x257/m0.5".
std::string grabCase(QelImageType type, PageSize page, PageSize view, double mag)
{
    return typeName(type) + "/" + sizeName(page) + "/" + sizeName(view) + "/m" + magName(mag);
}

// Opening the device, laying out the views and the first drawing happen before the loop and are
// not timed. That first drawing is also checked, so a window that shows something else is reported
// as an error instead of yielding a figure.
void wholeGrab(benchmark::State& state, QelImageType type, PageSize page, PageSize view, double mag)
{
    OpenBoard board(page, type);
    QelSteadyCounter counter(QStringLiteral("QelPerformanceCounter1"));
    ViewPair views(view, mag);
    views.showBothPages(*board.image);
    if (!views.showsPages(*board.image)) {
        state.SkipWithError("the window does not show the pages as the scaler draws them");
        return;
    }
    for (auto _ : state) {
        qint32 code = 0;
        double elapsed = 0;
        counter.StartCount();
        board.video->Grab(*board.image);
        board.video->GetErrorCode(code);
        counter.GetElapsedTime(elapsed);
        // Tested before the drawing, so a failed grab ends the run without its pages being shown.
        if (code != 0) {
            state.SkipWithError("Grab reported an error");
            break;
        }
        views.showBothPages(*board.image);
        // Keeps the compiler from dropping the stopwatch's result, which nothing else reads.
        // elapsed covers the grab and its error code, while the benchmark's own time includes the
        // drawing too.
        benchmark::DoNotOptimize(elapsed);
    }
}

} // namespace

// Each page size gets 16 cases at the first view size, four types by four magnifications, and 4
// full-screen ones in Gray only. The lambdas capture by copy because they run after these loops
// have ended.
void registerGrabBenchmarks()
{
    constexpr PageSize kInitialView = kViewSizes[0];
    constexpr PageSize kFullScreen = kViewSizes[1];
    for (const PageSize page : kPageSizes) {
        // Must match the name that registerFloorBenchmarks gives the two-page copy.
        const std::string twoPages = "memcpy/cold/" + sizeName(page) + "x2";
        // The width alone tells the two page sizes apart, 640 against 2048; only the smaller one
        // passes 1.5 to the table.
        const bool small = page.width == kPageSizes[0].width;
        for (const QelImageType type : kImageTypes) {
            for (const double mag : kMagnifications) {
                const std::string c = grabCase(type, page, kInitialView, mag);
                add("grab/whole/" + c,
                    [=](auto& s) { wholeGrab(s, type, page, kInitialView, mag); });
                ratioTable().add({"Whole grab", "grab/whole/" + c, twoPages, small ? 1.5 : 0,
                                  "views at their first size, against copying both pages"});
            }
        }
        for (const double mag : kMagnifications) {
            const QelImageType type = QelImageType::Gray;
            const std::string c = grabCase(type, page, kFullScreen, mag);
            add("grab/whole/" + c, [=](auto& s) { wholeGrab(s, type, page, kFullScreen, mag); });
            ratioTable().add({"Whole grab", "grab/whole/" + c, twoPages, 0,
                              "full-screen views, against copying both pages"});
        }
    }
}

} // namespace bench
