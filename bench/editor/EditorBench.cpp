// The cue editor in the real window, drawn offscreen, over a show of 1 000 cues on the offline
// engine (no sound card, so device timing stays out of it).
//
// Open: from the operator's Edit (the editor model opened on the selected cue) until the dialog is
// on screen and painted, 50 times on cues spread over the show. Limit: a 100 ms reaction.
// Save: a change saved, the cue file written, the whole list read again from the file and shown,
// 20 times. Beside it, the load of the same show by itself.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchGuard.h"
#include "app/core/MainShow.h"
#include "app/ui/CueEditorDialog.h"
#include "app/ui/MainWindow.h"
#include "app/ui/StyleManager.h"
#include "app/ui/WidgetOperator.h"
#include "audio/engine/Engine.h"
#include "cuelist/CueRecord.h"
#include "editor/CueEditor.h"
#include "show/ShowControl.h"

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}
double Worst(const std::vector<double>& v) {
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    nv::bench::BenchGuard guard("editor", std::chrono::minutes(10));
    audio::EngineOptions engine;
    engine.offline = true;
    audio::ResetEngine(engine);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("program");
    QFile(dir.filePath("program/norvane")).open(QIODevice::WriteOnly);
    std::vector<nv::CueRecord> records;
    for (int i = 0; i < 1000; ++i) {
        nv::CueRecord r;
        r.name = QStringLiteral("S%1-Delay %1").arg(i + 1);
        r.file = QStringLiteral("0");
        r.kind = QStringLiteral("2");
        r.autoAdvance = QStringLiteral("0");
        r.autoPlay = QStringLiteral("0");
        r.device = QStringLiteral("1");
        records.push_back(r);
    }
    const QByteArray bytes = nv::EncodeCueRecords(records);
    const QString show = dir.filePath("show.cue");
    {
        QFile f(show);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    nv::WidgetOperator op;
    nv::StyleManager styles;
    nv::MainShow mainShow(op, nv::ProgramPaths::ForProgram(dir.filePath("program/norvane")));
    nv::TNVForm1 window(mainShow, op, styles, nullptr);
    mainShow.FormCreate({show});
    window.ApplySettings();
    window.show();
    mainShow.DeferredStartup();
    mainShow.FormActivate();
    auto* dialog = window.findChild<nv::CueEditorDialog*>();
    nv::CueEditor& editor = mainShow.Editor();
    editor.Settings().reminder = false;

    std::vector<double> open, save, load;
    for (int i = 0; i < 50; ++i) {
        mainShow.SelectRow((i * 97) % 1000);
        QElapsedTimer t;
        t.start();
        editor.OpenForEdit();
        dialog->Load();
        dialog->show();
        dialog->repaint();
        QApplication::processEvents();
        open.push_back(t.nsecsElapsed() / 1e6);
        dialog->hide();
        mainShow.Show().State().EditActive = false;
    }
    for (int i = 0; i < 20; ++i) {
        mainShow.SelectRow(500);
        editor.OpenForEdit();
        dialog->Load();
        dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("Renamed %1").arg(i));
        dialog->Store();
        QElapsedTimer t;
        t.start();
        editor.SaveClicked();
        window.repaint();
        QApplication::processEvents();
        save.push_back(t.nsecsElapsed() / 1e6);
        QElapsedTimer l;
        l.start();
        mainShow.Cues().ReadCues(show);
        window.repaint();
        QApplication::processEvents();
        load.push_back(l.nsecsElapsed() / 1e6);
    }
    std::printf("editor-open: %.1f ms median, %.1f ms worst (50 opens, 1000-cue show) | limit: 100 ms\n",
                Median(open), Worst(open));
    std::printf(
        "editor-save-and-reread-1000: %.1f ms median, %.1f ms worst (20 saves) | the show's load alone: "
        "%.1f ms median\n",
        Median(save), Worst(save), Median(load));
    window.close();
    audio::ShutdownEngine();
    return 0;
}
