#pragma once
// The player's log: one line per entry on stderr, "hh:mm:ss.zzz vidorra[role]: text".
// Threads: main thread (Qt's stderr writes are not interleaved within a line).
#include <QString>

namespace vidorra {

void SetLogRole(const QString& role);
void VLog(const QString& text);

}  // namespace vidorra
