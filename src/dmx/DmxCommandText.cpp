/*
 * Splits a DMX command text on commas into channel/value items, checking each number with
 * WholeNumber and collecting one problem line per item dropped or changed; DmxCommand::NeedsOutput
 * then tells whether any item goes beyond the show clock.
 */
#include "dmx/DmxCommandText.h"

#include "dmx/DmxUniverse.h"

namespace nv {
namespace {

// A whole number with an optional sign, blanks around it allowed.
bool WholeNumber(const QString& text, int& out) {
    const QString t = text.trimmed();
    // At most nine characters keeps every accepted number, "-99999999" included, inside the range
    // of an int.
    if (t.isEmpty() || t.size() > 9) return false;
    bool ok = false;
    out = t.toInt(&ok, 10);
    return ok;
}

}  // namespace

bool DmxCommand::NeedsOutput() const {
    // Channel 0 alone is the show clock, so one non-zero channel is enough to need an output.
    for (const DmxItem& i : items)
        if (i.channel != 0) return true;
    return false;
}

DmxCommand ParseDmxCommand(const QString& text) {
    DmxCommand cmd;
    const QStringList items = text.split(QLatin1Char(','));
    for (const QString& raw : items) {
        const QString item = raw.trimmed();
        if (item.isEmpty()) continue;
        // Only the first "@" splits, so "1@2@3" gives the value text "2@3", which is not a whole
        // number and drops the item.
        const int sep = item.indexOf(QLatin1Char('@'));
        const QString channelText = sep < 0 ? item : item.left(sep);
        int channel = 0;
        if (!WholeNumber(channelText, channel)) {
            cmd.problems
                << QStringLiteral("DMX item '%1' left out: the channel is not a whole number").arg(item);
            continue;
        }
        if (channel < 0 || channel > kDmxChannels) {
            cmd.problems << QStringLiteral("DMX item '%1' left out: channels go from 1 to %2")
                                .arg(item)
                                .arg(kDmxChannels);
            continue;
        }
        int value = 0;
        // Without "@" the item still goes through, with value 0, instead of being dropped.
        if (sep < 0) {
            cmd.problems << QStringLiteral("DMX item '%1' has no \"@\": channel %2 is set to 0")
                                .arg(item)
                                .arg(channel);
        } else if (!WholeNumber(item.mid(sep + 1), value)) {
            cmd.problems
                << QStringLiteral("DMX item '%1' left out: the value is not a whole number").arg(item);
            continue;
        } else if (value < 0) {
            cmd.problems << QStringLiteral("DMX item '%1' left out: the value is negative").arg(item);
            continue;
        } else if (value > 255) {
            cmd.problems << QStringLiteral("DMX item '%1': the value is above 255, %2 is sent")
                                .arg(item)
                                .arg(value & 0xFF);
            // Keeps the low 8 bits: 256 becomes 0, 511 becomes 255.
            value &= 0xFF;
        }
        cmd.items.push_back({channel, value});
    }
    return cmd;
}

}  // namespace nv
