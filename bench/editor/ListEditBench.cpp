// The list edits on a 10 000-cue show through the program's own path (the list commands and the
// editor's arrows over the show's edit history, on a real file in a temporary folder, headless on
// the offline engine), each figure including the list read again from the file:
// - paste of 500 cues: 20 group pastes of 25 (the largest group a copy takes), and the same 500
//   cues as one change of the history;
// - delete of 500 cues: one group delete of 500 rows;
// - a move: one arrow press (one place), and one typed position 8 000 places away.
// Every tenth cue is a control cue on the cue before it, so every edit moves references too.
// Limit for each: 200 ms. Figures are printed, never checked. Beside them, what every list
// command pays after its change: the list read, and the first selection after a read.
#include <time.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchGuard.h"
#include "app/core/ListCommands.h"
#include "app/core/MainShow.h"
#include "audio/engine/Engine.h"
#include "cuelist/CueRecord.h"
#include "editor/CueEditor.h"
#include "editor/ListEdits.h"
#include "show/ShowControl.h"
#include "support/OperatorPort.h"

namespace {

constexpr int kCues = 10000;
constexpr int kRuns = 7;

// Answers every question with Yes (the delete's confirmation) and counts the rest.
class YesOperator : public nv::OperatorPort {
  public:
    nv::MsgButton ShowMessage(const nv::OperatorMessage& m) override {
        if (m.buttons & nv::mbYes) return nv::mbYes;
        ++messages;
        std::fprintf(stderr, "message: %s / %s\n", qPrintable(m.title), qPrintable(m.text));
        return m.defaultButton;
    }
    void SetCaption(const QString&) override {}
    void SetCueListEnabled(bool) override {}
    int messages = 0;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}
double Worst(const std::vector<double>& v) {
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

int FreeUdp() {
    QUdpSocket s;
    s.bind(QHostAddress::LocalHost, 0);
    return s.localPort();
}
int FreeTcp() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void Print(const char* figure, const std::vector<double>& v, const char* what) {
    std::printf("%s: %.1f ms median, %.1f ms worst (%s) | limit: 200 ms\n", figure, Median(v), Worst(v),
                what);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    nv::bench::BenchGuard guard("listedits", std::chrono::minutes(15));
    audio::EngineOptions engine;
    engine.offline = true;
    audio::ResetEngine(engine);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("program");
    QFile(dir.filePath("program/norvane")).open(QIODevice::WriteOnly);
    {
        // Ports of its own, so that a program running beside the bench does not meet it.
        QFile ini(dir.filePath("program/norvane.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[Settings]\r\nOSCListen=%1\r\nNetPort=%2\r\nNetVideo=%3\r\n")
                      .arg(FreeUdp())
                      .arg(FreeTcp())
                      .arg(FreeTcp())
                      .toLatin1());
    }
    std::vector<nv::CueRecord> records;
    for (int i = 0; i < kCues; ++i) {
        nv::CueRecord r;
        r.name = QStringLiteral("S%1-Cue number %1").arg(i + 1);
        r.file = i % 10 == 9 ? QString::number(i) : QStringLiteral("0");
        r.kind = QStringLiteral("2");
        r.action = i % 10 == 9 ? QStringLiteral("3") : QStringLiteral("0");
        r.loopMode = r.autoAdvance = r.autoPlay = QStringLiteral("0");
        r.device = r.stereo = QStringLiteral("1");
        r.timeLineCue = -1;
        records.push_back(r);
    }
    const QByteArray bytes = nv::EncodeCueRecords(records);
    const QString show = dir.filePath("show.cue");
    {
        QFile f(show);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    YesOperator op;
    nv::MainShow mainShow(op, nv::ProgramPaths::ForProgram(dir.filePath("program/norvane")));
    mainShow.FormCreate({show});
    mainShow.DeferredStartup();
    mainShow.FormActivate();
    nv::ListCommands& list = mainShow.List();
    nv::CueEditor& editor = mainShow.Editor();
    nv::ShowControl& control = mainShow.Show();
    if (control.RowCount() != kCues) {
        std::fprintf(stderr, "the show did not load: %d rows\n", control.RowCount());
        return 1;
    }

    std::vector<double> paste25, paste500by25, paste500, delete500, moveOne, moveFar, load, select;
    std::vector<double> paste25Cpu, paste500by25Cpu, loadCpu;
    for (int run = 0; run < kRuns; ++run) {
        // 500 cues pasted after row 5 000 as the operator pastes them: 25 at a time.
        QElapsedTimer all;
        all.start();
        const double allCpu = ThreadCpuMs();
        list.Copy(100, 124);
        for (int p = 0; p < 20; ++p) {
            mainShow.SelectRow(5000);
            QElapsedTimer t;
            t.start();
            const double cpu = ThreadCpuMs();
            list.Paste();
            paste25.push_back(t.nsecsElapsed() / 1e6);
            paste25Cpu.push_back(ThreadCpuMs() - cpu);
        }
        paste500by25.push_back(all.nsecsElapsed() / 1e6);
        paste500by25Cpu.push_back(ThreadCpuMs() - allCpu);
        // ... and deleted again as one group of 500.
        mainShow.SelectRow(5001);
        QElapsedTimer t;
        t.start();
        list.Delete(5001, 5500);
        delete500.push_back(t.nsecsElapsed() / 1e6);

        // The same 500 as one change of the history, then undone.
        std::vector<nv::CueRecord> clip;
        for (int i = 0; i < 500; ++i) {
            nv::CueRecord r;
            r.name = QStringLiteral("P%1").arg(i);
            r.file = QStringLiteral("0");
            r.kind = QStringLiteral("2");
            clip.push_back(r);
        }
        t.restart();
        list.Edits().Apply("paste 500", [&](auto r) { return nv::PasteAfter(std::move(r), 5000, clip); });
        mainShow.Cues().ReadCues(show);
        paste500.push_back(t.nsecsElapsed() / 1e6);
        list.Undo();

        // One arrow press, and one typed position far away, in the cue editor.
        mainShow.SelectRow(5000);
        editor.OpenForEdit();
        t.restart();
        editor.CueUpClick();
        moveOne.push_back(t.nsecsElapsed() / 1e6);
        mainShow.SelectRow(9000);
        editor.OpenForEdit();
        editor.CuenumTyped(1001);
        t.restart();
        editor.CueDnClick();
        moveFar.push_back(t.nsecsElapsed() / 1e6);
        editor.Exit();

        // What every list command pays after its change: the list read, and the first selection
        // after a read (which stops all playback, with its settling wait).
        t.restart();
        const double loadCpu0 = ThreadCpuMs();
        mainShow.Cues().ReadCues(show);
        load.push_back(t.nsecsElapsed() / 1e6);
        loadCpu.push_back(ThreadCpuMs() - loadCpu0);
        t.restart();
        mainShow.SelectRow(5000);
        select.push_back(t.nsecsElapsed() / 1e6);
        if (control.RowCount() != kCues || op.messages != 0) {
            std::fprintf(stderr, "the edits went wrong: %d rows, %d messages\n", control.RowCount(),
                         op.messages);
            return 1;
        }
    }
    Print("list-paste-25-of-10000", paste25, "one group paste, 140 commands");
    // The main thread's CPU time: what a paste costs whatever else the machine runs. Each paste
    // also waits 50 ms with events running before the list is read again (not CPU time).
    std::printf("list-paste-25-of-10000-cpu: %.1f ms median, %.1f ms worst | list-paste-25-of-10000: %.1f ms median\n",
                Median(paste25Cpu), Worst(paste25Cpu), Median(paste25));
    Print("list-paste-500-as-20-groups", paste500by25, "20 group pastes of 25, 7 runs");
    std::printf("list-paste-500-as-20-groups-cpu: %.1f ms median | the 20 pastes' waits before their list reads: "
                "1000 ms\n",
                Median(paste500by25Cpu));
    Print("list-paste-500-one-change", paste500, "one history change, 7 runs");
    Print("list-delete-500-of-10000", delete500, "one group delete of 500, 7 runs");
    Print("editor-move-one-place-10000", moveOne, "one arrow press, 7 runs");
    Print("editor-move-8000-places-10000", moveFar, "one typed position, 7 runs");
    std::printf(
        "readcues-10000 (the list read alone): %.1f ms median | the selection after a read (Stop All "
        "and its 100 ms settle): %.1f ms median\n",
        Median(load), Median(select));
    std::printf("readcues-10000-cpu (the list read alone): %.1f ms median | readcues-10000: %.1f ms median\n",
                Median(loadCpu), Median(load));
    mainShow.FormCloseQuery();
    mainShow.FormClose(true);
    audio::ShutdownEngine();
    return 0;
}
