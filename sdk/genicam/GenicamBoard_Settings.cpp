// The grab's settings on the cameras (trigger, exposure time, black level), and how the board
// tells what a camera refuses and why a grab failed.
#include <algorithm>
#include <cmath>
#include <optional>

#include "GenicamBoard.h"
#include "GenicamBoardChannel.h"
#include "GenicamFeatures.h"
#include "sdk/board/BoardError.h"

namespace {

using namespace genicamboard;
using genicamfeatures::entryNamed;

const QString kBlackLevelAuto = QStringLiteral("BlackLevelAuto");

} // namespace

double GenicamBoard::blackLevelFor(int offset, const GenicamRange& range)
{
    const double lo = std::min(range.min, range.max);
    const double hi = std::max(range.min, range.max);
    const double share = (std::clamp(offset, -128, 127) + 128) / 255.0;
    double value = lo + share * (hi - lo);
    if (range.increment > 0)
        value = lo + std::round((value - lo) / range.increment) * range.increment;
    return std::clamp(value, lo, hi);
}

qint32 GenicamBoard::apply(Channel& channel, const GrabSettings& s)
{
    GenicamCamera& camera = *channel.camera;
    QString why;
    pollPtp(channel);
    // A channel that follows its sync line keeps its trigger in every mode.
    if (!channel.follows && channel.appliedMode != s.triggerMode) {
        QString trigger; // empty: TriggerMode Off
        switch (s.triggerMode) {
        case TriggerMode::Normal:
            break;
        case TriggerMode::Internal:
            if (channel.softwareTrigger)
                trigger = kSoftware;
            break;
        case TriggerMode::External:
            trigger = channel.inputLine;
            break;
        }
        if (trigger != channel.appliedTrigger) {
            // Many cameras take trigger changes only while they do not acquire.
            camera.stopAcquisition();
            const bool set = trigger.isEmpty() ? camera.setEntry(kTriggerMode, kOff, why)
                                               : camera.setEntry(kTriggerSource, trigger, why)
                    && camera.setEntry(kTriggerMode, kOn, why);
            QString startWhy;
            const bool started = camera.startAcquisition(startWhy);
            if (!set)
                return fail(channel, BoardError::SourceError,
                            QStringLiteral("the trigger mode cannot be set: %1").arg(why));
            if (!started)
                return fail(channel, BoardError::SourceError,
                            QStringLiteral("acquisition does not restart: %1").arg(startWhy));
            channel.appliedTrigger = trigger;
        }
        channel.appliedMode = s.triggerMode;
    }

    // Like a board's exposure timer, the exposure time acts in the trigger modes only.
    if (s.triggerMode != TriggerMode::Normal && channel.exposureRange
        && channel.appliedExposureUs != s.exposureUs) {
        const double us = std::clamp(double(s.exposureUs), channel.exposureRange->min,
                                     channel.exposureRange->max);
        if (!camera.setNumber(channel.exposureFeature, us, why))
            noteRefusal(channel, channel.exposureFeature, why);
        channel.appliedExposureUs = s.exposureUs;
    }

    // The camera keeps its own black level until the offset is first moved from 0.
    if (channel.blackLevelRange
        && (channel.appliedOffset ? *channel.appliedOffset != s.offset : s.offset != 0)) {
        if (!channel.blackLevelAutoOff) {
            const QString off = entryNamed(camera.entries(kBlackLevelAuto), kOff);
            if (!off.isEmpty() && !camera.setEntry(kBlackLevelAuto, off, why))
                noteRefusal(channel, kBlackLevelAuto, why);
            channel.blackLevelAutoOff = true;
        }
        if (!camera.setNumber(kBlackLevel, blackLevelFor(s.offset, *channel.blackLevelRange), why))
            noteRefusal(channel, kBlackLevel, why);
        channel.appliedOffset = s.offset;
    }
    return BoardError::NoError;
}

qint32 GenicamBoard::fail(const Channel& channel, qint32 code, const QString& why)
{
    return fail(code, QStringLiteral("%1: %2").arg(channel.section(), why));
}

qint32 GenicamBoard::fail(qint32 code, const QString& problem)
{
    lastProblem_ = problem;
    notes_(QStringLiteral("%1 (code %2)").arg(lastProblem_).arg(code));
    return code;
}

void GenicamBoard::note(const Channel& channel, const QString& what)
{
    const QString line
        = QStringLiteral("%1 (%2): %3").arg(channel.section(), channel.config.camera, what);
    if (open_)
        notes_(line);
    else
        pendingNotes_ << line;
}

void GenicamBoard::noteRefusal(Channel& channel, const QString& feature, const QString& why)
{
    // Once per feature: a slider sends a value at every step.
    if (channel.refusalsNoted.insert(feature).second)
        note(channel,
             QStringLiteral("%1 refused, the setting has no effect: %2").arg(feature, why));
}
