#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

// The Feature.<name> = <value> lines of a configuration file that keep a camera's own settings.
namespace featurekeys {

struct Key
{
    QString name; // the feature, "GainRaw"
    QString value;
};

// One line per key: "Feature.GainRaw = 4".
QString lines(const std::vector<Key>& keys);

// The configuration text with the keys in the section: a key the section has already
// (Feature.<name>, without regard to case) takes the new value in its place, the others go after
// the section's last key, in their order. A missing section is added at the end. Every other
// line stays byte for byte, its line ending included.
QByteArray merged(const QByteArray& text, const QString& section, const std::vector<Key>& keys);

} // namespace featurekeys
