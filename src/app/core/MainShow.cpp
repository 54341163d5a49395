#include "app/core/MainShow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QTime>
#include <algorithm>

#include "app/core/FileCommands.h"
#include "app/core/ListCommands.h"
#include "app/core/LocalAddress.h"
#include "app/core/TimecodeControl.h"
#include "audio/engine/Audio.h"
#include "cuelist/CuePath.h"
#include "cuelist/StatusPicture.h"
#include "editor/CueEditor.h"
#include "editor/MediaDuration.h"
#include "remote/midi/MidiLink.h"
#include "show/RunTimer.h"
#include "support/Colors.h"
#include "support/Delay.h"
#include "support/Log.h"
#include "support/OperatorPort.h"
#include "support/ProgramLayout.h"

namespace nv {
namespace {

constexpr int kKeepAliveMs = 60000;
constexpr int kClockTickMs = 250;
constexpr int kNumPadMode = 2;
constexpr int kEnterKey = 13;

// The manual is docs/manual.html among the program's data: copied beside the program by the
// build, so a program folder copied elsewhere keeps it, and under <prefix>/share/norvane when
// installed. Empty when it is not there.
QString FindManual(const QString& dataFolder) {
    const QString path = dataFolder + QStringLiteral("/docs/manual.html");
    return QFileInfo::exists(path) ? QFileInfo(path).absoluteFilePath() : QString();
}

}  // namespace

ProgramPaths ProgramPaths::ForProgram(const QString& programPath) {
    const QFileInfo info(programPath);
    const ProgramLayout layout = ProgramLayout::ForFolder(info.absolutePath());
    layout.SeedSettings();
    return {info.absoluteFilePath(), info.absolutePath(), layout.SettingsFile(),
            layout.DataFolder(),     layout.UserFolder(), layout.Installed()};
}

MainShow::MainShow(OperatorPort& op, ProgramPaths paths)
    : op_(op),
      paths_(std::move(paths)),
      settings_(paths_.settingsPath),
      cues_(op, MVol, CueListConfig{paths_.programFolder, 0, true}),
      devices_(op, settings_, cues_),
      channels_(op, cues_, devices_, Pan1),
      levels_(op, cues_, channels_, devices_, RxSlider1, RxSlider2, Pan1) {
    control_ = std::make_unique<ShowControl>(op, cues_, channels_, devices_, levels_, RxSlider1, RxSlider2,
                                             Pan1, ShowOptions{});
    control_->Hooks().rowSelected = [this](int row) {
        if (onRowSelected) onRowSelected(row);
    };
    remote_ = std::make_unique<RemoteControl>();
    editor_ = std::make_unique<CueEditor>(*control_, backups_, op_);
    list_ = std::make_unique<ListCommands>(*this);
    files_ = std::make_unique<FileCommands>(*this);
    editor_->onRecordsChanged = [this](const QString& what, const std::vector<CueRecord>& before,
                                       const std::vector<CueRecord>& after) {
        list_->Record(what, before, after);
    };
    // The editor's moves are steps of the same history; its Delete is the list's.
    editor_->applyEdit = [this](const QString& what, const CueEditor::RecordsChange& change, QString* error) {
        return list_->Edits().Apply(what, change, error);
    };
    editor_->deleteSelected = [this] { list_->Delete(-1, -1); };
    editor_->masterLevel = [this] { return MVol.Position(); };
    editor_->Recent() = RecentCommands(RecentCommands::DefaultPath());
    editor_->mediaDuration = [](const QString& path) { return MediaDurationTenths(path); };
    editor_->currentStreamChannels = [this] {
        audio::ChannelInfo info;
        return audio::ChannelGetInfo(channels_.CurrentChannel, &info) ? static_cast<int>(info.chans) : 0;
    };
    editor_->outputSpeakers = [] {
        audio::Info info;
        return audio::GetInfo(&info) ? static_cast<int>(info.speakers) : 2;
    };
    // The clock's minute event drives the time-of-day trigger, with or without a window.
    clock_.onMinute = [this] { control_->Runs().Clock1MinuteChange(); };
    control_->Hooks().timerDirection = [this] {
        clock_.menTimerDirClick();
        options_.timerDir = clock_.TimerDir;
    };
    clockTimer_.setInterval(kClockTickMs);
    QObject::connect(&clockTimer_, &QTimer::timeout, [this] { clock_.Tick(QTime::currentTime()); });
    AddParticipant(remote_.get());
    lighting_ = std::make_unique<LightingControl>();
    AddParticipant(lighting_.get());
    video_ = std::make_unique<VideoControl>();
    AddParticipant(video_.get());
    timecode_ = std::make_unique<TimecodeControl>();
    AddParticipant(timecode_.get());
    keepTimer_.setInterval(kKeepAliveMs);
    QObject::connect(&keepTimer_, &QTimer::timeout, [this] { KeepTimerTimer(); });
}

MainShow::~MainShow() {
    // Sync procedures point into the show control: the engine goes first.
    if (engineStarted_) {
        audio::SetDeviceNotifier({});
        devices_.EngineShutdown();
        audio::SetEventNotifier({});
    }
}

void MainShow::DeviceStateChanged(int device, bool lost, const QString& text) {
    // A show that went silent is worth a line whatever the logging level; what the output really does
    // (its back end, its queue, how late a Go is heard) is shown the same way. A loss and a return are
    // kinds of their own, so that neither is folded into another notice of the output.
    const bool back = lostDevices_.count(device) > 0 && !lost;
    if (lost) {
        op_.Notice(QStringLiteral("output lost"), text, NoticeLevel::Error);
    } else if (back) {
        op_.Notice(QStringLiteral("output back"), text, NoticeLevel::Info);
    } else {
        const bool trouble = text.contains(QLatin1String("refused")) || text.contains(QLatin1String("ran out")) ||
                             text.contains(QLatin1String("could not"));
        op_.Notice(QStringLiteral("output"), text, trouble ? NoticeLevel::Warning : NoticeLevel::Info);
    }
    if (lost)
        lostDevices_.insert(device);
    else
        lostDevices_.erase(device);
    if (onDeviceState) onDeviceState(device, lost, text);
}

bool MainShow::FormCreate(const QStringList& arguments, const QRect& designBounds) {
    StartingUp = true;
    StreamDeckFile = paths_.userFolder + QStringLiteral("/SDbutton.txt");
    ManualPath = FindManual(paths_.dataFolder);

    settings_.Read([&](const SettingsAccess& s) {
        options_.Load(s, designBounds);
        files_->Load(s);
    });
    SetLogLevel(options_.logging);
    cues_.CueFileName = options_.lastCueFile;
    ApplyCommandLine(arguments);
    if (cues_.CueFileName.size() > 2 && !QDir::isAbsolutePath(cues_.CueFileName) &&
        cues_.CueFileName.at(1) != QLatin1Char(':'))
        cues_.CueFileName = FromProgramFolder(cues_.CueFileName);

    if (options_.keepAlive) keepTimer_.start();
    clock_.TimerDir = options_.timerDir;
    clockTimer_.start();
    cues_.HotKeyRows.fill(-1);
    cues_.SetRunMode(options_.runMode);
    if (options_.runMode == kNumPadMode) options_.playKey = kEnterKey;

    op_.SetCaption(QStringLiteral("Norvane Veltra Plus - Please Open your Cue file"));

    EngineStartOptions engine;
    engine.device = options_.device;
    engine.bufferLen = options_.bufferLen;
    engine.logarithmic = options_.volumeCurve == 1;
    engine.allSpeakers = options_.allSpeakers;
    engine.bassLevel = options_.bassLevel;
    engine.deviceName = options_.deviceName;
    // Sync procedures run on this thread: the engine wakes the event loop when some are due.
    audio::SetEventNotifier([] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { audio::ProcessEvents(); }, Qt::QueuedConnection);
    });
    // Lost and recovered outputs are noticed on an engine thread; the show hears of them here. The
    // clock timer is the receiver so that a notice arriving after the close is dropped.
    audio::SetDeviceNotifier([this](audio::DWORD device, audio::DWORD state, const std::string& text) {
        QMetaObject::invokeMethod(
            &clockTimer_,
            [this, device, state, line = QString::fromStdString(text)] {
                DeviceStateChanged(static_cast<int>(device), state == audio::DEVICE_STATE_LOST, line);
            },
            Qt::QueuedConnection);
    });
    std::vector<std::string> jackPorts;
    for (const QString& port : options_.jackPorts)
        jackPorts.push_back(port.toStdString());
    audio::SetJackConnections(jackPorts);
    if (!devices_.EngineStart(engine)) return false;
    engineStarted_ = true;
    // The cue editor's device list is filled as the window comes up; the saved default device is
    // reconciled with the devices present now.
    devices_.GetDevices();

    cues_.SetMasterFromProgramStart(options_.setMVol);
    MVol.SetPosition(options_.setMVol ? options_.masterLevel : 100);
    RxSlider1.SetPosition(options_.cueVolume);
    RxSlider2.SetPosition(options_.cueVolume);
    levels_.SetLinked(options_.linked);
    levels_.SetVolumeCurve(static_cast<VolumeCurveKind>(std::clamp(options_.volumeCurve, 0, 2)));
    ShowOptions& show = control_->Options();
    show.bumpWait = options_.bumpWait;
    show.fadeDur = options_.fadeDur;
    show.clockColour = TColorToRgb(options_.clkColor);
    show.playCaptionMode = options_.playCaption;
    show.playKey = options_.playKey;
    show.pageDownPlays = options_.addPgDn;
    show.darkBlack = options_.darkColor == 2;
    show.goGuardMs = options_.goGuardMs;
    control_->State().PlayCaptionMode = options_.playCaption;
    control_->AdvTimer1.SetInterval(std::max(1, options_.bumpWait));

    editor_->Settings() = EditorSettings{options_.autocolor, options_.addControl, options_.reminder};

    for (ShowParticipant* p : participants_)
        p->Created(*this);
    if (LogLevel() > 0) Log(QStringLiteral("Main loaded."));
    return true;
}

void MainShow::ApplyCommandLine(const QStringList& arguments) {
    if (arguments.isEmpty() || arguments.first().isEmpty()) return;
    QString name = arguments.first();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A relative name is looked for in the program folder first, as shows kept beside the
    // program expect; one typed in a terminal is found in the current folder.
    if (!QDir::isAbsolutePath(name) && !QFileInfo::exists(FromProgramFolder(name)) && QFileInfo::exists(name))
        name = QFileInfo(name).absoluteFilePath();
    cues_.CueFileName = name;
    openFromCommandLine_ = true;
}

QString MainShow::FromProgramFolder(const QString& name) const {
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Shows are never kept in an installed program's folder: a relative name there is the
    // current folder's.
    if (paths_.installed) return QDir::current().absoluteFilePath(n);
    return paths_.programFolder + QLatin1Char('/') + n;
}

void MainShow::DeferredStartup() {
    if (LogLevel() > 0) {
        Log(QStringLiteral(" I am \"") + QHostInfo::localHostName() + QLatin1Char('"'));
        Log(QStringLiteral(" IP: ") + LocalIPAddress());
    }
    for (ShowParticipant* p : participants_)
        p->DeferredStartup(*this);
    StartingUp = false;
}

void MainShow::FormActivate() {
    if (PositionWindowShown) {
        PositionWindowShown = false;
        return;
    }
    if (State().EditActive) {
        State().EditActive = false;
        return;
    }
    // A show given on the command line opens whether or not "Auto Open Cue File" is ticked.
    const bool open = (options_.autoOpen || openFromCommandLine_) && !cues_.CueFileName.isEmpty();
    if (open && !cues_.CueFileReady && !cues_.Reading) {
        cues_.ReadCues(cues_.CueFileName);
        Delay(100);
        if (cues_.CueFileReady && !cues_.CueFileName.isEmpty()) {
            op_.SetCueListEnabled(true);
            cues_.UpdateCaption();
            SelectRow(0);
        }
    }
    if (!activatedOnce_) {
        const MidiLink* midi = remote_->Midi();
        control_->Kinds().Build(midi && midi->OutputOpen(), options_.lightPort != 0);
    }
    activatedOnce_ = true;
}

void MainShow::SetRunMode(int mode) {
    const auto laptop = [](int m) { return m == int(RunMode::Laptop) || m == int(RunMode::LaptopTheater); };
    if (laptop(options_.runMode) && !laptop(mode))
        op_.MessageDlg({QStringLiteral("Major format change"),
                        QStringLiteral("For best appearance, please restart."), MsgKind::Information,
                        mbOK | mbCancel, mbOK});
    options_.runMode = mode;
    cues_.SetRunMode(mode);
    if (mode == int(RunMode::NumPad)) {
        options_.playKey = kEnterKey;
        control_->Options().playKey = kEnterKey;
    }
    if (onOptionsChanged) onOptionsChanged();
    if (cues_.CueFileReady && !cues_.CueFileName.isEmpty() && !cues_.Reading) {
        cues_.ReadCues(cues_.CueFileName);
        if (cues_.CueFileReady) SelectRow(0);
    }
}

void MainShow::SelectRow(int row) {
    control_->SelectAndPrepare(row);
}

void MainShow::FormCloseQuery() {
    // Nothing may tick into a show that is being torn down: the backup, the servers' shutdown and
    // the close below run nested event loops.
    control_->StopTimersForClose();
    keepTimer_.stop();
    clockTimer_.stop();
    Closing = true;
    cues_.File().Close();
    backups_.dobackup(cues_.CueFileName, true);
    for (ShowParticipant* p : participants_)
        p->CloseRequested(*this);
    // The next start finds out which device each cue's number meant by these names.
    if (engineStarted_) {
        const QStringList names = devices_.DeviceNames();
        settings_.Write([&](SettingsAccess& s) { s.WriteSpeakerNames(names); });
    }
}

void MainShow::FormClose(bool normalWindow) {
    for (ShowParticipant* p : participants_)
        p->Closing(*this);

    // A show that ended up without a single cue is not worth keeping. Only the show this run
    // opened is considered: a file named in the settings but never loaded is left alone.
    const bool loadedHere = !cues_.CueFileName.isEmpty() && cues_.File().Path() == cues_.CueFileName;
    if (engineStarted_) {
        audio::SetDeviceNotifier({});
        devices_.EngineShutdown();
        audio::SetEventNotifier({});
        engineStarted_ = false;
    }
    cues_.File().Close();
    if (loadedHere && cues_.Grid().RowCount() == 0 && QFileInfo(cues_.CueFileName).size() < kCueRecordSize) {
        QFile::remove(cues_.CueFileName);
        cues_.CueFileName.clear();
    }

    options_.lastCueFile = cues_.CueFileName;
    options_.masterLevel = MVol.Position();
    if (!settings_.Write([&](SettingsAccess& s) {
            options_.Save(s, normalWindow);
            files_->Save(s);
        }))
        Log(QStringLiteral("Settings could not be saved to ") + paths_.settingsPath);
    FlushLog();
}

void MainShow::AppException(const QString& message) {
    backups_.dobackup(cues_.CueFileName, true);
    if (message.contains(QLatin1String("10061")) || message.contains(QLatin1String("10038"))) return;
    op_.ShowError(QStringLiteral("Norvane Veltra"), message);
}

void MainShow::KeepTimerTimer() {
    // Touching the disk once a minute keeps drives and network shares from going to sleep
    // during a long quiet scene.
    (void)QFileInfo(paths_.settingsPath).lastModified();
}

void MainShow::menKeepAliveClick() {
    options_.keepAlive = !options_.keepAlive;
    if (options_.keepAlive)
        keepTimer_.start();
    else
        keepTimer_.stop();
    if (onOptionsChanged) onOptionsChanged();
}

void MainShow::menFileClick() {
    options_.autoOpen = !options_.autoOpen;
    if (onOptionsChanged) onOptionsChanged();
}

void MainShow::RestoresoundClick() {
    options_.restore = !options_.restore;
    if (onOptionsChanged) onOptionsChanged();
}

void MainShow::menExitClick() {
    if (onCloseRequested) onCloseRequested();
}

}  // namespace nv
