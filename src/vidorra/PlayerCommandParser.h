#pragma once
// Reads one record of the video link into a command. Pure: no state, no side effects.
//
// The command word comes first and its argument follows with no blank. Numbers are decimal
// integers; blanks around the record and around numbers are ignored. A record that names no known
// command, or whose argument cannot be read, gives std::nullopt and an explanation for the log.
#include <QStringList>
#include <optional>

#include "vidorra/PlayerCommand.h"

namespace vidorra {

std::optional<PlayerCommand> ParsePlayerCommand(const QString& record, QString* whyNot = nullptr);

// "stop" and "setvol" + level come without a separator, so the next command can arrive glued to
// them ("stopopen/clip.mp4"). Returns the record cut into its commands when it is such a join of
// commands that each read; otherwise the record alone.
QStringList SplitGluedCommands(const QString& record);

}  // namespace vidorra
