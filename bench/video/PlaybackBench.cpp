// What reaches the screen, against mpv on the same films in the same run. An X server of the
// benchmark's own (Xvfb, 1920x1080) is read back pixel by pixel; the films (made here by ffmpeg,
// 1080p and 2160p at 30 frames a second) carry a box at the top left whose grey counts the frames
// modulo 8, so a change of grey is a new picture on the screen, whoever drew it.
//
// vidorra is driven by the real headless program: "click N" prepares cue N and "key enter" is the
// operator's Play (Go on a prepared cue), "play N" the remote command (which opens the file too),
// "stopall" Stop All. mpv (the program, with --idle and --force-window) gets the same films by
// "loadfile" over its IPC socket. Both run in their automatic choice of drawing and in OpenGL
// (mpv: --vo=gpu --gpu-sw=yes, which it refuses on a software rasteriser otherwise). They take
// turns over kRounds rounds, and each figure is the median of its samples, so that a change in the
// machine's load falls on both.
//
// One line per figure, each with mpv's in the same run; the machine's load average comes last.
// A benchmark that cannot run (a tool missing, no display) says why and exits with 1.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "FreePort.h"
#include "NorvaneInstance.h"
#include "TempDir.h"
#include "XvfbScreen.h"

namespace {

using nv::test::CounterOf;
using nv::test::Luma;
using nv::test::Pump;

constexpr int kRate = 30;
constexpr double kFilmSeconds = 12;
constexpr int kRounds = 3;         // vidorra and mpv take turns, so a change of load hits both
constexpr int kGoes = 4;           // Go latencies per film and round
constexpr int kWarmMs = 1500;      // after a start, before frames are counted
constexpr int kCountMs = 6000;     // frames are counted over this
constexpr int kWaitMs = 20000;     // a picture that does not come within this is not coming
const QSize kScreen(1920, 1080);

struct Film {
    QString name;  // "1080p"
    QString path;
    QSize size;
};

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

class Probe {
  public:
    explicit Probe(nv::test::XvfbScreen& screen) : screen_(screen) {}
    // The counter box's grey at the top left (-1: no frame of a film, e.g. black).
    int Counter() const { return CounterOf(Luma(screen_.Pixel(60, 60))); }
    bool Black() const { return Luma(screen_.Pixel(60, 60)) < 20 && Luma(screen_.Pixel(960, 540)) < 20; }
    // Milliseconds until `done`, events running; -1 when it did not come.
    double Until(const std::function<bool()>& done, int ms = kWaitMs) const {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (done()) return static_cast<double>(t.nsecsElapsed()) / 1e6;
            QThread::usleep(500);
            if (t.elapsed() % 20 == 0) Pump(0);
        }
        return -1;
    }
    // New pictures shown per second over `ms`.
    double FramesPerSecond(int ms) const {
        QElapsedTimer t;
        t.start();
        int last = -1, changes = 0;
        while (t.elapsed() < ms) {
            const int c = Counter();
            if (c >= 0) {
                if (last >= 0 && c != last) ++changes;
                last = c;
            }
            QThread::usleep(1000);
        }
        return changes * 1000.0 / t.elapsed();
    }

  private:
    nv::test::XvfbScreen& screen_;
};

// Samples of one film, over the rounds.
struct Figures {
    std::vector<double> goPrepared, playCommand, fps, toBlack;  // ms, ms, pictures a second, ms
    void Add(const Figures& o) {
        for (auto [to, from] : {std::pair{&goPrepared, &o.goPrepared}, std::pair{&playCommand, &o.playCommand},
                                std::pair{&fps, &o.fps}, std::pair{&toBlack, &o.toBlack}})
            to->insert(to->end(), from->begin(), from->end());
    }
};

// vidorra under the real program, drawing as `render` says.
std::optional<std::vector<Figures>> MeasureVidorra(const QString& render, nv::test::XvfbScreen& screen,
                                                   const std::vector<Film>& films, QString* how, QString* why) {
    nv::test::NorvaneInstance norvane;
    const QString program = norvane.ProgramFolder();
    QFile::remove(program + "/vidorra");
    if (!QFile::copy(QStringLiteral(VIDORRA_PROGRAM), program + "/vidorra")) {
        *why = "vidorra could not be put beside the program";
        return std::nullopt;
    }
    QFile::setPermissions(program + "/vidorra", QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    norvane.Set("SecondVideo", "None");
    norvane.SetEnv("DISPLAY", screen.Display());
    norvane.SetEnv("QT_QPA_PLATFORM", "xcb");
    norvane.SetEnv("VIDORRA_RENDER", render);
    nv::test::TempDir tmp;
    norvane.SetEnv("TMPDIR", tmp.path());
    std::vector<nv::CueRecord> cues;
    for (const Film& f : films) {
        nv::CueRecord r = nv::test::SoundCue(f.name, f.path + ";0");
        r.kind = "4";
        r.endLeft = 100;
        r.endRight = 0;
        r.videoWidth = r.videoHeight = 100;
        cues.push_back(r);
    }
    const QString show = norvane.WriteShow(cues);
    if (!norvane.Start(show, why)) return std::nullopt;
    if (!norvane.WaitForLog("Main video player connected", kWaitMs)) {
        *why = "vidorra did not connect";
        return std::nullopt;
    }
    // vidorra says how it draws on its standard error, which the program passes on.
    QElapsedTimer said;
    said.start();
    while (said.elapsed() < kWaitMs && !norvane.Errors().contains("drawing with"))
        Pump(50);
    const auto m = QRegularExpression("drawing with (OpenGL|software)").match(QString::fromLocal8Bit(norvane.Errors()));
    *how = m.hasMatch() ? m.captured(1).toLower() : QStringLiteral("unknown");
    Probe probe(screen);
    std::vector<Figures> out;
    for (std::size_t i = 0; i < films.size(); ++i) {
        const QString line = QString::number(i + 1);
        Figures f;
        std::vector<double>&goes = f.goPrepared, &plays = f.playCommand, &blacks = f.toBlack;
        for (int n = 0; n < kGoes; ++n) {
            // The operator's Play on a prepared cue.
            const int opens = norvane.LogCount("From Main: open");
            norvane.Command("click " + line);
            QElapsedTimer t;
            t.start();
            while (norvane.LogCount("From Main: open") <= opens && t.elapsed() < kWaitMs)
                Pump(10);
            Pump(300);
            norvane.Command("key enter");
            goes.push_back(probe.Until([&] { return probe.Counter() >= 0; }));
            norvane.Command("stopall");
            blacks.push_back(probe.Until([&] { return probe.Black(); }));
            Pump(300);
            // The remote command: the file is opened on the way.
            norvane.Command("play " + line);
            plays.push_back(probe.Until([&] { return probe.Counter() >= 0; }));
            norvane.Command("stopall");
            probe.Until([&] { return probe.Black(); });
            Pump(300);
        }
        norvane.Command("play " + line);
        probe.Until([&] { return probe.Counter() >= 0; });
        Pump(kWarmMs);
        f.fps.push_back(probe.FramesPerSecond(kCountMs));
        norvane.Command("stopall");
        blacks.push_back(probe.Until([&] { return probe.Black(); }));
        Pump(500);
        out.push_back(f);
    }
    norvane.StopAllAndTerminate();
    return out;
}

class Mpv {
  public:
    bool Start(const QString& display, const QStringList& vo, QString* why) {
        socket_ = dir_.file("mpv.socket");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        // The whole screen without a window manager: placed there, no border (--fs needs a manager).
        process_.start("mpv", QStringList{"--no-config", "--idle=yes", "--force-window=yes", "--geometry=1920x1080+0+0",
                                          "--no-border", "--ao=null",
                                          "--hwdec=auto-safe", "--msg-level=all=error", "--keep-open=no",
                                          "--input-ipc-server=" + socket_} +
                                  vo);
        if (!process_.waitForStarted(10000)) {
            *why = "mpv does not start";
            return false;
        }
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kWaitMs) {
            ipc_.connectToServer(socket_);
            if (ipc_.waitForConnected(200)) return true;
            QThread::msleep(100);
        }
        *why = "mpv's IPC socket did not come";
        return false;
    }
    ~Mpv() {
        if (process_.state() != QProcess::NotRunning) {
            Send("[\"quit\"]");
            if (!process_.waitForFinished(5000)) process_.kill();  // our own child, by its pid
            process_.waitForFinished(5000);
        }
    }
    void Send(const QByteArray& command) {
        ipc_.write("{\"command\":" + command + "}\n");
        ipc_.flush();
        ipc_.waitForBytesWritten(1000);
        ipc_.readAll();
    }
    QString Vo() {
        ipc_.readAll();
        ipc_.write("{\"command\":[\"get_property\",\"current-vo\"],\"request_id\":7}\n");
        ipc_.flush();
        QElapsedTimer t;
        t.start();
        QByteArray got;
        while (t.elapsed() < 3000 && !got.contains("\"request_id\":7")) {
            ipc_.waitForReadyRead(100);
            got += ipc_.readAll();
        }
        const auto m = QRegularExpression("\"data\":\"([^\"]*)\"").match(QString::fromUtf8(got));
        return m.hasMatch() ? m.captured(1) : QStringLiteral("?");
    }

  private:
    nv::test::TempDir dir_;
    QString socket_;
    QProcess process_;
    QLocalSocket ipc_;
};

std::optional<std::vector<Figures>> MeasureMpv(const QStringList& vo, nv::test::XvfbScreen& screen,
                                               const std::vector<Film>& films, QString* how, QString* why) {
    Mpv mpv;
    if (!mpv.Start(screen.Display(), vo, why)) return std::nullopt;
    Probe probe(screen);
    probe.Until([&] { return probe.Black(); });
    std::vector<Figures> out;
    for (const Film& film : films) {
        Figures f;
        std::vector<double>&loads = f.playCommand, &blacks = f.toBlack;
        const QByteArray load = "[\"loadfile\",\"" + film.path.toUtf8() + "\"]";
        for (int n = 0; n < kGoes; ++n) {
            QElapsedTimer t;
            t.start();
            mpv.Send(load);
            const double ms = probe.Until([&] { return probe.Counter() >= 0; });
            loads.push_back(ms < 0 ? -1 : static_cast<double>(t.nsecsElapsed()) / 1e6);
            mpv.Send("[\"stop\"]");
            probe.Until([&] { return probe.Black(); });
            QThread::msleep(300);
        }
        f.goPrepared = loads;
        mpv.Send(load);
        probe.Until([&] { return probe.Counter() >= 0; });
        *how = mpv.Vo();
        QThread::msleep(kWarmMs);
        f.fps.push_back(probe.FramesPerSecond(kCountMs));
        QElapsedTimer t;
        t.start();
        mpv.Send("[\"stop\"]");
        const double black = probe.Until([&] { return probe.Black(); });
        blacks.push_back(black < 0 ? -1 : static_cast<double>(t.nsecsElapsed()) / 1e6);
        out.push_back(f);
    }
    return out;
}

bool Have(const char* command) {
    return std::system((std::string(command) + " > /dev/null 2>&1").c_str()) == 0;
}

double LoadAverage() {
    QFile f("/proc/loadavg");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return f.readAll().split(' ').value(0).toDouble();
}

}  // namespace

int main() {
    nv::test::EnsureApplication();
    for (const char* tool : {"Xvfb -help", "ffmpeg -version", "mpv --version"}) {
        if (!Have(tool)) {
            std::printf("video-playback: cannot run: %s is not installed\n",
                        QString::fromLatin1(tool).section(' ', 0, 0).toUtf8().constData());
            return 1;
        }
    }
    nv::test::XvfbScreen screen;
    QString why;
    if (!screen.Start(kScreen, &why)) {
        std::printf("video-playback: cannot run: %s\n", qPrintable(why));
        return 1;
    }
    nv::test::TempDir dir;
    std::vector<Film> films = {{"1080p", dir.file("film1080.mp4"), {1920, 1080}},
                               {"2160p", dir.file("film2160.mp4"), {3840, 2160}}};
    for (const Film& f : films) {
        if (!nv::test::MakeFilm(f.path, "testsrc2", f.size, kRate, kFilmSeconds, true, &why)) {
            std::printf("video-playback: cannot run: %s\n", qPrintable(why));
            return 1;
        }
    }
    const double loadBefore = LoadAverage();
    struct Pair {
        QString render;
        QStringList mpvVo;
    };
    const std::vector<Pair> pairs = {{"auto", {}}, {"opengl", {"--vo=gpu", "--gpu-sw=yes"}}};
    int failures = 0;
    for (const Pair& pair : pairs) {
        QString vidorraHow, mpvHow;
        std::vector<Figures> v(films.size()), m(films.size());
        bool ran = true;
        for (int round = 0; round < kRounds && ran; ++round) {
            const auto a = MeasureVidorra(pair.render, screen, films, &vidorraHow, &why);
            if (!a) {
                std::printf("video-playback (%s): cannot run: %s\n", qPrintable(pair.render), qPrintable(why));
                ran = false;
                break;
            }
            const auto b = MeasureMpv(pair.mpvVo, screen, films, &mpvHow, &why);
            if (!b) {
                std::printf("video-playback (mpv %s): cannot run: %s\n", qPrintable(pair.mpvVo.join(' ')),
                            qPrintable(why));
                ran = false;
                break;
            }
            for (std::size_t i = 0; i < films.size(); ++i) {
                v[i].Add((*a)[i]);
                m[i].Add((*b)[i]);
            }
        }
        if (!ran) {
            ++failures;
            continue;
        }
        const QString vs = "video-" + pair.render + "-" + vidorraHow;
        const QString ms = "mpv-" + (pair.mpvVo.isEmpty() ? QStringLiteral("auto") : QStringLiteral("gpu")) + "-" + mpvHow;
        for (std::size_t i = 0; i < films.size(); ++i) {
            const QString r = films[i].name;
            const Figures& a = v[i];
            const Figures& b = m[i];
            std::printf("%s-go-to-first-frame-%s-median: %.1f ms | %s-load-to-first-frame-%s-median: %.1f ms\n",
                        qPrintable(vs), qPrintable(r), Median(a.goPrepared), qPrintable(ms), qPrintable(r),
                        Median(b.playCommand));
            std::printf(
                "%s-play-command-to-first-frame-%s-median: %.1f ms | %s-load-to-first-frame-%s-median: %.1f ms\n",
                qPrintable(vs), qPrintable(r), Median(a.playCommand), qPrintable(ms), qPrintable(r),
                Median(b.playCommand));
            std::printf("%s-frames-shown-%s-median: %.1f fps | %s-frames-shown-%s-median: %.1f fps\n", qPrintable(vs),
                        qPrintable(r), Median(a.fps), qPrintable(ms), qPrintable(r), Median(b.fps));
            std::printf("%s-stop-all-to-black-%s-median: %.1f ms | two frames: %.1f ms\n", qPrintable(vs),
                        qPrintable(r), Median(a.toBlack), 2000.0 / kRate);
            std::printf("%s-stop-all-to-black-%s-worst: %.1f ms | two frames: %.1f ms\n", qPrintable(vs),
                        qPrintable(r), *std::max_element(a.toBlack.begin(), a.toBlack.end()), 2000.0 / kRate);
            std::fflush(stdout);
        }
    }
    std::printf("machine-load-average-1min: %.2f (before %.2f) | cores: %d\n", LoadAverage(), loadBefore,
                QThread::idealThreadCount());
    return failures ? 1 : 0;
}
