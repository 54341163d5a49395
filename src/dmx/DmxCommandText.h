#pragma once
// The text of a DMX command cue: items "channel@value" separated by ",", blanks around either
// number allowed, e.g. '1@255, 2@128 , 10@0'. Channel 0 is no DMX channel: its value controls the
// show clock.
//
// What a show file can hold that makes no sense is never guessed at: an item whose channel or
// value is not a whole number, a channel outside 0..513 or a negative value is left out and named
// in Problems; an empty item (a trailing comma) is left out silently. An item without "@" sets its
// channel to 0, and a value above 255 keeps its low 8 bits (300 gives 44); both are kept as shows
// rely on them, and named in Problems.
#include <QString>
#include <QStringList>
#include <vector>

namespace nv {

struct DmxItem {
    int channel = 0;  // 0 (show clock) or 1..513
    int value = 0;    // 0..255 once read
};

struct DmxCommand {
    std::vector<DmxItem> items;
    // Some item sets a DMX channel (not only the show clock): the cue needs a DMX output.
    bool NeedsOutput() const;
    // One line per item that was left out or changed.
    QStringList problems;
};

DmxCommand ParseDmxCommand(const QString& text);

}  // namespace nv
