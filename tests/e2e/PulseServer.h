#pragma once
// A PulseAudio server of the test's own: its socket, runtime files and one null sink live in a
// folder the test owns, so the recording holds nothing but what the program under test plays.
// Started in the constructor, stopped by its pid in the destructor.
//
// Threads: one thread (the test's).
#include <QProcess>
#include <QString>

namespace nv::test {

class PulseServer {
  public:
    static constexpr const char* kSink = "nvsink";

    // `folder` must exist; the server's files go there.
    explicit PulseServer(const QString& folder);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // True once the server listens on its socket.
    bool Running() const { return running_; }
    // The PULSE_SERVER value that reaches this server.
    QString Address() const { return QStringLiteral("unix:") + socket_; }
    QString RuntimeDir() const { return runtime_; }
    qint64 Pid() const { return process_.processId(); }
    // What the server wrote about itself, for failure messages.
    QString Output() const;

  private:
    QString socket_;
    QString runtime_;
    QString logFile_;
    QProcess process_;
    bool running_ = false;
};

}  // namespace nv::test
