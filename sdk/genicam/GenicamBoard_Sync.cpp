// The synchronised cameras: a channel's sync line, the IEEE 1588 clocks, their states and the
// grab's clock record.
#include <optional>

#include "GenicamBoard.h"
#include "GenicamBoardChannel.h"
#include "GenicamChannelConfig.h"
#include "GenicamSync.h"

void GenicamBoard::setUpSyncLine(Channel& channel)
{
    // An output line takes precedence: with SyncOutputLine set the function ends in this branch,
    // whether or not the camera accepts the line. Channels have to be set up in index order,
    // because a follower reads the syncOutput of the channel before it.
    const GenicamChannelConfig& config = channel.config;
    QString why;
    if (!config.syncOutputLine.isEmpty()) {
        if (genicamsync::sendExposureOn(*channel.camera, config.syncOutputLine, why)) {
            channel.syncOutput = config.syncOutputLine;
            return;
        }
        // The bounds test covers the last channel, which has no successor. The note names the
        // follower here because that channel's own set-up returns without a note when it finds
        // syncOutput empty.
        const std::size_t next = std::size_t(channel.index) + 1;
        const bool followed
            = next < plan_.channels.size() && !plan_.channels[next].syncInputLine.isEmpty();
        note(channel,
             QStringLiteral("%1: SyncOutputLine has no effect%2")
                 .arg(why,
                      followed ? QStringLiteral(", and %1 runs as without its "
                                                "SyncInputLine")
                                     .arg(GenicamChannelConfig::sectionName(channel.index + 1))
                               : QString()));
        return;
    }
    // check() made sure that the channel before it has SyncOutputLine.
    if (config.syncInputLine.isEmpty() || channel.index == 0
        || channels_[std::size_t(channel.index) - 1]->syncOutput.isEmpty())
        return;
    const std::optional<QString> line
        = genicamsync::followLine(*channel.camera, config.syncInputLine, why);
    if (!line) {
        note(channel,
             QStringLiteral("%1: SyncInputLine has no effect; the trigger modes drive "
                            "the camera")
                 .arg(why));
        return;
    }
    channel.follows = true;
    channel.inputLine = *line;
}

void GenicamBoard::setUpPtp(Channel& channel)
{
    QString why;
    const std::optional<QString> status = genicamsync::enablePtp(*channel.camera, why);
    if (!status) {
        note(channel, QStringLiteral("%1: Ptp has no effect").arg(why));
        return;
    }
    channel.ptp = genicamsync::PtpWatch(*status);
    // Polled at once so that the note below can give a state; the returned previous state means
    // nothing on a new watch.
    channel.ptp.poll(*channel.camera, clock_());
    const QString& state = channel.ptp.state();
    note(channel,
         state.isEmpty()
             ? QStringLiteral("IEEE 1588 clock on, its state not read (%1)").arg(*status)
             : QStringLiteral("IEEE 1588 clock: %1").arg(state));
}

void GenicamBoard::pollPtp(Channel& channel)
{
    // A value comes back with the state before a change, so polls without one add no note.
    if (const std::optional<QString> before = channel.ptp.poll(*channel.camera, clock_()))
        note(channel,
             QStringLiteral("IEEE 1588 clock: %1 -> %2")
                 .arg(before->isEmpty() ? QStringLiteral("(not read)") : *before,
                      channel.ptp.state()));
}

QString GenicamBoard::clockState(int channel) const
{
    // A closed board or an unknown channel gives an empty text, so addClockRecord may ask for a
    // channel past the last one.
    if (!open_ || channel < 0 || channel >= int(channels_.size()))
        return {};
    return channels_[std::size_t(channel)]->ptp.state();
}

void GenicamBoard::addClockRecord(GrabCapture& record, int firstChannel) const
{
    // Pages take consecutive channels: firstChannel 2 fills page 0 from channel 2 and page 1 from
    // channel 3. Both states are in the record before it goes to the comparison.
    for (int page = 0; page < 2; ++page)
        record.clockState[page] = clockState(firstChannel + page);
    genicamsync::compareOnSharedClock(record);
}
