#include "support/CpuMeter.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <algorithm>
#include <optional>
#include <vector>

namespace nv {
namespace {

// Small files of the proc file system report a size of 0, so they are read to the end.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

std::optional<unsigned long long> ToNumber(const QByteArray& text) {
    bool ok = false;
    const unsigned long long v = text.toULongLong(&ok);
    return ok ? std::optional(v) : std::nullopt;
}

// The machine's total time: user, nice, system, idle, iowait, irq, softirq and steal. The guest
// fields that may follow are already counted in user and nice.
std::optional<unsigned long long> ReadSystemTime(const QString& root) {
    const QByteArray stat = ReadAll(root + QStringLiteral("/stat"));
    for (const QByteArray& line : stat.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields[0] != "cpu") continue;
        unsigned long long total = 0;
        for (qsizetype i = 1; i < fields.size() && i <= 8; ++i) {
            const auto v = ToNumber(fields[i]);
            if (!v) return std::nullopt;
            total += *v;
        }
        return total;
    }
    return std::nullopt;
}

struct ProcessTimes {
    unsigned long long startTime;
    unsigned long long cpuTime;  // user + system
};

// "<pid> (<name>) <state> ...": the name may hold blanks and parentheses, so the fields are counted
// from the last ")". After it come field 3 (state) onwards; utime is field 14, stime 15, starttime 22.
std::optional<ProcessTimes> ReadProcessTimes(const QString& root, int pid) {
    const QByteArray stat = ReadAll(root + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat"));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 20) return std::nullopt;
    const auto utime = ToNumber(fields[11]);
    const auto stime = ToNumber(fields[12]);
    const auto start = ToNumber(fields[19]);
    if (!utime || !stime || !start) return std::nullopt;
    return ProcessTimes{*start, *utime + *stime};
}

std::vector<int> ListProcesses(const QString& root) {
    std::vector<int> pids;
    const QStringList names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool ok = false;
        const int pid = name.toInt(&ok);
        if (ok && pid > 0) pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

}  // namespace

CpuMeter::CpuMeter(QString procRoot) : procRoot_(std::move(procRoot)) {}

double CpuMeter::TotalCpuPercent() {
    const std::vector<int> pids = ListProcesses(procRoot_);
    std::erase_if(table_, [&](const auto& entry) {
        return !std::binary_search(pids.begin(), pids.end(), entry.first);
    });

    const std::optional<unsigned long long> systemTime = ReadSystemTime(procRoot_);
    if (!systemTime) return 0;

    double total = 0;
    for (const int pid : pids) {
        const std::optional<ProcessTimes> times = ReadProcessTimes(procRoot_, pid);
        if (!times) {
            table_.erase(pid);
            continue;
        }
        Sample previous;
        if (const auto it = table_.find(pid); it != table_.end() && it->second.startTime == times->startTime)
            previous = it->second;
        // Counters only grow; a smaller figure means a different process or a broken read.
        if (times->cpuTime >= previous.processTime && *systemTime > previous.systemTime) {
            total += static_cast<double>(times->cpuTime - previous.processTime) /
                     static_cast<double>(*systemTime - previous.systemTime) * 100.0;
        }
        table_[pid] = Sample{times->startTime, times->cpuTime, *systemTime};
    }
    return total;
}

}  // namespace nv
