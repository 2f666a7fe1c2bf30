#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <QString>
#include <QStringList>

#include "sdk/genicam/GenicamCamera.h"
#include "sdk/genicam/GenicamFeatures.h"
#include "sdk/genicam/GenicamPixels.h"

// Cameras of the GenICam board's camera seam, for what the library's simulated camera cannot
// show: a trigger that alone makes a frame, a camera that goes away and comes back, feature sets
// that real cameras have. A rig holds the cameras that are "plugged in", their features, and a
// log of the calls that matter for the order of a grab.
//
// Frames: free-running without a period, a camera has a new frame at once for every grab (made
// when the board looks whether the camera is lost, which it does once a grab) and one at the
// start; with a period it makes them on its own clock, as a real camera does; with TriggerMode
// On, only a TriggerSoftware (source Software) or a pulse of the rig (source Line0) makes one.
// Each camera counts the frames it makes; every pixel of a frame holds that count (times
// 2^(bits-8) for the deeper formats), or, with columnPattern, its column on the sensor. Frames
// of the packed and colour formats are black, of their size.
//
// Clocks: a frame taken at host time t (steady clock) has the device timestamp
// clockOffsetNs + t + (t - the rig's start) * clockDriftPpm / 1e6, and reaches the host at
// t + latencyNs + a jitter drawn evenly from 0 .. jitterNs (the system timestamp). The waits run
// on the board's drain threads: the rig's state is kept under one lock.
//
// Lines and IEEE 1588: a camera may have lines (LineSelector, LineMode, LineSource), and a wire of
// the rig takes one camera's output line to another's input line: each frame the first makes
// while the line carries its exposure signal is a pulse that makes one frame of the second, taken
// at the same moment, if it triggers from that line. A camera may have an IEEE 1588 clock
// (GevIEEE1588 or PtpEnable); its state follows a schedule on the rig's own clock, which only the
// test moves.
class FakeGenicamRig
{
public:
    struct Model
    {
        int sensorWidth = 640;
        int sensorHeight = 480;
        int widthStep = 1;
        int heightStep = 1;
        QStringList pixelFormats {QStringLiteral("Mono8")};
        QStringList triggerSources {QStringLiteral("Line0"), QStringLiteral("Software")};
        bool softwareTrigger = true;
        QString exposureFeature = QStringLiteral("ExposureTime"); // empty: none
        bool blackLevel = true;
        double blackLevelMin = 0;
        double blackLevelMax = 255;
        bool stalled = false; // free-running yet delivers nothing
        bool columnPattern = false;
        QStringList aliases; // other names that open the same camera
        bool heldElsewhere = false; // another program has the camera's control channel
        // LineSelector's entries; empty: no LineSelector, LineMode or LineSource. Every line
        // offers LineMode Input, those of outputLines Output too, and LineSource lineSources.
        QStringList lines;
        QStringList outputLines;
        QStringList lineSources {QStringLiteral("UserOutput0"), QStringLiteral("ExposureActive")};
        bool triggerActivation = true; // TriggerActivation RisingEdge, FallingEdge
        enum class Ptp { None, GigEVision, Standard };
        Ptp ptp = Ptp::None; // GevIEEE1588 + GevIEEE1588Status, or PtpEnable + PtpStatus
        bool ptpRefused = false; // the switch of the clock refuses to be written

        qint64 periodNs = 0; // free-running frame period; 0: a frame for every grab
        qint64 phaseNs = 0; // the first frame's time after the start of the acquisition
        qint64 clockOffsetNs = 0;
        double clockDriftPpm = 0;
        qint64 latencyNs = 0; // from the frame's capture to its first packet on the host
        qint64 jitterNs = 0;
        qint64 triggerLatencyNs = 0; // from a software trigger to the frame's capture
        bool shortIds = false; // 16-bit frame numbers that wrap and skip 0
        quint64 firstId = 1;
        std::set<quint64> droppedIds; // made by the camera, lost on the way
        unsigned seed = 1;
    };

    struct State
    {
        Model model;
        bool plugged = true;
        std::map<QString, QString> entries; // enumeration features in force
        std::map<QString, double> numbers;
        int framesMade = 0;
        int temperatureReads = 0; // DeviceTemperature rises by 0.5 at every read
        bool acquiring = false;
        std::map<QString, std::map<QString, QString>> lineEntries; // LineMode, LineSource per line
        // Pulses from a wire on each line not yet answered: when the sender's frame was taken.
        std::map<QString, std::deque<qint64>> linePulses;
        bool ptpOn = false;
        // IEEE 1588 states from the given time of the rig's clock on; Initializing before the
        // first, Disabled while the clock is off.
        std::vector<std::pair<std::chrono::milliseconds, QString>> ptpStates;
        int ptpReads = 0;
        int ptpLatches = 0;
        std::deque<qint64> triggers; // software triggers not yet answered, host ns
        // Frames asked of a camera without a period, made (counted, numbered) when read: a
        // restart drops those not read, which were never made.
        std::deque<qint64> ready;
        // The next frame of the period or a trigger: when it is taken and reaches the host.
        std::optional<std::pair<qint64, qint64>> due;
        qint64 startedNs = 0;
        quint64 ticks = 0; // frames of the period since the start
        quint64 nextId = 1;
        std::map<quint64, qint64> capturedAt; // host ns each frame number was taken at
        std::chrono::steady_clock::time_point pulsesSince {};
        std::mt19937 random;
    };

    FakeGenicamRig() = default;
    FakeGenicamRig(const FakeGenicamRig&) = delete;
    FakeGenicamRig& operator=(const FakeGenicamRig&) = delete;

    static qint64 nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // When the camera took the frame of that number, on the host's clock.
    std::optional<qint64> capturedAt(const QString& name, quint64 frameId)
    {
        std::lock_guard lock(mutex_);
        const auto& taken = cameras_.at(name).capturedAt;
        const auto at = taken.find(frameId);
        return at != taken.end() ? std::optional<qint64>(at->second) : std::nullopt;
    }

    void add(const QString& name) { add(name, Model()); }
    void add(const QString& name, const Model& model)
    {
        std::lock_guard lock(mutex_);
        State& s = cameras_[name];
        s.model = model;
        s.plugged = true;
        s.nextId = model.firstId;
        s.random.seed(model.seed);
        s.entries = {{QStringLiteral("PixelFormat"), model.pixelFormats.value(0)},
                     {QStringLiteral("TriggerMode"), QStringLiteral("Off")},
                     {QStringLiteral("TriggerSource"), model.triggerSources.value(0)},
                     {QStringLiteral("TriggerSelector"), QStringLiteral("FrameStart")},
                     {QStringLiteral("AcquisitionMode"), QStringLiteral("Continuous")},
                     {QStringLiteral("ExposureAuto"), QStringLiteral("Continuous")}};
        s.numbers = {{QStringLiteral("SensorWidth"), model.sensorWidth},
                     {QStringLiteral("SensorHeight"), model.sensorHeight},
                     {QStringLiteral("Width"), model.sensorWidth},
                     {QStringLiteral("Height"), model.sensorHeight},
                     {QStringLiteral("OffsetX"), 0},
                     {QStringLiteral("OffsetY"), 0},
                     {QStringLiteral("BlackLevel"), 17}};
        if (!model.exposureFeature.isEmpty())
            s.numbers[model.exposureFeature] = 10000;
        s.numbers[QStringLiteral("Gain")] = 0;
        s.numbers[QStringLiteral("Gamma")] = 1;
        s.numbers[QStringLiteral("GevPersistentIPAddress")] = 0;
        if (!model.lines.isEmpty())
            s.entries[QStringLiteral("LineSelector")] = model.lines.front();
        for (const QString& line : model.lines)
            s.lineEntries[line] = {{QStringLiteral("LineMode"), QStringLiteral("Input")},
                                   {QStringLiteral("LineSource"), model.lineSources.value(0)}};
        if (model.triggerActivation)
            s.entries[QStringLiteral("TriggerActivation")] = QStringLiteral("FallingEdge");
    }

    // Takes from's output line outLine to to's input line inLine.
    void wire(const QString& from, const QString& outLine, const QString& to, const QString& inLine)
    {
        std::lock_guard lock(mutex_);
        wires_.push_back({from, outLine, to, inLine});
    }

    // The rig's clock, which IEEE 1588 states follow: it moves only when the test says.
    std::chrono::steady_clock::time_point now() const
    {
        return std::chrono::steady_clock::time_point() + now_;
    }
    void advance(std::chrono::milliseconds by)
    {
        std::lock_guard lock(mutex_);
        now_ += by;
    }
    // The camera's IEEE 1588 state from the rig's time at on (now by default).
    void setPtpState(const QString& name, const QString& state,
                     std::optional<std::chrono::milliseconds> at = std::nullopt)
    {
        std::lock_guard lock(mutex_);
        cameras_.at(name).ptpStates.emplace_back(at.value_or(now_), state);
    }

    void unplug(const QString& name)
    {
        std::lock_guard lock(mutex_);
        cameras_.at(name).plugged = false;
        changed_.notify_all();
    }
    void plugIn(const QString& name)
    {
        std::lock_guard lock(mutex_);
        cameras_.at(name).plugged = true;
    }
    State& state(const QString& name) { return cameras_.at(name); }
    // Changes a camera's model while the board's drain threads read it.
    template<class Change> void change(const QString& name, Change change)
    {
        std::lock_guard lock(mutex_);
        change(cameras_.at(name).model);
        changed_.notify_all();
    }

    // One pulse on every camera's Line0 at the given time.
    void pulseAt(std::chrono::steady_clock::time_point when)
    {
        std::lock_guard lock(mutex_);
        pulses_.push_back(when);
        changed_.notify_all();
    }

    QStringList& log() { return log_; }
    int openCameras() const { return openCameras_; }
    // Cameras opened since the rig was made, and features written or commands sent to any.
    int opensSoFar() const { return opens_; }
    int writesSoFar() const { return writes_; }

    GenicamOpener opener();

private:
    friend class FakeGenicamCamera;
    struct Wire
    {
        QString from;
        QString outLine;
        QString to;
        QString inLine;
    };
    std::recursive_mutex mutex_;
    std::condition_variable_any changed_;
    const qint64 startNs_ = nowNs();
    std::map<QString, State> cameras_;
    std::vector<Wire> wires_;
    std::chrono::milliseconds now_ {0};
    std::vector<std::chrono::steady_clock::time_point> pulses_;
    QStringList log_;
    int openCameras_ = 0;
    int opens_ = 0;
    int writes_ = 0;
};

class FakeGenicamCamera : public GenicamCamera
{
public:
    FakeGenicamCamera(FakeGenicamRig& rig, QString name) : rig_(rig), name_(std::move(name))
    {
        std::lock_guard lock(rig_.mutex_);
        ++rig_.openCameras_;
        ++rig_.opens_;
    }
    ~FakeGenicamCamera() override
    {
        std::lock_guard lock(rig_.mutex_);
        --rig_.openCameras_;
    }

    QString id() const override { return name_; }

    bool isController() override
    {
        std::lock_guard lock(rig_.mutex_);
        return !state().model.heldElsewhere;
    }

    bool isAvailable(const QString& feature) override
    {
        std::lock_guard lock(rig_.mutex_);
        const FakeGenicamRig::Model& model = state().model;
        if (feature == QLatin1String("TriggerSoftware"))
            return model.softwareTrigger;
        if (feature == QLatin1String("BlackLevel"))
            return model.blackLevel;
        if (feature == QLatin1String("ExposureAuto"))
            return true;
        if (feature == QLatin1String("AcquisitionStop"))
            return true;
        if (feature == QLatin1String("LineMode") || feature == QLatin1String("LineSource"))
            return !model.lines.isEmpty();
        if (!ptpFeature(feature).isEmpty())
            return feature != QLatin1String("PtpDataSetLatch")
                || model.ptp == FakeGenicamRig::Model::Ptp::Standard;
        return state().entries.count(feature) || hasNumber(feature);
    }

    QStringList entries(const QString& feature) override
    {
        std::lock_guard lock(rig_.mutex_);
        const FakeGenicamRig::Model& model = state().model;
        if (feature == QLatin1String("PixelFormat"))
            return model.pixelFormats;
        if (feature == QLatin1String("TriggerSource"))
            return model.triggerSources;
        if (feature == QLatin1String("TriggerMode") || feature == QLatin1String("ExposureAuto"))
            return {QStringLiteral("Off"), QStringLiteral("On"), QStringLiteral("Continuous")};
        if (feature == QLatin1String("TriggerSelector"))
            return {QStringLiteral("AcquisitionStart"), QStringLiteral("FrameStart")};
        if (feature == QLatin1String("AcquisitionMode"))
            return {QStringLiteral("Continuous"), QStringLiteral("SingleFrame")};
        if (feature == QLatin1String("LineSelector"))
            return model.lines;
        if (feature == QLatin1String("LineMode") && !model.lines.isEmpty())
            return model.outputLines.contains(selectedLine())
                ? QStringList {QStringLiteral("Input"), QStringLiteral("Output")}
                : QStringList {QStringLiteral("Input")};
        if (feature == QLatin1String("LineSource") && !model.lines.isEmpty())
            return model.lineSources;
        if (feature == QLatin1String("TriggerActivation") && model.triggerActivation)
            return {QStringLiteral("RisingEdge"), QStringLiteral("FallingEdge")};
        if (feature.endsWith(QLatin1String("Status")) && !ptpFeature(feature).isEmpty())
            return {QStringLiteral("Initializing"), QStringLiteral("Faulty"),
                    QStringLiteral("Disabled"),     QStringLiteral("Listening"),
                    QStringLiteral("PreMaster"),    QStringLiteral("Master"),
                    QStringLiteral("Passive"),      QStringLiteral("Uncalibrated"),
                    QStringLiteral("Slave")};
        return {};
    }

    QString currentEntry(const QString& feature) override
    {
        std::lock_guard lock(rig_.mutex_);
        if (feature == QLatin1String("LineMode") || feature == QLatin1String("LineSource")) {
            const auto line = state().lineEntries.find(selectedLine());
            return line != state().lineEntries.end() ? line->second[feature] : QString();
        }
        if (feature.endsWith(QLatin1String("Status")) && !ptpFeature(feature).isEmpty())
            return ptpState();
        const auto entry = state().entries.find(feature);
        return entry != state().entries.end() ? entry->second : QString();
    }

    bool setEntry(const QString& feature, const QString& entry, QString& why) override
    {
        std::lock_guard lock(rig_.mutex_);
        ++rig_.writes_;
        if (!reachable(why))
            return false;
        if (!entries(feature).contains(entry)) {
            why = feature + QStringLiteral(": no entry ") + entry;
            return false;
        }
        if (feature == QLatin1String("LineMode") || feature == QLatin1String("LineSource"))
            state().lineEntries[selectedLine()][feature] = entry;
        else
            state().entries[feature] = entry;
        if (feature.startsWith(QLatin1String("Trigger"))
            || feature.startsWith(QLatin1String("Line")))
            rig_.log_ << name_ + QLatin1Char(':') + feature + QLatin1Char('=') + entry;
        return true;
    }

    std::optional<double> number(const QString& feature) override
    {
        std::lock_guard lock(rig_.mutex_);
        if (!hasNumber(feature))
            return std::nullopt;
        return state().numbers.at(feature);
    }

    std::optional<GenicamRange> range(const QString& feature) override
    {
        std::lock_guard lock(rig_.mutex_);
        const FakeGenicamRig::Model& model = state().model;
        if (!hasNumber(feature))
            return std::nullopt;
        if (feature == QLatin1String("Width"))
            return GenicamRange {double(model.widthStep), double(model.sensorWidth),
                                 double(model.widthStep)};
        if (feature == QLatin1String("Height"))
            return GenicamRange {double(model.heightStep), double(model.sensorHeight),
                                 double(model.heightStep)};
        if (feature == QLatin1String("OffsetX"))
            return GenicamRange {0, double(model.sensorWidth), 2};
        if (feature == QLatin1String("OffsetY"))
            return GenicamRange {0, double(model.sensorHeight), 2};
        if (feature == QLatin1String("BlackLevel"))
            return GenicamRange {model.blackLevelMin, model.blackLevelMax, 0};
        if (feature == model.exposureFeature)
            return GenicamRange {20, 1'000'000, 0};
        return GenicamRange {0, 1e9, 1};
    }

    bool setNumber(const QString& feature, double value, QString& why) override
    {
        std::lock_guard lock(rig_.mutex_);
        ++rig_.writes_;
        if (!reachable(why))
            return false;
        if (!hasNumber(feature) || feature.startsWith(QLatin1String("Sensor"))) {
            why = feature + QStringLiteral(": not writable");
            return false;
        }
        state().numbers[feature] = value;
        rig_.log_ << name_ + QLatin1Char(':') + feature + QLatin1Char('=') + QString::number(value);
        return true;
    }

    bool execute(const QString& command, QString& why) override
    {
        std::lock_guard lock(rig_.mutex_);
        ++rig_.writes_;
        if (!reachable(why))
            return false;
        if (command == QLatin1String("TriggerSoftware")) {
            if (!state().model.softwareTrigger) {
                why = QStringLiteral("no TriggerSoftware");
                return false;
            }
            rig_.log_ << name_ + QStringLiteral(":TriggerSoftware");
            if (triggeredBy(QStringLiteral("Software")) && state().acquiring) {
                state().triggers.push_back(FakeGenicamRig::nowNs());
                rig_.changed_.notify_all();
            }
        } else if (command == QLatin1String("PtpDataSetLatch")) {
            ++state().ptpLatches;
        } else if (command == QLatin1String("UserSetSave")
                   || command == QLatin1String("DeviceReset")) {
            rig_.log_ << name_ + QLatin1Char(':') + command;
        }
        return true;
    }

    bool startAcquisition(QString& why) override
    {
        std::lock_guard lock(rig_.mutex_);
        if (!reachable(why))
            return false;
        FakeGenicamRig::State& s = state();
        s.acquiring = true;
        s.startedNs = FakeGenicamRig::nowNs();
        s.ticks = 0;
        s.due.reset();
        s.pulsesSince = std::chrono::steady_clock::now();
        offerFrame();
        return true;
    }
    void stopAcquisition() override
    {
        std::lock_guard lock(rig_.mutex_);
        FakeGenicamRig::State& s = state();
        s.acquiring = false;
        s.triggers.clear();
        s.ready.clear();
        s.due.reset();
        s.linePulses.clear();
    }

    // Once a grab: a camera without a period has a new frame for it.
    bool isLost(QString& why) override
    {
        std::lock_guard lock(rig_.mutex_);
        if (!state().plugged) {
            why = QStringLiteral("the camera is gone");
            return true;
        }
        offerFrame();
        return false;
    }

    Wait waitFrame(std::chrono::steady_clock::time_point deadline, GenicamFrame& frame,
                   QString& why) override
    {
        std::unique_lock lock(rig_.mutex_);
        while (true) {
            FakeGenicamRig::State& s = state();
            if (!s.plugged) {
                why = QStringLiteral("the camera is gone");
                return Wait::Lost;
            }
            const qint64 now = FakeGenicamRig::nowNs();
            std::optional<qint64> wakeNs;
            if (std::optional<GenicamFrame> made = nextFrame(now, deadline, wakeNs)) {
                if (!s.model.droppedIds.count(made->frameId)) {
                    frame = std::move(*made);
                    frame.hostNs = std::max(FakeGenicamRig::nowNs(), *frame.systemNs);
                    rig_.log_ << name_ + QStringLiteral(":wait");
                    return Wait::Frame;
                }
                continue;
            }
            auto until = deadline;
            if (wakeNs)
                until = std::min(
                    until,
                    std::chrono::steady_clock::time_point(std::chrono::nanoseconds(*wakeNs)));
            if (std::chrono::steady_clock::now() >= deadline) {
                why = QStringLiteral("no frame came");
                return Wait::Timeout;
            }
            rig_.changed_.wait_until(lock, until);
        }
    }

    // A small description with a feature of each type and level: the board's own features, and
    // Gain (Beginner), Gamma (Expert), DeviceReset (Guru), an Invisible register, a read-only
    // DeviceTemperature, the persistent UserSetSave and GevPersistentIPAddress.
    std::vector<CameraFeature> featureTree() override
    {
        std::lock_guard lock(rig_.mutex_);
        std::vector<CameraFeature> tree;
        for (const Node& node : nodes())
            tree.push_back(describe(node));
        return tree;
    }

    std::optional<CameraFeature> feature(const QString& name) override
    {
        std::lock_guard lock(rig_.mutex_);
        for (const Node& node : nodes()) {
            if (name == QLatin1String(node.name)) {
                if (name == QLatin1String("DeviceTemperature"))
                    ++state().temperatureReads;
                return describe(node);
            }
        }
        return std::nullopt;
    }

    bool setFeature(const QString& name, const QString& value, QString& why) override
    {
        std::lock_guard lock(rig_.mutex_);
        if ((name == QLatin1String("GevIEEE1588") || name == QLatin1String("PtpEnable"))
            && isAvailable(name)) {
            ++rig_.writes_;
            if (!reachable(why))
                return false;
            if (state().model.ptpRefused) {
                why = name + QStringLiteral(": not writable");
                return false;
            }
            state().ptpOn = value == QLatin1String("true");
            rig_.log_ << name_ + QLatin1Char(':') + name + QLatin1Char('=') + value;
            return true;
        }
        const std::optional<CameraFeature> f = feature(name);
        if (!f) {
            why = name + QStringLiteral(": no such feature");
            return false;
        }
        QString text;
        if (!genicamfeatures::checkValue(*f, value, text, why))
            return false;
        if (f->type == FeatureType::Enumeration)
            return setEntry(name, text, why);
        return setNumber(name, text.toDouble(), why);
    }

private:
    struct Node
    {
        const char* name;
        const char* category; // empty: at the top
        FeatureType type;
        FeatureVisibility visibility;
        FeatureAccess access;
    };

    static const std::vector<Node>& nodes()
    {
        using T = FeatureType;
        using V = FeatureVisibility;
        using A = FeatureAccess;
        static const std::vector<Node> list = {
            {"ImageFormatControl", "", T::Category, V::Beginner, A::ReadOnly},
            {"Width", "ImageFormatControl", T::Integer, V::Beginner, A::ReadWrite},
            {"PixelFormat", "ImageFormatControl", T::Enumeration, V::Beginner, A::ReadWrite},
            {"AcquisitionControl", "", T::Category, V::Beginner, A::ReadOnly},
            {"TriggerMode", "AcquisitionControl", T::Enumeration, V::Beginner, A::ReadWrite},
            {"AnalogControl", "", T::Category, V::Beginner, A::ReadOnly},
            {"Gain", "AnalogControl", T::Float, V::Beginner, A::ReadWrite},
            {"Gamma", "AnalogControl", T::Float, V::Expert, A::ReadWrite},
            {"DeviceControl", "", T::Category, V::Beginner, A::ReadOnly},
            {"DeviceTemperature", "DeviceControl", T::Float, V::Beginner, A::ReadOnly},
            {"DeviceReset", "DeviceControl", T::Command, V::Guru, A::WriteOnly},
            {"DeviceRegisterSecret", "DeviceControl", T::Integer, V::Invisible, A::ReadWrite},
            {"UserSetControl", "", T::Category, V::Expert, A::ReadOnly},
            {"UserSetSave", "UserSetControl", T::Command, V::Expert, A::WriteOnly},
            {"TransportLayerControl", "", T::Category, V::Guru, A::ReadOnly},
            {"GevPersistentIPAddress", "TransportLayerControl", T::Integer, V::Guru, A::ReadWrite},
        };
        return list;
    }

    CameraFeature describe(const Node& node)
    {
        CameraFeature f;
        f.name = QLatin1String(node.name);
        f.displayName = f.name;
        if (*node.category)
            f.category = QStringList(QLatin1String(node.category));
        f.type = node.type;
        f.visibility = node.visibility;
        f.access = node.access;
        const FakeGenicamRig::State& s = state();
        if (f.name == QLatin1String("DeviceTemperature")) {
            f.value = QString::number(40 + 0.5 * s.temperatureReads);
            f.unit = QStringLiteral("C");
        } else if (f.type == FeatureType::Enumeration) {
            f.value = s.entries.count(f.name) ? s.entries.at(f.name) : QString();
            f.entries = entries(f.name);
        } else if (f.type == FeatureType::Integer || f.type == FeatureType::Float) {
            f.value = s.numbers.count(f.name) ? QString::number(s.numbers.at(f.name)) : QString();
            const std::optional<GenicamRange> r = f.name == QLatin1String("Gain")
                ? GenicamRange {0, 24, 0}
                : f.name == QLatin1String("Gamma") ? GenicamRange {0.5, 2, 0}
                                                   : range(f.name);
            if (r) {
                f.min = r->min;
                f.max = r->max;
                if (r->increment > 0)
                    f.increment = r->increment;
            }
        }
        return f;
    }

    FakeGenicamRig::State& state() const { return rig_.cameras_.at(name_); }

    QString selectedLine() const
    {
        const auto line = state().entries.find(QStringLiteral("LineSelector"));
        return line != state().entries.end() ? line->second : QString();
    }

    // The IEEE 1588 feature of the model's kind that name is; empty for another name.
    QString ptpFeature(const QString& name) const
    {
        using Ptp = FakeGenicamRig::Model::Ptp;
        const Ptp kind = state().model.ptp;
        if ((kind == Ptp::GigEVision
             && (name == QLatin1String("GevIEEE1588")
                 || name == QLatin1String("GevIEEE1588Status")))
            || (kind == Ptp::Standard
                && (name == QLatin1String("PtpEnable") || name == QLatin1String("PtpStatus")
                    || name == QLatin1String("PtpDataSetLatch"))))
            return name;
        return {};
    }

    QString ptpState() const
    {
        FakeGenicamRig::State& s = state();
        ++s.ptpReads;
        if (!s.plugged)
            return {};
        if (!s.ptpOn)
            return QStringLiteral("Disabled");
        QString current = QStringLiteral("Initializing");
        for (const auto& [at, name] : s.ptpStates) {
            if (at <= rig_.now_)
                current = name;
        }
        return current;
    }

    // A frame made at captureNs: a pulse on every wire whose output line carries the exposure
    // signal.
    void pulseWires(qint64 captureNs)
    {
        static const QStringList exposure {QStringLiteral("ExposureActive"),
                                           QStringLiteral("Exposing"),
                                           QStringLiteral("FrameActive")};
        for (const FakeGenicamRig::Wire& wire : rig_.wires_) {
            if (wire.from != name_)
                continue;
            const auto line = state().lineEntries.find(wire.outLine);
            if (line == state().lineEntries.end()
                || line->second[QStringLiteral("LineMode")] != QLatin1String("Output")
                || !exposure.contains(line->second[QStringLiteral("LineSource")]))
                continue;
            FakeGenicamRig::State& target = rig_.cameras_.at(wire.to);
            const auto in = target.lineEntries.find(wire.inLine);
            const bool input = in == target.lineEntries.end()
                || in->second[QStringLiteral("LineMode")] == QLatin1String("Input");
            if (target.acquiring && input) {
                target.linePulses[wire.inLine].push_back(captureNs);
                rig_.changed_.notify_all();
            }
        }
    }

    // add stores a BlackLevel for every model, so a model without one has to be hidden here.
    bool hasNumber(const QString& feature) const
    {
        return state().numbers.count(feature)
            && (feature != QLatin1String("BlackLevel") || state().model.blackLevel);
    }

    bool reachable(QString& why) const
    {
        if (state().model.heldElsewhere) {
            why = QStringLiteral("write_register timeout");
            return false;
        }
        if (state().plugged)
            return true;
        why = QStringLiteral("the camera does not answer");
        return false;
    }

    bool triggeredBy(const QString& source) const
    {
        const auto& entries = state().entries;
        return entries.at(QStringLiteral("TriggerMode")) == QLatin1String("On")
            && entries.at(QStringLiteral("TriggerSource")) == source;
    }

    void fill(GenicamFrame& frame)
    {
        auto buffer = std::make_shared<std::vector<std::uint8_t>>();
        std::vector<std::uint8_t>& pixels_ = *buffer;
        frame.keep = buffer;
        const FakeGenicamRig::State& s = state();
        const QString format = s.entries.at(QStringLiteral("PixelFormat"));
        const int w = int(s.numbers.at(QStringLiteral("Width")));
        const int h = int(s.numbers.at(QStringLiteral("Height")));
        const int x0 = int(s.numbers.at(QStringLiteral("OffsetX")));
        frame.data = nullptr;
        frame.width = w;
        frame.height = h;
        frame.linePadding = 0;
        const GenicamPixelFormat* f = genicampixels::find(format);
        frame.pixelFormat = f ? f->code : 0;
        if (!f || f->family != GenicamFamily::Mono || f->packing != GenicamPacking::Bytes) {
            // Other formats: frames of their size, black.
            const int bits = f ? f->bitsPerPixel : 8;
            pixels_.assign((std::size_t(w) * std::size_t(bits) + 7) / 8 * std::size_t(h), 0);
        } else {
            const int bits = f->depth;
            const int bpp = f->bitsPerPixel / 8;
            pixels_.assign(std::size_t(w) * std::size_t(h) * std::size_t(bpp), 0);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const unsigned gray = s.model.columnPattern ? unsigned(x0 + x) & 0xffu
                                                                : unsigned(s.framesMade) & 0xffu;
                    const unsigned value = gray << (bits - 8);
                    const std::size_t at
                        = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * std::size_t(bpp);
                    pixels_[at] = std::uint8_t(value & 0xffu);
                    if (bpp == 2)
                        pixels_[at + 1] = std::uint8_t(value >> 8);
                }
            }
        }
        frame.data = pixels_.data();
        frame.size = pixels_.size();
    }

    // A frame of the camera taken at captureNs, counted, numbered and stamped; its pickup time
    // is set as the reader takes it.
    GenicamFrame make(qint64 captureNs)
    {
        FakeGenicamRig::State& s = state();
        const FakeGenicamRig::Model& m = s.model;
        ++s.framesMade;
        GenicamFrame frame;
        fill(frame);
        frame.frameId = s.nextId;
        frame.shortIds = m.shortIds;
        s.nextId = m.shortIds && s.nextId >= 65535 ? 1 : s.nextId + 1;
        s.capturedAt[frame.frameId] = captureNs;
        pulseWires(captureNs);
        const double drift = double(captureNs - rig_.startNs_) * m.clockDriftPpm * 1e-6;
        frame.deviceNs = m.clockOffsetNs + captureNs + qint64(std::llround(drift));
        frame.systemNs = arrival(captureNs);
        frame.hostNs = *frame.systemNs;
        return frame;
    }

    qint64 arrival(qint64 captureNs)
    {
        FakeGenicamRig::State& s = state();
        qint64 jitter = 0;
        if (s.model.jitterNs > 0)
            jitter = std::uniform_int_distribution<qint64>(0, s.model.jitterNs)(s.random);
        return captureNs + s.model.latencyNs + jitter;
    }

    bool freeRunning() const
    {
        const FakeGenicamRig::State& s = state();
        return s.acquiring && !s.model.stalled
            && s.entries.at(QStringLiteral("TriggerMode")) == QLatin1String("Off");
    }

    // A camera without a period makes a frame now.
    void offerFrame()
    {
        FakeGenicamRig::State& s = state();
        if (s.model.periodNs > 0 || !freeRunning())
            return;
        s.ready.push_back(FakeGenicamRig::nowNs());
        rig_.changed_.notify_all();
    }

    // The next frame that has reached the host by now, if any; else when the next one will,
    // where that is known.
    std::optional<GenicamFrame> nextFrame(qint64 now,
                                          std::chrono::steady_clock::time_point deadline,
                                          std::optional<qint64>& wakeNs)
    {
        FakeGenicamRig::State& s = state();
        if (!s.ready.empty()) {
            GenicamFrame frame = make(s.ready.front());
            s.ready.pop_front();
            return frame;
        }
        if (!s.acquiring)
            return std::nullopt;
        // A frame due at captureNs: its times drawn once, made once it has arrived.
        auto due = [&](qint64 captureNs) -> std::optional<GenicamFrame> {
            if (!s.due)
                s.due = std::make_pair(captureNs, arrival(captureNs));
            if (s.due->second > now) {
                wakeNs = s.due->second;
                return std::nullopt;
            }
            const auto [taken, arrived] = *s.due;
            s.due.reset();
            GenicamFrame frame = make(taken);
            frame.systemNs = arrived;
            return frame;
        };
        if (freeRunning() && s.model.periodNs > 0) {
            const qint64 captureNs
                = s.startedNs + s.model.phaseNs + qint64(s.ticks) * s.model.periodNs;
            std::optional<GenicamFrame> frame = due(captureNs);
            if (frame)
                ++s.ticks;
            return frame;
        }
        const QString source = s.entries.at(QStringLiteral("TriggerSource"));
        if (triggeredBy(source) && !s.linePulses[source].empty()) {
            // A pulse of a wire: the frame is taken when the sender's was.
            std::optional<GenicamFrame> frame = due(s.linePulses[source].front());
            if (frame)
                s.linePulses[source].pop_front();
            return frame;
        }
        if (triggeredBy(QStringLiteral("Software")) && !s.triggers.empty()) {
            std::optional<GenicamFrame> frame = due(s.triggers.front() + s.model.triggerLatencyNs);
            if (frame)
                s.triggers.pop_front();
            return frame;
        }
        if (triggeredBy(QStringLiteral("Line0"))) {
            // The first pulse since the start or the latest frame makes a frame, once it is due.
            const auto& pulses = rig_.pulses_;
            const auto pulse = std::find_if(pulses.cbegin(), pulses.cend(), [&](auto when) {
                return when > s.pulsesSince && when <= deadline;
            });
            if (pulse == pulses.cend())
                return std::nullopt;
            const qint64 captureNs
                = std::chrono::duration_cast<std::chrono::nanoseconds>(pulse->time_since_epoch())
                      .count();
            std::optional<GenicamFrame> frame = due(captureNs);
            if (frame)
                s.pulsesSince = *pulse;
            return frame;
        }
        return std::nullopt;
    }

    FakeGenicamRig& rig_;
    QString name_;
};

inline GenicamOpener FakeGenicamRig::opener()
{
    return [this](const QString& name, QString& why) -> std::unique_ptr<GenicamCamera> {
        for (const auto& [id, state] : cameras_) {
            // An alias opens the camera under its main name, which id() then returns. An unplugged
            // camera is not found, just like an unknown one.
            if ((id == name || state.model.aliases.contains(name)) && state.plugged)
                return std::make_unique<FakeGenicamCamera>(*this, id);
        }
        why = QStringLiteral("no camera '%1' found").arg(name);
        return nullptr;
    };
}
