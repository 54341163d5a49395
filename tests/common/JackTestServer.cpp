/*
 * Runs a private jackd for one test. The constructor names the server after this process's pid and
 * points JACK_DEFAULT_SERVER at it, keeping any earlier value. Start launches jackd on the dummy
 * driver and polls jack_wait until the server answers. Stop ends the process, and the destructor
 * calls Stop before restoring or removing the variable. Because the variable is set at
 * construction, programs the test starts later find the same server.
 */
#include "JackTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace nv::test {

// The pid in the name keeps two test processes on one machine apart; pid 4242, for example, gives
// nvtest4242.
JackTestServer::JackTestServer()
    : name_(QStringLiteral("nvtest%1").arg(QCoreApplication::applicationPid())),
      hadEnv_(qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER")),
      savedEnv_(qgetenv("JACK_DEFAULT_SERVER")) {
    // The old value has already been captured in the initializer list, so overwriting it here
    // loses nothing the destructor needs.
    qputenv("JACK_DEFAULT_SERVER", name_.toUtf8());
}

JackTestServer::~JackTestServer() {
    Stop();
    // hadEnv_ tells a variable that was unset from one that was set to empty, so the earlier state
    // comes back exactly.
    if (hadEnv_)
        qputenv("JACK_DEFAULT_SERVER", savedEnv_);
    else
        qunsetenv("JACK_DEFAULT_SERVER");
}

bool JackTestServer::Installed() {
    return !QStandardPaths::findExecutable(QStringLiteral("jackd")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("jack_wait")).isEmpty();
}

bool JackTestServer::Start(QString* why) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No D-Bus device reservation: a test machine has no session bus, and no card to reserve.
    env.insert(QStringLiteral("JACK_NO_AUDIO_RESERVATION"), QStringLiteral("1"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("jackd"),
                   {QStringLiteral("--no-realtime"), QStringLiteral("-n"), name_, QStringLiteral("-d"),
                    QStringLiteral("dummy"), QStringLiteral("-r"), QStringLiteral("48000"),
                    QStringLiteral("-p"), QStringLiteral("512")});
    // On every failure path `why` is written, so callers must pass a non-null pointer.
    if (!process_.waitForStarted(5000)) {
        *why = QStringLiteral("jackd did not start: ") + process_.errorString();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // Each round first checks that jackd is still alive, then asks jack_wait once. A jack_wait
    // that hangs can use up to 3 s of the 10 s budget.
    while (clock.elapsed() < 10000) {
        if (process_.state() != QProcess::Running) {
            *why = QStringLiteral("jackd ended: ") + QString::fromLocal8Bit(process_.readAll());
            return false;
        }
        QProcess check;
        check.start(QStringLiteral("jack_wait"), {QStringLiteral("-c"), QStringLiteral("-s"), name_});
        // It prints "running" or "not running".
        if (check.waitForFinished(3000) &&
            QString::fromLocal8Bit(check.readAllStandardOutput()).trimmed() == QLatin1String("running"))
            return true;
        // Waits at most 100 ms between rounds and returns early when jackd prints, so the loop
        // does not spin.
        process_.waitForReadyRead(100);
    }
    *why = QStringLiteral("jackd did not come up in 10 s: ") + QString::fromLocal8Bit(process_.readAll());
    return false;
}

void JackTestServer::Stop() {
    // Returns at once if the server never started or has already ended, so the destructor can
    // safely follow an explicit Stop.
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

}  // namespace nv::test
