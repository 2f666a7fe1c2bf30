// How far apart the two pages of a grab were taken: the skew's median and 99th percentile over a
// run of grabs on each kind of source, with the pairing of "the next frame of each channel" and
// with the nearest frames, side by side. The grabs start at random moments, so that they meet
// the sources' frames at every phase; the free-run cases grab on a tick of 50 ms instead, as the
// program's free run does, and give the grabs a second and the longest tick-to-return.
//
//   qelskew [benchmark options]      QEL_SKEW_GRABS=n for n grabs a case instead of 1000
//
// The GigE Vision fake cameras run in a network namespace with loopback alone: the program starts
// itself again there (--gige-namespace) and reads that run's rows; where no namespace can be
// made, those rows are left out with the reason. Ends with a table of the rows that ran.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "sdk/CaptureRecord.h"
#include "sdk/QelImage.h"
#include "sdk/board/BoardBackend.h"
#include "sdk/board/BoardBackendFactory.h"
#include "sdk/board/QelVideoBoard.h"
#include "sdk/board/TriggerMode.h"
#include "tests/GigeNamespace.h"

#ifdef QEL_SKEW_HAVE_ARAVIS
#include "sdk/genicam/GenicamBoard.h"
#include "tests/FakeGenicamCamera.h"
#include "tests/GigeFakeCameras.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTick = std::chrono::milliseconds(50);
constexpr int kWarmUpGrabs = 10;
// Sources at 30 and 25 frames a second meet every 200 ms, which a 50 ms tick divides: ticks
// would see four phases of that cycle only. A random pause of up to a tick before each grab sees
// them all.
constexpr int kMaxPauseUs = 50'000;
constexpr const char* kChildFlag = "--gige-namespace";

int grabsPerCase()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QEL_SKEW_GRABS", &ok);
    return ok && n > 0 ? n : 1000;
}

// What a run of grabs on one case gave.
struct Outcome
{
    std::string error; // the run did not take place
    int grabs = 0;
    int failed = 0;
    int recorded = 0; // grabs with both pages known
    double medianMs = 0; // of |skew|
    double p99Ms = 0;
    double grabsPerSecond = 0; // on the tick only
    double longestMs = 0; // from the grab's call (its tick) to its return
};

struct Case
{
    std::string name; // skew/<source>/<mode>/<rule>
    std::string source; // as the table shows it
    TriggerMode mode = TriggerMode::Normal;
    bool onTick = false; // free run: grabs on a 50 ms tick
    PairingRule rule = PairingRule::Nearest;
    double periodMs[2] = {0, 0}; // the channels' frame periods; 0: taken together by the board
    std::string configText;
    // Backends of the board; the build's own when empty.
    std::function<std::unique_ptr<BoardBackend>()> backend;
    double targetMs = 0; // the p99 it must not exceed; 0: reported only
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const double at = p * double(v.size() - 1);
    const std::size_t low = std::size_t(std::floor(at));
    const std::size_t high = std::min(low + 1, v.size() - 1);
    return v[low] + (v[high] - v[low]) * (at - double(low));
}

// The build's backends, each told the case's pairing rule as it is made; or the case's own.
BackendRegistry registryFor(const Case& c)
{
    BackendRegistry registry;
    for (const QString& name : boardBackends().names()) {
        const BackendRegistry::Source* source = boardBackends().find(name);
        BackendRegistry::Factory factory;
        if (c.backend && name.compare(QLatin1String("genicam"), Qt::CaseInsensitive) == 0)
            factory = c.backend;
        else
            factory = source->factory;
        if (factory) {
            const PairingRule rule = c.rule;
            registry.add(name, source->support, [factory, rule] {
                std::unique_ptr<BoardBackend> backend = factory();
                if (backend)
                    backend->setPairingRule(rule);
                return backend;
            });
        } else {
            registry.add(name, source->support);
        }
    }
    return registry;
}

Outcome runCase(const Case& c, const QString& folder)
{
    Outcome out;
    const QString path = folder + QStringLiteral("/")
        + QString::fromStdString(c.name).replace(QLatin1Char('/'), QLatin1Char('-'))
        + QStringLiteral(".ini");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(c.configText.data(), qint64(c.configText.size())) < 0) {
        out.error = "cannot write " + path.toStdString();
        return out;
    }
    file.close();

    const BackendRegistry registry = registryFor(c);
    QelVideoBoard video(QStringLiteral("QelVideo1"), registry);
    video.ConfFile(path);
    video.OpenVideo();
    qint32 code = 0;
    video.GetErrorCode(code);
    if (code != 0) {
        out.error = "OpenVideo failed with code " + std::to_string(code);
        return out;
    }
    QelImage image(QStringLiteral("QelImage1"));
    video.SetSimultaneousCount(2);
    video.AllocImage(image);
    image.PageCount(2);
    video.SetTriggerMode(int(c.mode));
    // The rings fill and the periods are known before the first grab that counts.
    for (int i = 0; i < kWarmUpGrabs; ++i)
        video.Grab(image);

    const int grabs = grabsPerCase();
    std::vector<double> skews;
    skews.reserve(std::size_t(grabs));
    std::mt19937 random(25);
    std::uniform_int_distribution<int> pauseUs(0, kMaxPauseUs - 1);
    const Clock::time_point first = Clock::now();
    long long tick = 0;
    for (int i = 0; i < grabs; ++i) {
        const Clock::time_point due = c.onTick
            ? Clock::time_point(first + tick * kTick)
            : Clock::time_point(Clock::now() + std::chrono::microseconds(pauseUs(random)));
        std::this_thread::sleep_until(due);
        video.Grab(image);
        const Clock::time_point returned = Clock::now();
        // A tick that passed while the grab ran is lost: that is what a slow grab costs.
        ++tick;
        while (first + tick * kTick < returned)
            ++tick;
        video.GetErrorCode(code);
        out.longestMs = std::max(out.longestMs,
                                 std::chrono::duration<double, std::milli>(returned - due).count());
        ++out.grabs;
        if (code != 0) {
            ++out.failed;
            continue;
        }
        if (const std::optional<qint64> skew = video.lastCapture().skewNs()) {
            ++out.recorded;
            skews.push_back(std::abs(double(*skew)) * 1e-6);
        }
    }
    if (c.onTick)
        out.grabsPerSecond
            = double(out.grabs) / (double(tick) * std::chrono::duration<double>(kTick).count());
    out.medianMs = percentile(skews, 0.5);
    out.p99Ms = percentile(skews, 0.99);
    video.CloseVideo();
    return out;
}

// The configuration files of the cases.
std::string boardHead(const char* source, const char* more = "")
{
    return std::string("[Board]\nSource = ") + source
        + "\nType = 2\nCount = 1\nPageWidth = 64\nPageHeight = 48\n" + more;
}

std::string genicamChannels(const char* camera0, const char* camera1)
{
    return std::string("[Channel0]\nCamera = ") + camera0
        + "\nFeature.AcquisitionFrameRate = 30\n[Channel1]\nCamera = " + camera1
        + "\nFeature.AcquisitionFrameRate = 25\n";
}

const char* ruleName(PairingRule rule)
{
    return rule == PairingRule::Nearest ? "nearest" : "next-of-each";
}

const char* modeName(const Case& c)
{
    return c.onTick ? "freerun" : c.mode == TriggerMode::Internal ? "internal" : "normal";
}

// Both rules of a free-running pair.
void addBothRules(std::vector<Case>& cases, Case c, const std::string& key)
{
    for (const PairingRule rule : {PairingRule::NextOfEach, PairingRule::Nearest}) {
        Case r = c;
        r.rule = rule;
        r.name = "skew/" + key + "/" + modeName(c) + "/" + ruleName(rule);
        if (rule == PairingRule::Nearest && c.periodMs[0] > 0)
            r.targetMs = std::max(c.periodMs[0], c.periodMs[1]) / 2;
        cases.push_back(std::move(r));
    }
}

#ifdef QEL_SKEW_HAVE_ARAVIS
// The camera-seam fake: each software trigger takes a frame 1 ms later, which reaches the host
// 3 to 4 ms after that; the cameras' clocks are off the host's and drift, each its own way.
struct SeamRig
{
    SeamRig()
    {
        FakeGenicamRig::Model model;
        model.triggerLatencyNs = 1'000'000;
        model.latencyNs = 3'000'000;
        model.jitterNs = 1'000'000;
        model.clockOffsetNs = 5'000'000'000;
        model.clockDriftPpm = 20;
        model.seed = 1;
        rig.add(QStringLiteral("SEAM-0"), model);
        model.clockOffsetNs = -3'000'000'000;
        model.clockDriftPpm = -15;
        model.seed = 2;
        rig.add(QStringLiteral("SEAM-1"), model);
    }
    FakeGenicamRig rig;
};
#endif

std::vector<Case> localCases(std::function<std::unique_ptr<BoardBackend>()> seamBackend)
{
    std::vector<Case> cases;
    Case sim;
    sim.source = "simulated board";
    sim.configText = boardHead("simulated", "FramePeriodMs = 33.3\n");
    addBothRules(cases, sim, "simulated");

    Case live;
    live.source = "live test sources, 30 / 25 fps";
    live.periodMs[0] = 1000.0 / 30;
    live.periodMs[1] = 1000.0 / 25;
    live.configText = boardHead("live")
        + "[Channel0]\nKind = pattern\nPattern = ball\nFrameRate = 30\n"
          "[Channel1]\nKind = pattern\nPattern = ball\nFrameRate = 25\n";
    addBothRules(cases, live, "live");

    Case fake = live;
    fake.source = "in-process fake cameras, 30 / 25 fps";
    fake.configText = boardHead("genicam") + genicamChannels("fake:SKEW-30", "fake:SKEW-25");
    addBothRules(cases, fake, "fake");

    if (seamBackend) {
        Case seam;
        seam.name = "skew/seam/internal/nearest";
        seam.source = "camera-seam fake, software trigger 1 ms, clocks off and drifting";
        seam.mode = TriggerMode::Internal;
        seam.configText
            = boardHead("genicam") + "[Channel0]\nCamera = SEAM-0\n[Channel1]\nCamera = SEAM-1\n";
        seam.backend = std::move(seamBackend);
        seam.targetMs = 2;
        cases.push_back(std::move(seam));
    }
    return cases;
}

std::vector<Case> gigeCases()
{
    std::vector<Case> cases;
    Case gige;
    gige.source = "GigE Vision fakes on loopback, 30 / 25 fps";
    gige.periodMs[0] = 1000.0 / 30;
    gige.periodMs[1] = 1000.0 / 25;
    gige.configText = boardHead("genicam") + genicamChannels("127.0.0.1", "127.0.0.2");
    addBothRules(cases, gige, "gige");
    Case internal = gige;
    internal.name = "skew/gige/internal/nearest";
    internal.mode = TriggerMode::Internal;
    internal.source = "GigE Vision fakes, software trigger";
    internal.periodMs[0] = internal.periodMs[1] = 0;
    cases.push_back(std::move(internal));
    Case freerun = gige;
    freerun.source = "GigE Vision fakes, free run on a 50 ms tick";
    freerun.onTick = true;
    addBothRules(cases, freerun, "gige");
    return cases;
}

void registerCases(const std::vector<Case>& cases, const QString& folder,
                   std::map<std::string, Outcome>& outcomes)
{
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark(
            c.name.c_str(),
            [&c, folder, &outcomes](benchmark::State& state) {
                Outcome o;
                for (auto _ : state) {
                    const auto start = Clock::now();
                    o = runCase(c, folder);
                    state.SetIterationTime(
                        std::chrono::duration<double>(Clock::now() - start).count());
                }
                outcomes[c.name] = o;
                if (!o.error.empty()) {
                    state.SkipWithError(o.error.c_str());
                    return;
                }
                state.counters["p50_ms"] = o.medianMs;
                state.counters["p99_ms"] = o.p99Ms;
                state.counters["grabs_s"] = o.grabsPerSecond;
                state.counters["longest_ms"] = o.longestMs;
            })
            ->Iterations(1)
            ->Repetitions(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
}

// A row of the namespace run, handed to the parent on one line.
std::string rowLine(const std::string& name, const Outcome& o)
{
    std::ostringstream s;
    s << "skew-row\t" << name << '\t' << o.grabs << '\t' << o.failed << '\t' << o.recorded << '\t'
      << o.medianMs << '\t' << o.p99Ms << '\t' << o.grabsPerSecond << '\t' << o.longestMs << '\t'
      << o.error;
    return s.str();
}

bool parseRow(const std::string& line, std::string& name, Outcome& o)
{
    std::istringstream s(line);
    std::string tag;
    std::vector<std::string> f;
    for (std::string field; std::getline(s, field, '\t');)
        f.push_back(field);
    if (f.size() < 9 || f[0] != "skew-row")
        return false;
    name = f[1];
    o.grabs = std::stoi(f[2]);
    o.failed = std::stoi(f[3]);
    o.recorded = std::stoi(f[4]);
    o.medianMs = std::stod(f[5]);
    o.p99Ms = std::stod(f[6]);
    o.grabsPerSecond = std::stod(f[7]);
    o.longestMs = std::stod(f[8]);
    o.error = f.size() > 9 ? f[9] : std::string();
    return true;
}

std::string fixed(double v, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// The table of every case that ran; returns the targets missed.
int printTable(std::ostream& out, const std::vector<Case>& cases,
               const std::map<std::string, Outcome>& outcomes, const std::string& gigeNote)
{
    out << "\n## Skew (|page 1 - page 0| capture time, " << grabsPerCase() << " grabs a case)\n\n"
        << "| source | mode | pairing | grabs | failed | p50 (ms) | p99 (ms) | half the longer "
           "period (ms) | p99 / half period | p99 new / old | grabs/s | longest grab (ms) | |\n"
        << "| --- | --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- "
           "|\n";
    int missed = 0;
    for (const Case& c : cases) {
        const auto it = outcomes.find(c.name);
        if (it == outcomes.end())
            continue;
        const Outcome& o = it->second;
        out << "| " << c.source << " | " << modeName(c) << " | " << ruleName(c.rule) << " | ";
        if (!o.error.empty()) {
            out << " | | | | | | | | | | not run: " << o.error << " |\n";
            continue;
        }
        const bool recorded = o.recorded > 0;
        const double half = std::max(c.periodMs[0], c.periodMs[1]) / 2;
        std::string ratioOld;
        if (c.rule == PairingRule::Nearest && recorded) {
            std::string old = c.name;
            old.replace(old.rfind('/') + 1, std::string::npos, ruleName(PairingRule::NextOfEach));
            const auto o2 = outcomes.find(old);
            if (o2 != outcomes.end() && o2->second.error.empty() && o2->second.recorded > 0
                && o2->second.p99Ms > 0)
                ratioOld = fixed(o.p99Ms / o2->second.p99Ms, 2);
        }
        std::string verdict;
        if (!recorded) {
            verdict = "no capture record";
        } else if (c.targetMs > 0) {
            const bool met = o.p99Ms <= c.targetMs;
            missed += met ? 0 : 1;
            verdict
                = std::string(met ? "met" : "MISSED") + ": p99 <= " + fixed(c.targetMs, 1) + " ms";
        }
        if (c.onTick && c.rule == PairingRule::Nearest) {
            // Every tick a grab, none longer than the tick.
            const bool kept = o.failed == 0 && o.longestMs <= double(kTick.count())
                && o.grabsPerSecond >= 19.95;
            missed += kept ? 0 : 1;
            verdict += std::string(verdict.empty() ? "" : "; ") + (kept ? "met" : "MISSED")
                + ": a grab every tick";
        }
        if (o.grabs - o.failed != o.recorded && recorded)
            verdict += (verdict.empty() ? "" : "; ") + std::to_string(o.recorded) + " recorded";
        out << o.grabs << " | " << o.failed << " | " << (recorded ? fixed(o.medianMs, 2) : "")
            << " | " << (recorded ? fixed(o.p99Ms, 2) : "") << " | "
            << (half > 0 ? fixed(half, 1) : "") << " | "
            << (half > 0 && recorded ? fixed(o.p99Ms / half, 2) : "") << " | " << ratioOld << " | "
            << (c.onTick ? fixed(o.grabsPerSecond, 1) : "") << " | " << fixed(o.longestMs, 1)
            << " | " << verdict << " |\n";
    }
    if (!gigeNote.empty())
        out << "\nGigE Vision fakes: " << gigeNote << "\n";
    return missed;
}

// The benchmark filter among the arguments, for the run in the namespace.
std::string filterOf(int argc, char** argv)
{
    const std::string flag = "--benchmark_filter=";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind(flag, 0) == 0)
            return a.substr(flag.size());
    }
    return {};
}

bool filterMatches(const std::string& filter, const std::vector<Case>& cases)
{
    if (filter.empty() || filter == "all" || filter == ".")
        return true;
    const bool negative = filter.front() == '-';
    const std::regex re(negative ? filter.substr(1) : filter);
    return std::any_of(cases.begin(), cases.end(),
                       [&](const Case& c) { return std::regex_search(c.name, re) != negative; });
}

// Runs this program again in the namespace and reads its rows into outcomes; what came of it
// in one line when it did not run.
std::string runGigeInNamespace(const std::string& filter, std::map<std::string, Outcome>& outcomes)
{
    QStringList args {QString::fromLatin1(kChildFlag)};
    if (!filter.empty())
        args << QStringLiteral("--benchmark_filter=") + QString::fromStdString(filter);
    const gigenamespace::Command c
        = gigenamespace::command(QCoreApplication::applicationFilePath(), args);
    if (c.program.isEmpty())
        return "left out: " + c.why.toStdString();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(c.program, c.arguments);
    if (!child.waitForStarted() || !child.waitForFinished(-1))
        return "left out: the run in the namespace did not start";
    const QByteArray out = child.readAllStandardOutput();
    int rows = 0;
    for (const QByteArray& raw : out.split('\n')) {
        const std::string line = raw.toStdString();
        std::string name;
        Outcome o;
        if (parseRow(line, name, o)) {
            outcomes[name] = o;
            ++rows;
        } else if (!line.empty()) {
            std::cout << line << "\n";
        }
    }
    if (rows == 0)
        return "left out: no network namespace with the fake cameras here (exit status "
            + std::to_string(child.exitCode()) + ")";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool child = argc > 1 && std::string(argv[1]) == kChildFlag;
    if (child) {
        for (int i = 1; i + 1 < argc; ++i)
            argv[i] = argv[i + 1];
        --argc;
    }
    const std::string filter = filterOf(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QTemporaryDir folder;
    std::map<std::string, Outcome> outcomes;
    const std::vector<Case> gige = gigeCases();

    if (child) {
#ifdef QEL_SKEW_HAVE_ARAVIS
        GigeFakeCameras fakes;
        QString why;
        if (!fakes.start(gigenamespace::fakeCameraProgram(),
                         {{QStringLiteral("127.0.0.1"), QStringLiteral("SKEW-30")},
                          {QStringLiteral("127.0.0.2"), QStringLiteral("SKEW-25")}},
                         why)) {
            std::fprintf(stderr, "qelskew: %s\n", qPrintable(why));
            return 2;
        }
        registerCases(gige, folder.path(), outcomes);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        for (const auto& [name, o] : outcomes)
            std::cout << rowLine(name, o) << "\n";
        return 0;
#else
        std::fprintf(stderr, "qelskew: built without GenICam support\n");
        return 2;
#endif
    }

    std::function<std::unique_ptr<BoardBackend>()> seamBackend;
#ifdef QEL_SKEW_HAVE_ARAVIS
    SeamRig seam;
    seamBackend = [&seam] {
        return std::make_unique<GenicamBoard>(seam.rig.opener(), [](const QString&) {});
    };
#endif
    const std::vector<Case> local = localCases(seamBackend);
    registerCases(local, folder.path(), outcomes);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::string gigeNote;
#ifdef QEL_SKEW_HAVE_ARAVIS
    if (filterMatches(filter, gige))
        gigeNote = runGigeInNamespace(filter, outcomes);
#else
    gigeNote = "left out: built without GenICam support";
#endif
    std::vector<Case> all = local;
    all.insert(all.end(), gige.begin(), gige.end());
    const int missed = printTable(std::cout, all, outcomes, gigeNote);
    std::cout << "\nTargets missed: " << missed << "\n";
    return 0;
}
