#pragma once
// The CPU load figure of the main window's indicator: the summed share of the machine's CPU time
// that every process used since the previous sample, in percent (0 to about 100).
//
// The figures come from a proc file system: each process's user and system time from
// "<root>/<pid>/stat", the machine's total time from the "cpu" line of "<root>/stat".
//
// Threads: one meter is used from one thread at a time.
#include <QString>
#include <unordered_map>

namespace nv {

class CpuMeter {
  public:
    explicit CpuMeter(QString procRoot = QStringLiteral("/proc"));

    // A process seen for the first time counts with all the CPU time it used since it started, set
    // against the machine's time since boot. Processes that are gone are dropped from the table; a
    // process whose figures cannot be read contributes 0.
    double TotalCpuPercent();

  private:
    struct Sample {
        unsigned long long startTime = 0;  // tells a reused process id from the process seen before
        unsigned long long processTime = 0;
        unsigned long long systemTime = 0;
    };

    QString procRoot_;
    std::unordered_map<int, Sample> table_;
};

}  // namespace nv
