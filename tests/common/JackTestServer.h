#pragma once
// A JACK server of the test's own: the dummy back end (no sound card), a server name nobody else
// uses, and this process pointed at it through JACK_DEFAULT_SERVER (so programs the test starts
// find it too). Ended by its pid in the destructor; the environment comes back as it was.
//
// Threads: the test's thread.
#include <QByteArray>
#include <QProcess>
#include <QString>

namespace nv::test {

class JackTestServer {
  public:
    JackTestServer();
    ~JackTestServer();
    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    // True when jackd and jack_wait are installed.
    static bool Installed();
    // Starts the server and waits (up to 10 s) until clients can connect; false with the reason.
    bool Start(QString* why);
    // Ends the server (SIGTERM, then SIGKILL after 3 s).
    void Stop();
    const QString& Name() const { return name_; }

  private:
    QString name_;
    QProcess process_;
    bool hadEnv_ = false;
    QByteArray savedEnv_;
};

}  // namespace nv::test
