// How much the progress page costs: one installing frame and one download
// ring frame (the render thread's and the download page's pictures, with the
// shipped skin), and the CPU share of the whole progress page while it runs
// as the window runs it: the render thread composing, a painting thread
// taking a page every 10 ms. Run by hand:
//   build/bench/ui_frames --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ui/anim/DownloadRing.h"
#include "ui/anim/InstallingAnimator.h"
#include "ui/anim/RenderLoop.h"
#include "ui/pages/DownloadPage.h"
#include "ui/pages/InstallProgressPage.h"

namespace {

struct Skin {
    ProgressArt art = ProgressArt::Load();
    ProgressGeometry geometry{art.downloadIcon.width, art.downloadIcon.height};
};

const Skin& TheSkin() {
    static const Skin skin;
    return skin;
}

// Arguments: the unpack progress in per mille, and the frame's scale (2 on a
// screen with a scale factor of 2: four times the pixels).
void BM_ComposeInstallingFrame(benchmark::State& state) {
    const Skin& skin = TheSkin();
    const ProgressGeometry geometry(skin.art.downloadIcon.width, skin.art.downloadIcon.height,
                                    static_cast<int>(state.range(1)));
    InstallingAnimator animator(skin.art, geometry);
    PixelBuffer frame;
    const int perMille = static_cast<int>(state.range(0));
    std::uint32_t now = 0;
    // Grow the circle to its target first, so every timed frame is a steady one.
    for (int i = 0; i < 500; ++i) {
        animator.ComposeInstallingFrame(frame, perMille, now += 10);
    }
    for (auto _ : state) {
        animator.ComposeInstallingFrame(frame, perMille, now += 10);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_ComposeInstallingFrame)
    ->Args({500, 1})
    ->Args({1000, 1})
    ->Args({500, 2})
    ->Args({1000, 2})
    ->Unit(benchmark::kMicrosecond);

void BM_ComposeDownloadRing(benchmark::State& state) {
    const Skin& skin = TheSkin();
    PixelBuffer frame;
    int percent = 0;
    for (auto _ : state) {
        ComposeDownloadRing(frame, percent, skin.art, skin.geometry);
        percent = (percent + 1) % 101;
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_ComposeDownloadRing)->Unit(benchmark::kMicrosecond);

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The progress page for ~10 s: the render thread in the given phase and a
// paint every 10 ms (the download page while downloading, the install
// progress page afterwards). Reports the process's CPU time over wall time.
void BM_ProgressPageCpu(benchmark::State& state) {
    const Skin& skin = TheSkin();
    const int phase = static_cast<int>(state.range(0));
    const PageFonts fonts = PageFonts::ForDpi(96);
    for (auto _ : state) {
        RenderInputs inputs;
        inputs.renderPhase = phase;
        inputs.perMille = 500;
        RenderLoop loop(skin.art, skin.geometry, inputs, RenderLoop::Hooks{});
        DownloadPage downloadPage(skin.art, skin.geometry, fonts);
        InstallProgressPage installPage(loop, inputs, fonts, skin.art, skin.geometry);
        DownloadSnapshot snapshot;
        snapshot.totalSize = 1342177280;

        const double cpuStart = ProcessCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        loop.Start();
        std::uint64_t paints = 0;
        std::uint64_t shown = 0;
        while (std::chrono::steady_clock::now() - wallStart < std::chrono::seconds(10)) {
            if (phase == 0) {
                snapshot.bytesWritten += 15000;
                const std::uint32_t now = static_cast<std::uint32_t>(paints * 10);
                shown += downloadPage.Paint({snapshot, static_cast<int>(paints / 10 % 100), now, 0, false}).frame ? 1 : 0;
            } else {
                shown += installPage.Paint({}) ? 1 : 0;
            }
            ++paints;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        loop.Stop();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const double cpu = ProcessCpuSeconds() - cpuStart;
        state.counters["cpu_share_of_one_core"] = cpu / wall;
        state.counters["paints"] = static_cast<double>(paints);
        state.counters["frames_shown"] = static_cast<double>(shown);
        state.counters["frames_composed"] = static_cast<double>(loop.FramesComposed());
    }
}
// Phase 0: downloading (ring page + the render thread's slow downloading
// frames); phase 1: installing; phase 3: installed.
BENCHMARK(BM_ProgressPageCpu)->Arg(0)->Arg(1)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
