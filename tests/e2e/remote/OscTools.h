#pragma once
// The liblo command-line tools as independent OSC peers: `oscsend` sends one message per run,
// `oscdump` prints every message (and bundle) it receives, one per line.
//
// Threads: one test thread; waits pump its events.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace nv::test {

// True when both tools are on the PATH.
bool OscToolsInstalled();

// Runs `oscsend 127.0.0.1 port address [types values...]` and waits for it; false when it failed.
bool OscSend(int port, const QString& address, const QString& types = {}, const QStringList& values = {});

class OscDump {
  public:
    // Starts oscdump listening on `port` (line-buffered output).
    explicit OscDump(int port);
    // Ends it by its pid.
    ~OscDump();
    OscDump(const OscDump&) = delete;
    OscDump& operator=(const OscDump&) = delete;

    bool Running() const { return process_.state() == QProcess::Running; }
    // Everything it printed so far.
    QString Output();
    // Waits (pumping events) until its output holds `text`.
    bool WaitFor(const QString& text, int timeoutMs);

  private:
    QProcess process_;
    QString out_;
};

}  // namespace nv::test
