/*
 * Runs the built program as a separate headless process inside its own temporary folder tree
 * (program, run, show), set up through an ini file written before it starts. A test makes an
 * instance, changes settings with Set or SetIn, writes WAV and show files into show/, then calls
 * Start. From then on it drives the program by writing command lines to its standard input and
 * watches it by polling show/LogFile.txt. Standard error builds up in err_ across Start, Errors
 * and Terminate. Pump and EnsureApplication provide the Qt event loop that the tests' sockets and
 * waits need.
 */
#include "NorvaneInstance.h"

#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>
#include <cstdint>

#include "CueBytes.h"
#include "FreePort.h"
#include "support/IniFile.h"

namespace nv::test {

// Handles events for ms milliseconds, sleeping 2 ms between passes so the loop does not spin; it
// always takes the full time.
void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

void EnsureApplication() {
    // Sockets of the tests deliver their events through the application's event loop.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "nv_e2e_remote_tests";
        static char* argv[] = {name, nullptr};
        // A function-local static, so the application lasts until the process exits and is made
        // only once.
        static QCoreApplication app(argc, argv);
    }
}

NorvaneInstance::NorvaneInstance() {
    EnsureApplication();
    QDir(dir_.path()).mkpath("program");
    QDir(dir_.path()).mkpath("run");
    QDir(dir_.path()).mkpath("show");
    // A runtime folder must be private, or Qt warns about it.
    QFile::setPermissions(dir_.file("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    program_ = dir_.file("program/norvane");
    const QByteArray other = qgetenv("NORVANE_TEST_BINARY");
    // The binary is copied into program/ beside norvane.ini; NORVANE_TEST_BINARY, when set, names
    // a different binary to copy.
    QFile::copy(other.isEmpty() ? QStringLiteral(NORVANE_BINARY) : QString::fromLocal8Bit(other), program_);
    QFile::setPermissions(program_, QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    ini_ = dir_.file("program/norvane.ini");
    // Kept in oscPort_ as well as the ini file; Set updates it whenever a test changes OSCListen.
    oscPort_ = FreeUdpPort();
    Set("OSCListen", oscPort_);
    Set("X32Port", FreeUdpPort());
    // The video players' servers: ports of its own, so copies running side by side do not meet.
    Set("NetPort", FreeTcpPorts(2));
    Set("NetVideo", FreeTcpPorts(4));
    Set("Device", 0);
    Set("Logging", 2);
}

NorvaneInstance::~NorvaneInstance() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void NorvaneInstance::Set(const QString& key, const QString& value) {
    IniFile ini(ini_);
    ini.WriteString(QStringLiteral("Settings"), key, value);
    ini.UpdateFile();
    // A value that is not a number leaves oscPort_ at 0.
    if (key == QLatin1String("OSCListen")) oscPort_ = value.toInt();
}

void NorvaneInstance::SetIn(const QString& section, const QString& key, const QString& value) {
    IniFile ini(ini_);
    ini.WriteString(section, key, value);
    ini.UpdateFile();
}

// Writes silent 16-bit stereo PCM at 44.1 kHz, 4 bytes per frame: 30 s gives 1,323,000 frames and
// 5,292,000 data bytes. It returns the bare name, which resolves because the program runs in
// show/.
QString NorvaneInstance::WriteWav(const QString& name, double seconds) const {
    constexpr std::uint32_t kRate = 44100;
    const auto frames = static_cast<std::uint32_t>(seconds * kRate);
    const std::uint32_t dataBytes = frames * 4;
    QByteArray b;
    auto put16 = [&](std::uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    auto put32 = [&](std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    b.append("RIFF", 4);
    // 36 counts "WAVE" (4), the fmt chunk header (8), its body (16) and the data header (8).
    put32(36 + dataBytes);
    b.append("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(2);
    put32(kRate);
    put32(kRate * 4);
    put16(4);
    put16(16);
    b.append("data", 4);
    put32(dataBytes);
    b.append(QByteArray(static_cast<qsizetype>(dataBytes), '\0'));
    dir_.write("show/" + name, b);
    return name;
}

QString NorvaneInstance::SettingsText() const {
    QFile f(ini_);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

QString NorvaneInstance::WriteShow(const std::vector<CueRecord>& cues) const {
    return dir_.write("show/show.cue", CueFileBytes(cues));
}

bool NorvaneInstance::Start(const QString& show, QString* why) {
    // The environment as it is now: a test may point it at its own servers after making this.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Values a test set in env_ override the system's.
    for (const QString& key : env_.keys()) env.insert(key, env_.value(key));
    env.insert("XDG_RUNTIME_DIR", dir_.file("run"));
    // No window system, unless the test gave one of its own (for the players the program starts).
    if (!env_.contains("DISPLAY")) env.remove("DISPLAY");
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(dir_.file("show"));
    process_.start(program_, {"--headless", show});
    if (!process_.waitForStarted(10000)) {
        *why = "the program did not start: " + process_.errorString();
        return false;
    }
    QElapsedTimer t;
    t.start();
    // Waits up to 20 s for the marker line on standard error, and gives up early if the process
    // exits.
    while (t.elapsed() < 20000) {
        process_.waitForReadyRead(50);
        err_ += process_.readAllStandardError();
        if (err_.contains("running without a window")) return true;
        if (process_.state() == QProcess::NotRunning) break;
    }
    *why = "the program did not come up; its errors: " + QString::fromUtf8(err_);
    return false;
}

void NorvaneInstance::Command(const QString& line) {
    // Each command is one newline-terminated line on standard input.
    process_.write((line + QLatin1Char('\n')).toUtf8());
    process_.waitForBytesWritten(1000);
}

QString NorvaneInstance::LogText() const {
    QFile f(dir_.file("show/LogFile.txt"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool NorvaneInstance::WaitForLog(const QString& text, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        // The whole log is read again on every poll.
        if (LogText().contains(text)) return true;
        Pump(20);
    }
    return LogText().contains(text);
}

int NorvaneInstance::LogCount(const QString& text) const {
    return LogText().count(text);
}

QByteArray NorvaneInstance::Errors() {
    err_ += process_.readAllStandardError();
    return err_;
}

int NorvaneInstance::Terminate() {
    if (process_.state() == QProcess::NotRunning) return -1;
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    if (!process_.waitForFinished(20000)) return -1;
    err_ += process_.readAllStandardError();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

int NorvaneInstance::StopAllAndTerminate() {
    const int before = LogCount(QStringLiteral("Process: stopall"));
    Command(QStringLiteral("stopall"));
    QElapsedTimer t;
    t.start();
    // Waits at most 5 s for the log to gain one more stopall line, then 200 ms more before
    // terminating.
    while (LogCount(QStringLiteral("Process: stopall")) == before && t.elapsed() < 5000)
        Pump(20);
    Pump(200);
    return Terminate();
}

CueRecord OscCue(const QString& name, const QString& text) {
    CueRecord r = SoundCue(name, text);
    r.kind = QStringLiteral("9");
    return r;
}

}  // namespace nv::test
