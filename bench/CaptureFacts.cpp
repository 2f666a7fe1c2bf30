// What the operator's tools do with a grab's capture record: after every grab (the record taken
// with the grab's facts, the tally, the views' skew line), and for every recorded frame (its
// description's fields and its line of frames.csv). Against the whole grab they follow and the
// copy of a recorded frame's pages.

#include "BenchSupport.h"
#include "Groups.h"
#include "RatioTable.h"
#include "app/tools/CaptureDescription.h"
#include "app/tools/CaptureTally.h"
#include "sdk/QelImage.h"
#include "sdk/board/QelVideoBoard.h"

namespace bench {
namespace {

// The simulated board's record of a grab, taken and tallied as after every grab.
void afterGrab(benchmark::State& state)
{
    OpenBoard board(kPageSizes[0], QelImageType::Gray);
    board.video->Grab(*board.image);
    CaptureTally tally;
    CaptureFacts facts;
    for (auto _ : state) {
        facts.capture = board.video->lastCapture();
        tally.add(facts.capture);
        const QString line = skewLine(facts.capture);
        benchmark::DoNotOptimize(line.size());
    }
    if (!facts.capture.skewNs())
        state.SkipWithError("the board kept no record");
}

// A recorded frame's capture fields and its line of frames.csv.
void recordedFrame(benchmark::State& state)
{
    OpenBoard board(kPageSizes[0], QelImageType::Gray);
    board.video->Grab(*board.image);
    CaptureFacts facts;
    facts.grabNumber = 12345;
    facts.capture = board.video->lastCapture();
    for (auto _ : state) {
        const auto fields = captureFields(facts.capture);
        const QByteArray line = frameRecordLine(facts);
        benchmark::DoNotOptimize(fields.size() + line.size());
    }
}

} // namespace

void registerCaptureFactsBenchmarks()
{
    const std::string grab = "grab/whole/Gray/" + sizeName(kPageSizes[0]) + "/"
        + sizeName(kViewSizes[0]) + "/m" + magName(1);
    add("capture/after-grab", afterGrab);
    add("capture/recorded-frame", recordedFrame);
    // The cheapest whole grab: any other grab makes the share smaller still.
    ratioTable().add({"Capture record", "capture/after-grab", grab, 0.02,
                      "taken, tallied and shown after a grab, against the smallest whole grab"});
    ratioTable().add({"Capture record", "capture/recorded-frame",
                      "memcpy/cold/" + sizeName(kPageSizes[0]) + "x2", 0.1,
                      "a recorded frame's fields and frames.csv line, against the copy of its "
                      "pages the recorder makes"});
}

} // namespace bench
