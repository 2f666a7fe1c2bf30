/*
 * Holds the fixed list that binds key sequences to commands, and turns the same list into an
 * aligned block of text. helpText() walks table() in order, so the order of the entries is also
 * the order of the printed lines. Two keys and a mouse action that have no Command are appended
 * there by hand. Nothing here acts on a key press.
 */
#include "WindowShortcuts.h"

#include <algorithm>

namespace shortcuts {

const std::vector<Shortcut>& table()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Shortcut> entries = {
        {Command::Grab, QKeySequence(Qt::Key_F5), "Grab"},
        {Command::Freerun, QKeySequence(Qt::Key_F6), "Freerun / Stop"},
        {Command::SaveImage, QKeySequence(Qt::CTRL | Qt::Key_S), "Save Image (the save dialog)"},
        {Command::Snapshot, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
         "quick snapshot: a PNG in the snapshot folder, no dialog"},
        {Command::Record, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
         "start / stop recording the grabs as numbered PNGs"},
        {Command::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Plus), "\"+\" (zoom in)"},
        {Command::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal), "\"+\" (zoom in)"},
        {Command::ZoomOut, QKeySequence(Qt::CTRL | Qt::Key_Minus), "\"-\" (zoom out)"},
        {Command::ZoomOneToOne, QKeySequence(Qt::CTRL | Qt::Key_1), "\"*1\" (one to one)"},
        {Command::ZoomFull, QKeySequence(Qt::CTRL | Qt::Key_0), "\"Full\" (fit the page)"},
        {Command::AScope, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), "the AScope check box"},
        {Command::Statistics, QKeySequence(Qt::Key_F3), "statistics window"},
        {Command::Log, QKeySequence(Qt::Key_F4), "log window"},
        {Command::CameraSettings, QKeySequence(Qt::Key_F7), "camera settings window"},
        {Command::StatusBoxes, QKeySequence(Qt::CTRL | Qt::Key_I),
         "frame rate and counters in the views on / off"},
        {Command::LinkedPan, QKeySequence(Qt::CTRL | Qt::Key_L),
         "linked pan of the views on / off"},
        {Command::Crosshair, QKeySequence(Qt::CTRL | Qt::Key_H),
         "crosshair on both views on / off"},
    };
    return entries;
}

QString helpText()
{
    // Keys that share a command are listed on one line.
    struct Line
    {
        QString keys;
        QString what;
    };
    std::vector<Line> lines;
    for (const Shortcut& s : table()) {
        const QString keys = s.keys.toString(QKeySequence::PortableText);
        // Only the line just before is compared, and by its text, not its command: entries to be
        // joined must be neighbours with identical wording. The two ZoomIn entries give "Ctrl++,
        // Ctrl+=".
        if (!lines.empty() && lines.back().what == QLatin1String(s.what))
            lines.back().keys += QStringLiteral(", ") + keys;
        else
            lines.push_back({keys, QString::fromLatin1(s.what)});
    }
    lines.push_back({QStringLiteral("Arrow keys"), QStringLiteral("pan the focused view")});
    lines.push_back({QStringLiteral("Home"), QStringLiteral("the focused view to the top-left")});
    lines.push_back({QStringLiteral("Shift+click"), QStringLiteral("the row the AScope shows")});

    // Measured once all lines are in, since the longest key text sets the column: the 14
    // characters of "Ctrl++, Ctrl+=" pad every key to 16.
    qsizetype width = 0;
    for (const Line& l : lines)
        width = std::max(width, l.keys.size());
    QString text = QStringLiteral("Keyboard shortcuts in the main window:\n");
    for (const Line& l : lines)
        text += QStringLiteral("  ") + l.keys.leftJustified(width + 2) + l.what + QLatin1Char('\n');
    return text;
}

} // namespace shortcuts
