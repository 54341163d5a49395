#pragma once
// The diagnostic log: "LogFile.txt" in the process's current directory (the open cue file's folder
// once a show is loaded), one line per entry, "hh:mm:ss.zzz - text", Windows-1252, CRLF line ends.
//
// Whatever the peers send, the log cannot fill the disk: a line longer than kMaxLineChars is cut
// (its length said at the end); lines alike (the same first kLikeChars characters) that follow each
// other are written kShownRepeats times and then counted, the count written as "… N more like
// this" before the next different line; and a file past kMaxFileBytes is renamed to
// "LogFile.1.txt" (replacing the one before) and a new one is begun. With the level at 0 nothing is
// written and no file is made.
//
// Threads: callable from the main thread and from ordinary worker threads (a mutex serialises the
// appends). Never from the device callback: the append does file I/O.
#include <QString>

namespace nv {

inline constexpr int kMaxLineChars = 1000;
inline constexpr int kLikeChars = 64;
inline constexpr int kShownRepeats = 2;
inline constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

// Level from the "Logging" setting: 0 off, 1 normal lines, 2 and above also the verbose ones.
int LogLevel();
void SetLogLevel(int level);

// Appends one line when logging is on (level above 0). An unopenable log file drops the line
// silently: logging never fails a command.
void Log(const QString& text);

// Appends one line only when the level is above 0.
void LogIfEnabled(const QString& text);

// Writes the count of lines folded so far, if any (at close).
void FlushLog();

}  // namespace nv
