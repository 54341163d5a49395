/*
 * Builds the whole web-remote set-up inside one temp folder. Start checks the tools, starts a
 * private PulseAudio and points HOME, the XDG folders and PULSE_SERVER into the folder. It then
 * configures the program, copies velmori and its page beside it, and writes a show of sine cues.
 * Finally it starts a recorder on the sink's monitor, then the program, then switches the web
 * remote on by command and waits for its key in the program's output. Restart reuses the same
 * program and show, and Levels analyses what the recorder captured.
 */
#include "WebRemoteRig.h"

#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include "FreePort.h"
#include "PulseDevice.h"
#include "TestShowFiles.h"
#include "ToneLevels.h"

namespace nv::test {
namespace {

bool CopyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    // Copies only plain files, not subfolders, and stops at the first copy that fails, e.g.
    // because the target already exists.
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files))
        if (!QFile::copy(f.absoluteFilePath(), QDir(to).filePath(f.fileName()))) return false;
    return true;
}

}  // namespace

WebRemoteRig::WebRemoteRig() = default;

WebRemoteRig::~WebRemoteRig() {
    if (program_ && program_->Running()) program_->StopAllAndTerminate();
    // The program closes the page servers it started; one left behind by a program that did not
    // close normally is ended here, by the pid the program logged (and only if it is velmori).
    if (program_) {
        // Each logged pid is signalled only if /proc still shows a command line containing
        // velmori, so a pid reused by another process is left alone.
        static const QRegularExpression started(
            QStringLiteral("Web remote program started: \\S+ \\(pid (\\d+)\\)"));
        QRegularExpressionMatchIterator it = started.globalMatch(program_->LogText());
        while (it.hasNext()) {
            const qint64 pid = it.next().captured(1).toLongLong();
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (pid > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("velmori"))
                ::kill(static_cast<pid_t>(pid), SIGTERM);
        }
    }
    // The recorder goes before the program and the PulseAudio server it listens to. env_ and then
    // the temp folder go afterwards, in reverse member order.
    recorder_.reset();
    program_.reset();
    pulse_.reset();
}

bool WebRemoteRig::Start(const std::vector<RigTone>& tones, QString* why, bool* skip) {
    *skip = false;
    // A missing tool sets skip, so the test is skipped rather than failed.
    for (const char* tool : {"pulseaudio", "parec"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            *skip = true;
            *why = QString::fromLatin1(tool) + QStringLiteral(" is not installed");
            return false;
        }
    }
    QDir root(dir_.path());
    for (const char* sub : {"pulse", "home", "config", "run"})
        root.mkpath(QLatin1String(sub));
    // The runtime folder is made owner-only, as XDG_RUNTIME_DIR requires.
    QFile::setPermissions(dir_.file("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    pulse_ = std::make_unique<PulseServer>(dir_.file("pulse"));
    if (!pulse_->Running()) {
        *why = QStringLiteral("pulseaudio did not start: ") + pulse_->Output();
        return false;
    }
    env_ = std::make_unique<EnvRestore>(std::initializer_list<const char*>{
        "HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "PULSE_SERVER", "PULSE_RUNTIME_PATH"});
    setenv("HOME", qPrintable(dir_.file("home")), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(dir_.file("config")), 1);
    setenv("XDG_RUNTIME_DIR", qPrintable(dir_.file("run")), 1);
    setenv("PULSE_SERVER", qPrintable(pulse_->Address()), 1);
    unsetenv("PULSE_RUNTIME_PATH");
    // The device index must be a single digit from 1 to 9; 0, a negative value or 10 and above
    // fail Start.
    const auto [device, deviceName] = PulseDevice();
    if (device <= 0 || device > 9) {
        *why = QStringLiteral("no engine device reaches PulseAudio as one digit (%1)").arg(device);
        return false;
    }

    program_ = std::make_unique<NorvaneInstance>();
    program_->Set("Device", device);
    program_->Set("DeviceName", deviceName);
    // Two separate free ports are taken: one for the program's WebSocket server and one that goes
    // into velmori.ini for the page.
    socketPort_ = FreeTcpPorts(1);
    program_->Set("WebRemotePort", socketPort_);
    pagePort_ = FreeTcpPorts(1);
    const QString folder = program_->ProgramFolder();
    if (!QFile::copy(QStringLiteral(VELMORI_BINARY), folder + "/velmori") ||
        !CopyFolder(QStringLiteral(VELMORI_PAGE), folder + "/velmori-page")) {
        *why = QStringLiteral("velmori or its page could not be copied beside the program");
        return false;
    }
    QFile::setPermissions(folder + "/velmori", QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    QFile ini(folder + "/velmori.ini");
    ini.open(QIODevice::WriteOnly);
    ini.write("[Settings]\r\nPort=" + QByteArray::number(pagePort_) + "\r\n");
    ini.close();

    std::vector<CueRecord> cues;
    for (const RigTone& t : tones) {
        // A 660 Hz tone becomes the cue file "660.wav", the same name WriteSine writes below, next
        // to the show file.
        CueRecord r = SoundCue(t.name, QString::number(t.hz) + QStringLiteral(".wav"));
        r.device = QString::number(device);
        cues.push_back(r);
    }
    show_ = program_->WriteShow(cues);
    const QString showFolder = QFileInfo(show_).absolutePath();
    for (const RigTone& t : tones)
        WriteSine(showFolder + "/" + QString::number(t.hz) + ".wav", t.seconds, t.hz, t.amplitude);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The environment read here already carries the PULSE_SERVER set above, so parec records from
    // the private server.
    recorder_ = std::make_unique<SinkRecorder>(env, QStringLiteral("%1.monitor").arg(PulseServer::kSink),
                                               dir_.file("recording.raw"));
    if (!recorder_->Started()) {
        *why = QStringLiteral("parec did not start");
        return false;
    }
    recordingStartMs_ = QDateTime::currentMSecsSinceEpoch();
    // The recording's start time is taken first and the program starts 300 ms into the recording,
    // so its first sound falls inside it.
    QThread::msleep(300);
    if (!program_->Start(show_, why)) return false;
    return EnableWebRemote(why);
}

bool WebRemoteRig::EnableWebRemote(QString* why) {
    // Only announcements beyond those already printed count, so a line left from an earlier enable
    // does not end the wait.
    const int before = QString::fromUtf8(program_->Errors()).count("web remote page at");
    program_->Command(QStringLiteral("webremote on"));
    QElapsedTimer t;
    t.start();
    static const QRegularExpression address(QStringLiteral("web remote page at \\S+\\?key=([0-9a-f]+)"));
    while (t.elapsed() < 10000) {
        const QString err = QString::fromUtf8(program_->Errors());
        if (err.count("web remote page at") > before && err.contains("serving the page on port")) {
            QRegularExpressionMatchIterator it = address.globalMatch(err);
            // The last match wins, so when the output holds several keys, the newest one is kept.
            while (it.hasNext())
                key_ = it.next().captured(1);
            if (!key_.isEmpty()) return true;
        }
        Pump(20);
    }
    *why = QStringLiteral("the web remote did not come up; the program said: ") +
           QString::fromUtf8(program_->Errors());
    return false;
}

bool WebRemoteRig::Restart(QString* why) {
    if (program_->Running()) program_->StopAllAndTerminate();
    if (!program_->Start(show_, why)) return false;
    return EnableWebRemote(why);
}

QString WebRemoteRig::PageUrl(bool withKey) const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(pagePort_) +
           (withKey ? QStringLiteral("?key=") + key_ : QString());
}

QString WebRemoteRig::SocketUrl() const {
    return QStringLiteral("ws://127.0.0.1:%1/?key=").arg(socketPort_) + key_;
}

// kWindow is kRate / 20 samples, so there is one level per 50 ms window.
std::vector<double> WebRemoteRig::Levels(double hz) const {
    return ToneLevels(recorder_->Samples(), kRate, hz, kWindow);
}

}  // namespace nv::test
