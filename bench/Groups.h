#pragma once

// Each group registers its benchmarks and adds its lines to the ratio table.
namespace bench {

void registerFloorBenchmarks();
void registerPixelBenchmarks();
void registerViewBenchmarks();
void registerFileBenchmarks();
void registerGrabBenchmarks();
void registerStatisticsBenchmarks();
void registerCameraFormatBenchmarks();
void registerCaptureFactsBenchmarks();

} // namespace bench
