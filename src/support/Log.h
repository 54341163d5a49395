#pragma once
// The diagnostic log: "LogFile.txt" in the process's current directory (the open cue file's folder
// once a show is loaded), one line per entry, "hh:mm:ss.zzz - text", Windows-1252, CRLF line ends.
// It is never truncated or rotated.
//
// Threads: callable from the main thread and from ordinary worker threads (a mutex serialises the
// appends). Never from the device callback: the append does file I/O.
#include <QString>

namespace nv {

// Level from the "Logging" setting: 0 off, 1 normal lines, 2 and above also the verbose ones.
int LogLevel();
void SetLogLevel(int level);

// Appends one line whatever the level; callers test the level first. An unopenable log file drops
// the line silently: logging never fails a command.
void Log(const QString& text);

// Appends one line only when the level is above 0.
void LogIfEnabled(const QString& text);

}  // namespace nv
