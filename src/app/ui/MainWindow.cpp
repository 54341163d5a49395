/*
 * Builds the main window from the cue list, clock, status flags, transport buttons, level faders
 * and menus. Clicks and keys are forwarded to MainShow and its ShowControl parts, which report
 * back through callbacks set here and in HookRemoteIndicators; the destructor clears several of
 * these. A single application-wide event filter routes keys to KeyControl and handles mouse
 * presses on the clock, Pause and the L/R faders. ApplySettings pushes the saved options into the
 * controls. The first showEvent starts the clock and queues the deferred start-up.
 */
#include "app/ui/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QSlider>
#include <QStandardPaths>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

#include "app/core/FileCommands.h"
#include "app/core/ListCommands.h"
#include "app/core/MainShow.h"
#include "app/core/TimecodeControl.h"
#include "app/core/VideoControl.h"
#include "app/ui/AboutDialog.h"
#include "app/ui/Contrast.h"
#include "app/ui/CueEditorDialog.h"
#include "app/ui/CueListView.h"
#include "app/ui/FileMenu.h"
#include "app/ui/PositionPopup.h"
#include "app/ui/RunningCues.h"
#include "app/ui/SchemeColours.h"
#include "app/ui/ShowFileMenu.h"
#include "app/ui/ShowMenus.h"
#include "app/ui/StatusRow.h"
#include "app/ui/StyleManager.h"
#include "app/ui/TimecodeDisplay.h"
#include "app/ui/WebRemoteIndicator.h"
#include "app/ui/WidgetOperator.h"
#include "cuelist/CueKind.h"
#include "cuelist/CueRow.h"
#include "cuelist/StatusPicture.h"
#include "editor/CueEditor.h"
#include "editor/NewCueCall.h"
#include "remote/link/OscLink.h"
#include "remote/link/PlayButtonSync.h"
#include "show/CueDispatch.h"
#include "show/Fades.h"
#include "show/FileKinds.h"
#include "show/GoOperation.h"
#include "show/KeyControl.h"
#include "show/Transport.h"
#include "support/Colors.h"
#include "support/Log.h"
#include "support/OperatorPort.h"
#include "support/SystemVolume.h"

namespace nv {
namespace {

// QColor::fromRgb(QRgb) ignores the alpha byte, so a 0xRRGGBB value gives an opaque colour.
QColor Rgb(std::uint32_t rgb) {
    return QColor::fromRgb(QRgb(rgb));
}

// Starts from base so anything unset keeps base's value. An empty name or a size of 0 or less
// leaves family and size alone, but the four style flags are always overwritten from the bits.
QFont ToQFont(const FontSpec& wanted, const QFont& base) {
    QFont f = base;
    if (!wanted.name.isEmpty()) f.setFamily(wanted.name);
    if (wanted.size > 0) f.setPointSize(wanted.size);
    f.setBold(wanted.style & kFontBold);
    f.setItalic(wanted.style & kFontItalic);
    f.setUnderline(wanted.style & kFontUnderline);
    f.setStrikeOut(wanted.style & kFontStrikeOut);
    return f;
}

FontSpec FromQFont(const QFont& f, const FontSpec& old) {
    FontSpec s = old;
    s.name = f.family();
    // pointSize() is −1 for a pixel-sized font; the old size is then kept.
    s.size = f.pointSize() > 0 ? f.pointSize() : s.size;
    s.style = (f.bold() ? kFontBold : 0) | (f.italic() ? kFontItalic : 0) |
              (f.underline() ? kFontUnderline : 0) | (f.strikeOut() ? kFontStrikeOut : 0);
    return s;
}

// The clock formats of the settings use "nn" for minutes and "ampm" for the half of the day.
QString QtClockFormat(QString format) {
    // Example: "hh:nn ampm" becomes "hh:mm AP". The empty default becomes "hh:mm:ss AP", because
    // Qt's "HH" would stay 24-hour beside AP while "hh" gives 12-hour. "ampm" is replaced before
    // "nn" is.
    if (format.trimmed().isEmpty()) format = QStringLiteral("HH:mm:ss ampm");
    format.replace(QStringLiteral("ampm"), QStringLiteral("AP"), Qt::CaseInsensitive);
    format.replace(QStringLiteral("nn"), QStringLiteral("mm"), Qt::CaseInsensitive);
    if (format.contains(QStringLiteral("AP"))) format.replace(QStringLiteral("HH"), QStringLiteral("hh"));
    return format;
}

// A new cue starts from the defaults of the settings.
CueEditor::NewCueDefaults NewCueDefaults(const MainSettings& o) {
    CueEditor::NewCueDefaults d;
    d.cueVolume = o.cueVolume;
    d.fadeDur = o.fadeDur;
    d.cueType = KindOfCueType(o.cueType);
    d.advance = o.advance;
    // A device below 1 falls back to 1, and a speakers value of 0 or less falls back to 15.
    d.device = std::max(1, o.device);
    d.speakers = o.speakers > 0 ? o.speakers : 15;
    d.textColor = o.textColor;
    d.bgndColor = o.bgndColor;
    return d;
}

QPushButton* TransportButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setEnabled(true);
    return b;
}

// A Play caption holds a Windows line break; a button shows one line per line.
QString ButtonText(QString text) {
    // "Cue 3\r\nIntro" becomes "Cue 3\nIntro", so the button shows two lines without a stray
    // character.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// The underlined letter of a transport caption names the show's own key for it (A pauses, S
// stops, ...), pressed without Alt; Alt with a letter opens the menus, so the buttons take no
// Alt shortcut of their own (Alt+F would otherwise be both "&File" and "&Fade").
void SetCaptionWithoutAltKey(QPushButton* b, const QString& text) {
    b->setText(text);
    // setText derives a mnemonic shortcut from the '&'. Clearing the shortcut must come after it,
    // or the Alt key would return.
    b->setShortcut(QKeySequence());
}

}  // namespace

TNVForm1::TNVForm1(MainShow& show, WidgetOperator& op, StyleManager& styles, SystemVolume* systemVolume,
                   QWidget* parent)
    : QMainWindow(parent),
      show_(show),
      op_(op),
      styles_(styles),
      systemVolume_(systemVolume),
      colours_(show.Cues()) {
    setObjectName(QStringLiteral("TNVForm1"));
    setWindowTitle(QStringLiteral("Norvane Veltra"));
    op_.SetWindow(this);
    BuildControls();
    setAcceptDrops(true);
    // Menus come after the controls because the Edit menu's entries look up editButtons_ by index.
    BuildMenus();
    if (systemVolume_) {
        // The master fader is the machine's output level: the program takes it over at start
        // (full level, not muted) and the fader's own level follows at once.
        systemVolume_->SetMasterVolumePercent(100);
        systemVolume_->SetMute(false);
        // Keeps the handler BindFader set on MVol (the slider echo) and runs it before passing the
        // level to the system volume.
        auto previous = show_.MVol.onChange;
        show_.MVol.onChange = [this, previous](int v) {
            if (previous) previous(v);
            systemVolume_->SetMasterVolumePercent(v);
        };
    }
    show_.Cues().AddObserver(this);
    show_.onCloseRequested = [this] { close(); };
    show_.onRowSelected = [this](int row) { RowSelected(row); };
    show_.Show().Panel().onChanged = [this] { PanelChanged(); };
    show_.Show().Hooks().focusList = [this] { cuelist_->setFocus(); };
    show_.Show().Hooks().sendBehind = [this] { lower(); };
    // One application-wide filter: every key (the window previews them all) and the mouse on the
    // clock, the Pause button and the level faders, each seen once.
    qApp->installEventFilter(this);
    // The list box stays disabled until the operator port enables it. The button states are
    // recomputed each time, since enabling the box re-enables its children.
    op_.onCueListEnabled = [this](bool enabled) {
        cueListBox_->setEnabled(enabled);
        UpdateListButtons();
    };

    // Created stopped; the first showEvent starts it, so ticks begin only once the window is on
    // screen.
    clockTimer_ = new QTimer(this);
    clockTimer_->setInterval(1000);
    connect(clockTimer_, &QTimer::timeout, this, [this] { ClockTick(); });
}

TNVForm1::~TNVForm1() {
    // The filter goes first so no event reaches a half-destroyed window. The callbacks cleared
    // below all capture this.
    qApp->removeEventFilter(this);
    if (OscLink* osc = show_.Remote().Osc()) osc->Indicator().OnChanged = nullptr;
    if (PlayButtonSync* sync = show_.Remote().Sync()) sync->Status().OnChanged = nullptr;
    show_.onOptionsChanged = nullptr;
    show_.Show().Panel().onChanged = nullptr;
    show_.Show().Hooks().focusList = nullptr;
    show_.Show().Hooks().sendBehind = nullptr;
    show_.onCloseRequested = nullptr;
    show_.onRowSelected = nullptr;
    op_.onCueListEnabled = nullptr;
}

void TNVForm1::BuildControls() {
    auto* central = new QWidget(this);
    auto* outer = new QHBoxLayout(central);

    cueListBox_ = new QGroupBox(tr("Cue List"), central);
    auto* listLayout = new QVBoxLayout(cueListBox_);
    cuelist_ = new CueListView(show_.Cues().Grid(), cueListBox_);
    cuelist_->setObjectName(QStringLiteral("Cuelist"));
    listLayout->addWidget(cuelist_);
    auto* editRow = new QHBoxLayout;
    // The order fixes the indexes used throughout: 0 Add, 1 Insert, 2 Edit, 3 Delete, 4 Copy, 5
    // Paste.
    for (const char* caption : {"Add", "Insert", "Edit", "Delete", "Copy", "Paste"}) {
        QPushButton* b = TransportButton(QString::fromLatin1(caption), cueListBox_);
        editButtons_ << b;
        editRow->addWidget(b);
    }
    listLayout->addLayout(editRow);
    cueListBox_->setEnabled(false);
    outer->addWidget(cueListBox_, 1);

    auto* side = new QVBoxLayout;
    clock_ = new QLabel(central);
    clock_->setObjectName(QStringLiteral("Clock"));
    clock_->setAlignment(Qt::AlignCenter);
    QFont clockFont = clock_->font();
    // Twice the default point size.
    clockFont.setPointSize(clockFont.pointSize() * 2);
    clockFont.setBold(true);
    clock_->setFont(clockFont);
    clock_->setAutoFillBackground(true);
    side->addWidget(clock_);
    // The incoming time code, its source and state (hidden without a time code source).
    side->addWidget(new TimecodeDisplay([this] { return show_.Timecode().Status(); }, central));
    auto* flags = new QHBoxLayout;
    lightFlag_ = new QLabel(QStringLiteral("NV Lighting"), central);
    lightFlag_->setObjectName(QStringLiteral("LightingFlag"));
    lightFlag_->setToolTip(tr("NV Lighting is connected"));
    lightFlag_->setStyleSheet(QStringLiteral("background-color: #50C7EA; color: black; padding: 0 4px;"));
    lightFlag_->hide();
    oscFlag_ = new QLabel(QStringLiteral("OSC"), central);
    oscFlag_->setObjectName(QStringLiteral("OSCflag"));
    oscFlag_->setStyleSheet(QStringLiteral("background-color: #00C000; color: black; padding: 0 4px;"));
    oscFlag_->hide();
    syncPanel_ = new QLabel(central);
    syncPanel_->setObjectName(QStringLiteral("SyncPanel"));
    syncPanel_->hide();
    webFlag_ = new WebRemoteIndicator(central);
    deviceFlag_ = new QLabel(central);
    deviceFlag_->setObjectName(QStringLiteral("DeviceFlag"));
    deviceFlag_->setStyleSheet(QStringLiteral("background-color: #C00000; color: white; padding: 0 4px;"));
    deviceFlag_->hide();
    flags->addWidget(lightFlag_);
    flags->addWidget(oscFlag_);
    flags->addWidget(webFlag_);
    flags->addWidget(deviceFlag_);
    flags->addStretch();
    flags->addWidget(syncPanel_);
    side->addLayout(flags);

    auto* times = new QHBoxLayout;
    cueTime_ = new QLabel(QStringLiteral("00:00"), central);
    timeLeft_ = new QLabel(QStringLiteral("00:00"), central);
    cueTime_->setObjectName(QStringLiteral("CueTime"));
    timeLeft_->setObjectName(QStringLiteral("TimeLeft"));
    auto* slider = new QToolButton(central);
    slider->setObjectName(QStringLiteral("slider"));
    slider->setText(QStringLiteral("Time"));
    slider->setToolTip(QStringLiteral("Rest here to move the playing cue"));
    times->addWidget(cueTime_);
    times->addStretch();
    times->addWidget(slider);
    times->addStretch();
    times->addWidget(timeLeft_);
    side->addLayout(times);

    // The popup works from the Time button, the time-left label and the list it was given here.
    position_ = new PositionPopup(show_, slider, timeLeft_, cuelist_, this);

    btnPlay_ = new QPushButton(central);
    SetCaptionWithoutAltKey(btnPlay_, QStringLiteral("&Play"));
    btnPlay_->setObjectName(QStringLiteral("btnPlay"));
    btnPlay_->setMinimumHeight(64);
    btnPlay_->setEnabled(false);
    side->addWidget(btnPlay_);
    auto* transport = new QGridLayout;
    // The loop's count of 7 depends on this order, and so does picking Pause (0) and Fade (4)
    // below.
    struct TransportEntry {
        const char* caption;
        const char* name;
        std::function<void()> action;
    };
    ShowControl& sc = show_.Show();
    const TransportEntry entries[] = {
        {"P&ause", "btnPause", [&sc] { sc.Transports().btnPauseClick(); }},
        {"R&esume", "btnNot", [&sc] { sc.Transports().btnNotClick(); }},
        {"&Stop", "btnStop", [&sc] { sc.Transports().btnStopClick(); }},
        {"S&top All", "btnStopall", [&sc] { sc.Transports().btnStopAllClick(); }},
        {"&Fade", "btnQfade", [&sc] { sc.Fading().btnQFadeClick(); }},
        {"Fa&de All", "FadeAll", [&sc] { sc.Fading().FadeAllClick(); }},
        {"&Rewind", "btnRewind", [&sc] { sc.Transports().btnRewindClick(); }},
    };
    // Index i goes to row i / 2, column i % 2: two columns, with Rewind (6) alone at row 3, column
    // 0.
    for (int i = 0; i < 7; ++i) {
        auto* b = new QPushButton(central);
        SetCaptionWithoutAltKey(b, QString::fromLatin1(entries[i].caption));
        b->setObjectName(QString::fromLatin1(entries[i].name));
        // No focus is taken, so a click leaves the keyboard focus where it was, usually on the cue
        // list.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, entries[i].action);
        transport->addWidget(b, i / 2, i % 2);
        transportButtons_ << b;
    }
    btnPause_ = transportButtons_[0];
    btnQfade_ = transportButtons_[4];
    btnPause_->setToolTip(tr("L pause sound, R pause fade"));
    side->addLayout(transport);
    // What is sounding now and how long it has left.
    auto* runningBox = new QGroupBox(tr("Playing"), central);
    runningBox->setObjectName(QStringLiteral("RunningBox"));
    auto* runningLayout = new QVBoxLayout(runningBox);
    running_ = new RunningCues(show_.Show(), runningBox);
    runningLayout->addWidget(running_);
    runningBox->setMinimumWidth(260);
    side->addWidget(runningBox);
    // The grid row, column and Play all call straight into ShowControl; sc is a reference that
    // outlives the window.
    connect(btnPlay_, &QPushButton::clicked, this, [&sc] { sc.Go().btnPlayClick(); });
    btnPlay_->setFocusPolicy(Qt::NoFocus);

    auto* levels = new QGroupBox(tr("Levels"), central);
    levels_ = levels;
    auto* levelLayout = new QGridLayout(levels);
    rxSlider1_ = new QSlider(Qt::Vertical, levels);
    rxSlider2_ = new QSlider(Qt::Vertical, levels);
    mvol_ = new QSlider(Qt::Vertical, levels);
    rxSlider1_->setObjectName(QStringLiteral("RxSlider1"));
    rxSlider2_->setObjectName(QStringLiteral("RxSlider2"));
    mvol_->setObjectName(QStringLiteral("MVol"));
    // BindFader wires each slider both ways, so remote or core changes move the slider too.
    BindFader(rxSlider1_, show_.RxSlider1);
    BindFader(rxSlider2_, show_.RxSlider2);
    mvol_->setToolTip(tr("Windows Volume"));
    BindFader(mvol_, show_.MVol);
    linked_ = new QCheckBox(tr("Linked"), levels);
    // The option and the level control are updated together, so a saved show keeps the linked
    // state.
    connect(linked_, &QCheckBox::toggled, this, [this](bool on) {
        show_.Options().linked = on;
        show_.Levels().SetLinked(on);
    });
    levelLayout->addWidget(new QLabel(QStringLiteral("L"), levels), 0, 0, Qt::AlignHCenter);
    levelLayout->addWidget(new QLabel(QStringLiteral("R"), levels), 0, 1, Qt::AlignHCenter);
    levelLayout->addWidget(new QLabel(tr("Master"), levels), 0, 2, Qt::AlignHCenter);
    levelLayout->addWidget(rxSlider1_, 1, 0, Qt::AlignHCenter);
    levelLayout->addWidget(rxSlider2_, 1, 1, Qt::AlignHCenter);
    levelLayout->addWidget(mvol_, 1, 2, Qt::AlignHCenter);
    levelLayout->addWidget(linked_, 2, 0, 1, 3);
    pan1_ = new QSlider(Qt::Horizontal, levels);
    pan1_->setObjectName(QStringLiteral("Pan1"));
    BindFader(pan1_, show_.Pan1);
    levelLayout->addWidget(pan1_, 3, 0, 1, 3);
    side->addWidget(levels, 1);

    cpuIndicator_ = new QToolButton(central);
    cpuIndicator_->setObjectName(QStringLiteral("CpuIndicator"));
    cpuIndicator_->setFixedSize(16, 16);
    cpuIndicator_->setAutoFillBackground(true);
    side->addWidget(cpuIndicator_, 0, Qt::AlignRight);

    outer->addLayout(side);
    setCentralWidget(central);

    // What peers and the output tell the operator, without a box that waits for a click.
    statusRow_ = new StatusRow(op_.Notices(), this);
    statusBar()->addWidget(statusRow_, 1);
    statusBar()->setSizeGripEnabled(false);

    connect(cuelist_, &CueListView::rowClicked, this, [this](int row) { ListClick(row, false); });
    // The show scrolls the list from where the operator left it.
    connect(cuelist_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int top) {
        ShowPanel& p = show_.Show().Panel();
        p.TopRow = top;
        // Example: a 400-pixel viewport with 20-pixel rows gives 20 visible rows. The max(1, …)
        // keeps a zero row height from dividing by zero.
        const int rowHeight = std::max(1, cuelist_->verticalHeader()->defaultSectionSize());
        p.VisibleRows = cuelist_->viewport()->height() / rowHeight;
    });
    connect(cuelist_, &CueListView::rowDoubleClicked, this,
            [this](int) { show_.Show().Go().CuelistDblClick(); });
    connect(cuelist_, &CueListView::shiftClicked, this, [this](int row) { ListClick(row, true); });
    connect(cuelist_, &CueListView::rowRightClicked, this,
            [this](int row, bool shift) { ListRightClick(row, shift); });

    // One editor dialog is made here and reused for every add, insert and edit.
    editor_ = new CueEditorDialog(show_, this);
    editor_->onAddNext = [this] { btnAddClick(); };
    connect(editButtons_[0], &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(editButtons_[2], &QPushButton::clicked, this, [this] { btnEditClick(); });
    connect(editButtons_[1], &QPushButton::clicked, this, [this] { btnInsertClick(); });
    // A painted group (Shift and a click) is what Delete and Copy take; otherwise the selected cue.
    const auto group = [this](int& first, int& last) {
        // Min and max let the group be painted in either direction: painted from row 8 up to row
        // 3, it gives 3..8. Without a painted group both are −1.
        first = colours_.GroupPainted() ? std::min(colours_.GroupFirst(), colours_.GroupLast()) : -1;
        last = colours_.GroupPainted() ? std::max(colours_.GroupFirst(), colours_.GroupLast()) : -1;
    };
    connect(editButtons_[3], &QPushButton::clicked, this, [this, group] {
        int first = -1, last = -1;
        group(first, last);
        show_.List().Delete(first, last);
        // The painted group is cleared after Delete, so later commands fall back to the selected
        // cue.
        colours_.ClearGroup();
    });
    connect(editButtons_[4], &QPushButton::clicked, this, [this, group] {
        int first = -1, last = -1;
        group(first, last);
        show_.List().Copy(first, last);
        // Copy may fill the clipboard, so Paste's enabled state is recomputed.
        UpdateListButtons();
    });
    connect(editButtons_[5], &QPushButton::clicked, this, [this] { show_.List().Paste(); });
    editButtons_[2]->setToolTip(QStringLiteral("Open the Edit window for the selected cue"));
}

// Sets EditActive and stops every cue before the editor opens. It notes the top row, opens the
// editor only if the core accepts the selected cue, and puts the list back at the noted row once
// Run returns.
void TNVForm1::btnEditClick() {
    ShowControl& show = show_.Show();
    show.State().EditActive = true;
    show.Transports().btnStopAllClick();
    const int top = show.Panel().TopRow;
    if (!show_.Editor().OpenForEdit()) return;
    editor_->Run();
    cuelist_->verticalScrollBar()->setValue(top);
}

void TNVForm1::btnInsertClick() {
    OpenNewCue(EditorMode::Insert);
}

void TNVForm1::btnAddClick() {
    OpenNewCue(EditorMode::Add);
}

// Refuses when no cue file is open. Otherwise it stops cues (only when the list has rows), builds
// defaults from the options, and hands them to the core for Add or Insert.
void TNVForm1::OpenNewCue(EditorMode mode, const QString& dropped) {
    CueList& cues = show_.Cues();
    if (!cues.File().IsOpen()) {
        op_.ShowError(QStringLiteral("No cue file"),
                      QStringLiteral("Please open a cue file before adding cues."));
        return;
    }
    ShowControl& show = show_.Show();
    if (show.RowCount() > 0) show.Transports().btnStopAllClick();
    const MainSettings& o = show_.Options();
    CueEditor::NewCueDefaults d = NewCueDefaults(o);
    if (mode == EditorMode::Add && o.autoIncrement)
        d.call = NewCueCall(show.RowCount() > 0 ? cues.CueName(show.LastRow()) : QString(), show.RowCount(),
                            o.autoIncVal);
    if (!dropped.isEmpty()) {
        // The description is the bare file name; the full path becomes the cue's file.
        d.description = QFileInfo(dropped).fileName();
        d.file = dropped;
        // A film or a picture dropped in becomes a video cue; anything else takes the default kind.
        if (IsVideo(dropped) || IsPicture(dropped)) d.cueType = QString(Kind::Video);
    }
    show_.Editor().OpenForNew(mode, d);
    // Save/Add asks for the next new cue while the dialog is open: it stays open for it.
    if (editor_->isVisible()) {
        editor_->Load();
        return;
    }
    editor_->Run();
}

void TNVForm1::dragEnterEvent(QDragEnterEvent* event) {
    // Any URLs are accepted here; dropEvent keeps only the local files.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TNVForm1::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    // A drop with no local file is left unaccepted.
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    // The drop's own event must end before the editor runs its loop; the files are taken up
    // from the event loop in the order they were dropped.
    QTimer::singleShot(0, this, [this, paths] { DropFiles(paths); });
}

// Offers each dropped file to the editor as a new cue, in order, and stops at the first one that
// is not saved.
void TNVForm1::DropFiles(const QStringList& paths) {
    CueList& cues = show_.Cues();
    if (editor_->isVisible()) {
        Log(QStringLiteral("Files dropped while the cue editor is open are not taken; close it first"));
        return;
    }
    for (const QString& path : paths) {
        // Any path over 120 characters ends the drop. Cues already made from earlier files stay.
        if (path.size() > 120) {
            op_.ShowError(
                QStringLiteral("Unable to Save"),
                QStringLiteral("Cue file path and name is too long (>120 letters). Please shorten it."));
            return;
        }
        // −1 marks that no cue file was open. The check below then stops after the first file,
        // whatever the editor did.
        const int before = cues.File().IsOpen() ? cues.File().Count() : -1;
        OpenNewCue(EditorMode::Add, path);
        // A cue that was not saved ends the drop: the operator said no to this file.
        if (before < 0 || !cues.File().IsOpen() || cues.File().Count() <= before) return;
    }
}

void TNVForm1::ListRightClick(int row, bool shift) {
    const int mode = show_.Options().runMode;
    // The theatre run modes ignore the right button entirely.
    if (mode == int(RunMode::Theatre) || mode == int(RunMode::LaptopTheater)) return;
    if (shift) {
        // Shift and the right button delete the cue under the pointer, after the usual question.
        ListClick(row, false);
        colours_.ClearGroup();
        show_.List().Delete(-1, -1);
        return;
    }
    // EditActive is set before the click, so selecting the row already counts as editing.
    show_.Show().State().EditActive = true;
    ListClick(row, false);
    btnEditClick();
}

// Links a QSlider and a Fader both ways. The slider takes the fader's range and position, slider
// moves set the fader, and fader changes move the slider after any handler that was there before.
void TNVForm1::BindFader(QSlider* slider, Fader& fader) {
    slider->setRange(fader.Min(), fader.Max());
    slider->setValue(fader.Position());
    connect(slider, &QSlider::valueChanged, this, [&fader](int v) { fader.SetPosition(v); });
    auto previous = fader.onChange;
    fader.onChange = [slider, previous](int v) {
        if (previous) previous(v);
        // Setting only a differing value stops the echo from going round in a loop between
        // valueChanged and onChange.
        if (slider->value() != v) slider->setValue(v);
    };
}

void TNVForm1::BuildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    // Owned by the window through its parent, so no pointer is kept.
    new FileMenu(show_.Files(), file, this);
    // A newly made show goes straight into the editor to add its first cue.
    show_.Files().onNewShow = [this] { OpenNewCue(EditorMode::Add); };
    file->addSeparator();
    AddShowFileEntries(show_, file, this);
    file->addSeparator();
    autoOpen_ = file->addAction(tr("Auto Open Cue File"));
    autoOpen_->setCheckable(true);
    connect(autoOpen_, &QAction::triggered, this, [this] { show_.menFileClick(); });
    file->addSeparator();
    connect(file->addAction(tr("E&xit")), &QAction::triggered, this, [this] { show_.menExitClick(); });

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    undo_ = edit->addAction(tr("&Undo"));
    undo_->setObjectName(QStringLiteral("menUndo"));
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(undo_, &QAction::triggered, this, [this] { show_.List().Undo(); });
    redo_ = edit->addAction(tr("&Redo"));
    redo_->setObjectName(QStringLiteral("menRedo"));
    redo_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    connect(redo_, &QAction::triggered, this, [this] { show_.List().Redo(); });
    // Undo and Redo are also refreshed each time the menu opens, so the captions are current.
    connect(edit, &QMenu::aboutToShow, this, [this] { UpdateEditActions(); });
    edit->addSeparator();
    // The list buttons' commands, with the shortcuts every editor has.
    const struct {
        const char* caption;
        const char* name;
        QKeySequence key;
        // −1 marks Cut, which has no button of its own and runs CutClick instead.
        int button;  // index in editButtons_
    } listEntries[] = {
        {"Cu&t", "menCut", QKeySequence(Qt::CTRL | Qt::Key_X), -1},
        {"&Copy", "menCopy", QKeySequence(Qt::CTRL | Qt::Key_C), 4},
        {"&Paste", "menPaste", QKeySequence(Qt::CTRL | Qt::Key_V), 5},
        {"&Delete", "menDelete", QKeySequence(Qt::Key_Delete), 3},
    };
    for (const auto& e : listEntries) {
        QAction* a = edit->addAction(tr(e.caption));
        a->setObjectName(QString::fromLatin1(e.name));
        a->setShortcut(e.key);
        listActions_ << a;
        if (e.button >= 0) {
            QPushButton* b = editButtons_[e.button];
            // A hidden or greyed-out button makes its shortcut do nothing, so run modes that hide
            // the buttons also disable Ctrl+C, Ctrl+V and Delete. The button as context ends the
            // connection with it.
            connect(a, &QAction::triggered, b, [b] {
                if (b->isEnabled() && b->isVisible()) b->click();
            });
        } else {
            connect(a, &QAction::triggered, this, [this] { CutClick(); });
        }
    }
    edit->addSeparator();
    QMenu* renumber = edit->addMenu(tr("Renumber Cue Calls"));
    // Each step renumbers every cue call: By 5 gives 5, 10, 15, and so on.
    for (int step : {1, 2, 5, 10})
        connect(renumber->addAction(tr("By %1").arg(step)), &QAction::triggered, this,
                [this, step] { show_.List().Renumber(step); });
    autoInc_ = edit->addAction(tr("Auto increment Cue Call"));
    autoInc_->setObjectName(QStringLiteral("menAutoInc"));
    autoInc_->setCheckable(true);
    // Written to the settings file at once as well as to the options.
    connect(autoInc_, &QAction::triggered, this, [this](bool on) {
        show_.Options().autoIncrement = on;
        show_.SettingsFile().WriteBool(SettingKey::AutoIncrement, on);
    });

    QMenu* options = menuBar()->addMenu(tr("&Options"));
    connect(options->addAction(tr("Reset Main Video")), &QAction::triggered, this,
            [this] { show_.Video().ResetPlayer(true); });
    connect(options->addAction(tr("Reset Second Video")), &QAction::triggered, this,
            [this] { show_.Video().ResetPlayer(false); });
    // A screen plugged in or taken away: the players put their windows back on their screens.
    const auto screens = [this] {
        // Passes the number of screens now attached.
        show_.Video().DisplayChanged(static_cast<int>(QGuiApplication::screens().size()));
    };
    connect(qApp, &QGuiApplication::screenAdded, this, screens);
    connect(qApp, &QGuiApplication::screenRemoved, this, screens);
    QMenu* background = options->addMenu(tr("Set Background"));
    schemeGroup_ = new QActionGroup(this);
    const std::pair<const char*, ListColours> schemes[] = {
        {"Light", ListColours::Light}, {"Dark", ListColours::Dark}, {"Black", ListColours::Black}};
    for (const auto& [caption, scheme] : schemes) {
        QAction* a = background->addAction(tr(caption));
        a->setCheckable(true);
        // The scheme's integer value lets ApplySettings find the action to check.
        a->setData(static_cast<int>(scheme));
        schemeGroup_->addAction(a);
        // Copied to a plain variable because a lambda cannot capture a structured binding before
        // C++20.
        const ListColours s = scheme;
        connect(a, &QAction::triggered, this, [this, s] { menSchemeClick(s); });
    }
    styleMenu_ = options->addMenu(tr("Set Style"));
    styleGroup_ = new QActionGroup(this);
    for (const QString& name : StyleManager::StyleNames()) {
        QAction* a = styleMenu_->addAction(name);
        a->setCheckable(true);
        styleGroup_->addAction(a);
        connect(a, &QAction::triggered, this, [this, name] { SkinClick(name); });
    }
    connect(options->addAction(tr("Set Cue Text Font")), &QAction::triggered, this,
            [this] { setCueTextFont1Click(); });
    connect(options->addAction(tr("Change Clock Color")), &QAction::triggered, this,
            [this] { menClockClick(); });
    QMenu* caption = options->addMenu(tr("Set Play button caption"));
    captionGroup_ = new QActionGroup(this);
    for (int i = 0; i < 2; ++i) {
        QAction* a = caption->addAction(i == 0 ? tr("Cue line number") : tr("Cue Call"));
        a->setCheckable(true);
        a->setData(i);
        captionGroup_->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] {
            // Data 0 is the line number and data 1 the cue call. The option and the live state are
            // both set before the dispatcher rebuilds the caption.
            show_.Options().playCaption = i;
            show_.State().PlayCaptionMode = i;
            show_.Show().Dispatch().SetPlayCaption();
            UpdatePlayCaption();
        });
    }
    options->addSeparator();
    keepAlive_ = options->addAction(tr("Enable Keep Alive"));
    keepAlive_->setCheckable(true);
    connect(keepAlive_, &QAction::triggered, this, [this] { show_.menKeepAliveClick(); });
    restore_ = options->addAction(tr("Restore system sounds at Close"));
    restore_->setCheckable(true);
    connect(restore_, &QAction::triggered, this, [this] { show_.RestoresoundClick(); });
    // The system's event sounds are not this program's to switch on Linux: the entry would do
    // nothing, so it is not offered (its setting is kept in the settings file).
    restore_->setVisible(false);
    // The sound settings tool, when the machine has one; otherwise the entry would do nothing.
    QAction* soundTool = options->addAction(tr("Open sound settings"));
    soundTool->setObjectName(QStringLiteral("OpenWindowssoundtool1"));
    // Checked once when the menu is built; a tool installed later shows only after a restart.
    soundTool->setVisible(!QStandardPaths::findExecutable(QStringLiteral("pavucontrol")).isEmpty());
    connect(soundTool, &QAction::triggered, this, [this] { OpenWindowssoundtool1Click(); });

    // ShowMenus adds its own entries to Options. onOptionsChanged then reapplies the run mode
    // whenever the core changes options.
    menus_ = new ShowMenus(show_, options, this);
    show_.onOptionsChanged = [this] { ApplyRunMode(); };

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    connect(help->addAction(tr("&Manual")), &QAction::triggered, this, [this] { HelpTopics1Click(); });
    connect(help->addAction(tr("&About")), &QAction::triggered, this, [this] { menAboutClick(); });
}

// Moves the loaded options into the window: geometry, checked menu entries, style, list font, run
// mode and colours. It then hooks the status flags and updates the clock at once instead of after
// the first second.
void TNVForm1::ApplySettings() {
    const MainSettings& o = show_.Options();
    // An invalid rectangle (nothing saved) keeps the default geometry.
    if (o.bounds.isValid()) setGeometry(o.bounds);
    autoOpen_->setChecked(o.autoOpen);
    autoInc_->setChecked(o.autoIncrement);
    keepAlive_->setChecked(o.keepAlive);
    restore_->setChecked(o.restore);
    linked_->setChecked(o.linked);
    for (QAction* a : captionGroup_->actions())
        a->setChecked(a->data().toInt() == o.playCaption);
    const ListColours scheme = ListColoursFromSetting(o.darkColor);
    for (QAction* a : schemeGroup_->actions())
        a->setChecked(a->data().toInt() == static_cast<int>(scheme));

    const QString wanted = o.style.isEmpty() ? StyleManager::kDefaultStyle : o.style;
    // A style that cannot be applied falls back to the default style, and the checkmark follows
    // whichever one is active.
    if (!styles_.Apply(wanted)) styles_.Apply(StyleManager::kDefaultStyle);
    for (QAction* a : styleGroup_->actions())
        a->setChecked(a->text() == styles_.ActiveStyle());

    const FontSpec saved = o.font;
    cuelist_->SetListFont(ToQFont(saved, cuelist_->font()));
    // The options are rewritten from the font the list actually took, so the saved font matches
    // what is shown.
    show_.Options().font = FromQFont(cuelist_->font(), saved);
    ApplyRunMode();
    ApplyClockColour();
    HookRemoteIndicators();
    SetColor();
    ClockTick();
}

void TNVForm1::UpdateDeviceFlag() {
    const auto& lost = show_.LostDevices();
    QStringList numbers;
    for (int d : lost)
        numbers << QString::number(d);
    // Example: lost devices 2 and 3 read "NO SOUND: device 2, 3". The flag hides when the list is
    // empty.
    deviceFlag_->setText(tr("NO SOUND: device %1").arg(numbers.join(QStringLiteral(", "))));
    deviceFlag_->setToolTip(
        tr("The output went away; its cues play on silently and it comes back by itself."));
    deviceFlag_->setVisible(!lost.empty());
}

void TNVForm1::HookRemoteIndicators() {
    // The callback ignores its arguments and rereads the whole lost list on each change.
    show_.onDeviceState = [this](int, bool, const QString&) { UpdateDeviceFlag(); };
    UpdateDeviceFlag();
    show_.Lighting().onLightingConnected = [this](bool connected) { lightFlag_->setVisible(connected); };
    webFlag_->Bind(show_.Remote().Web());
    // With no OSC link the flag keeps the hidden state set in BuildControls.
    if (OscLink* osc = show_.Remote().Osc()) {
        oscFlag_->setVisible(osc->Indicator().Visible());
        osc->Indicator().OnChanged = [this](bool visible) { oscFlag_->setVisible(visible); };
    }
    if (PlayButtonSync* sync = show_.Remote().Sync()) {
        auto update = [this, sync] {
            const SyncStatusPanel& p = sync->Status();
            syncPanel_->setVisible(p.Visible());
            syncPanel_->setText(p.Text());
            // The alpha byte is forced to opaque. For example, 0x00FF00 is written as "#00ff00" by
            // the six-digit hex arg below.
            const QRgb back = 0xFF000000u | static_cast<QRgb>(p.Color());
            syncPanel_->setStyleSheet(QStringLiteral("background-color: #%1; color: #%2; padding: 0 6px;")
                                          .arg(back & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                                          .arg(ReadableOn(0xFF000000, back) & 0xFFFFFF, 6, 16, QLatin1Char('0')));
        };
        update();
        // The same update runs now and on each later change.
        sync->Status().OnChanged = update;
    }
}

void TNVForm1::ShowClockMenu() {
    ShowClock& c = show_.Clock();
    QMenu menu(this);
    const std::pair<const char*, std::function<void()>> items[] = {
        {"Wall clock", [&c] { c.Wallclock1Click(); }},   {"Start Timer", [&c] { c.StartTimer1Click(); }},
        {"Pause Timer", [&c] { c.PauseTimer1Click(); }}, {"Resume Timer", [&c] { c.ResumeTimer1Click(); }},
        {"Show Timer", [&c] { c.EndTimer1Click(); }},
    };
    for (const auto& [caption, action] : items)
        connect(menu.addAction(tr(caption)), &QAction::triggered, this, action);
    // exec blocks until the menu closes; the chosen item has run by the time it returns.
    menu.exec(clock_->mapToGlobal(QPoint(0, clock_->height())));
    // Redraws the clock at once so a timer choice shows without waiting for the next tick.
    ClockTick();
}

void TNVForm1::ApplyRunMode() {
    const MainSettings& o = show_.Options();
    // The operator-only modes hide the line numbers and the list editing buttons, never the list.
    cuelist_->SetLineNumbersHidden(HidesLineNumbers(o.runMode));
    // Buttons hide in the same modes that hide line numbers; UpdateListButtons then also disables
    // the matching Edit menu entries.
    for (QPushButton* b : editButtons_)
        b->setVisible(!HidesLineNumbers(o.runMode));
    UpdateListButtons();
    if (menus_) menus_->Refresh();
}

void TNVForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window shown again after being hidden does not repeat start-up.
    if (shownOnce_) return;
    shownOnce_ = true;
    ReDraw();
    // The first tick comes one second later; ApplySettings has already drawn the clock once.
    clockTimer_->start();
    // The deferred start-up runs once the window is on screen.
    QTimer::singleShot(0, this, [this] {
        show_.DeferredStartup();
        // Without a window manager (or with focus-stealing prevention) the window may never be
        // activated; the show still opens.
        if (!show_.ActivatedOnce()) show_.FormActivate();
    });
    cuelist_->setFocus();
}

void TNVForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Acts only when the window gains activation, and not while closing.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || show_.Closing) return;
    // The master fader takes the machine's current level on activation, except while the position
    // window is shown or a cue is being edited.
    if (systemVolume_ && !show_.PositionWindowShown && !show_.State().EditActive) {
        if (auto level = systemVolume_->GetMasterVolumePercent()) show_.MVol.SetPosition(*level);
        // An error is taken once and so reported once, not on every activation.
        if (auto message = systemVolume_->TakeErrorToReport())
            op_.ShowError(QStringLiteral("Norvane Veltra"), *message);
    }
    show_.FormActivate();
}

void TNVForm1::closeEvent(QCloseEvent* event) {
    RememberBounds();
    clockTimer_->stop();
    // Bounds are stored and the clock stopped before the core's close steps. The active style is
    // copied into the options before FormClose, which is told whether the window is in its normal
    // state.
    show_.FormCloseQuery();
    show_.Options().style = styles_.ActiveStyle();
    show_.FormClose(!isMaximized() && !isMinimized());
    event->accept();
}

void TNVForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    RememberBounds();
    // No redraw while the show is still starting up; the first showEvent redraws.
    if (!show_.StartingUp) ReDraw();
}

void TNVForm1::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    RememberBounds();
}

// Only a visible window in its normal state is stored, so a maximised or minimised size never
// replaces the restored one.
void TNVForm1::RememberBounds() {
    if (!isMaximized() && !isMinimized() && isVisible()) show_.Options().bounds = geometry();
}

void TNVForm1::ReDraw() {
    cuelist_->ReDraw();
}

// After a cue file loads: the highlight is reset, colours and list are redrawn, and the buttons
// and undo captions are refreshed.
void TNVForm1::CueLoadFinished() {
    colours_.ResetHighlight();
    SetColor();
    cuelist_->ReDraw();
    UpdateListButtons();
    UpdateEditActions();
}

void TNVForm1::UpdateListButtons() {
    CueList& cues = show_.Cues();
    // A show counts as open only with a file that is both open and named.
    const bool open = cues.File().IsOpen() && !cues.CueFileName.isEmpty();
    const bool rows = open && show_.Show().RowCount() > 0;
    const bool selected = rows && show_.Show().ValidRow(show_.Show().CurrentRow());
    // Add, Insert, Edit, Delete, Copy, Paste: a button that could do nothing now is greyed out.
    const bool enabled[] = {open, open, selected, selected, selected, open && !show_.List().ClipboardEmpty()};
    for (int i = 0; i < editButtons_.size() && i < 6; ++i)
        editButtons_[i]->setEnabled(enabled[i]);
    // Cut, Copy, Paste, Delete of the Edit menu follow their buttons.
    const bool editing = !HidesLineNumbers(show_.Options().runMode);
    // Cut, Copy, Paste and Delete follow Delete, Copy, Paste and Delete in that order. Example:
    // with a file open but no selected row, only Add, Insert and (with a clipboard) Paste stay
    // enabled.
    const bool menuEnabled[] = {selected, selected, enabled[5], selected};
    for (int i = 0; i < listActions_.size() && i < 4; ++i)
        listActions_[i]->setEnabled(editing && menuEnabled[i]);
    cuelist_->SetEmptyText(!open ? tr("No show is open.\n\nOpen one with File > Open Cue File (Ctrl+O),\nor "
                                      "start one with File > New Cue File (Ctrl+N).")
                                 : tr("This show has no cues yet.\n\nClick Add below to make the first "
                                      "one,\nor drag sound files here from the file manager."));
}

void TNVForm1::UpdateEditActions() {
    // The actions do not exist until BuildMenus has run.
    if (!undo_ || !redo_) return;
    // Set at every change of the show, so Ctrl+Z and Ctrl+Shift+Z work without the menu being opened.
    ShowEdits& e = show_.List().Edits();
    undo_->setEnabled(e.CanUndo());
    // With something to undo, the caption is "&Undo " followed by the core's text for it.
    undo_->setText(e.CanUndo() ? tr("&Undo ") + e.UndoText() : tr("&Undo"));
    redo_->setEnabled(e.CanRedo());
    redo_->setText(e.CanRedo() ? tr("&Redo ") + e.RedoText() : tr("&Redo"));
}

// Does nothing while Copy is disabled. Clicking the buttons lets both use the painted group
// exactly as the buttons do.
void TNVForm1::CutClick() {
    // Cut is Copy and then Delete (which asks first); Undo brings the cues back.
    if (!editButtons_[4]->isEnabled()) return;
    editButtons_[4]->click();
    editButtons_[3]->click();
}

void TNVForm1::SetColor() {
    const MainSettings& o = show_.Options();
    const ListColours scheme = ListColoursFromSetting(o.darkColor);
    const std::uint32_t clock = TColorToRgb(o.clkColor);
    // Black takes its own colour set; Light and Dark combine the scheme with the background colour
    // setting.
    const ListWindowColours c = scheme == ListColours::Black ? colours_.Blackbackground(clock)
                                                             : colours_.SetColor(scheme, o.bgndColor, clock);
    ApplyWindowColours(c);
}

void TNVForm1::ApplyWindowColours(const ListWindowColours& c) {
    const ListColours scheme = ListColoursFromSetting(show_.Options().darkColor);
    // The clock colour is made opaque before the scheme colours are derived from it.
    const SchemeColours sc = ColoursFor(scheme, 0xFF000000u | TColorToRgb(show_.Options().clkColor),
                                        QApplication::palette());
    cuelist_->SetListBackground(c.window);
    cuelist_->SetStandbyColours(QColor::fromRgb(sc.standbyText), QColor::fromRgb(sc.standbyBackground),
                                QColor::fromRgb(sc.standbyBar));
    // Under Black the whole window is black; otherwise the style's window shows.
    QWidget* central = centralWidget();
    QPalette cp = QApplication::palette();
    if (scheme == ListColours::Black) {
        cp.setColor(QPalette::Window, QColor::fromRgb(sc.windowBackground));
        cp.setColor(QPalette::WindowText, QColor::fromRgb(sc.captionText));
    }
    central->setPalette(cp);
    // The window fills its background only under Black; otherwise the style paints it.
    central->setAutoFillBackground(scheme == ListColours::Black);
    for (QWidget* w : {static_cast<QWidget*>(cueListBox_), static_cast<QWidget*>(levels_)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, QColor::fromRgb(sc.captionText));
        w->setPalette(p);
    }
    QPalette t = cueTime_->palette();
    t.setColor(QPalette::WindowText, QColor::fromRgb(sc.timeText));
    cueTime_->setPalette(t);
    QPalette l = timeLeft_->palette();
    l.setColor(QPalette::WindowText, QColor::fromRgb(sc.timeLeftText));
    timeLeft_->setPalette(l);
    QPalette k = clock_->palette();
    k.setColor(QPalette::Window, QColor::fromRgb(sc.clockBackground));
    k.setColor(QPalette::WindowText, QColor::fromRgb(sc.clockText));
    clock_->setPalette(k);
    // The list buttons take the clock's colour where it reads on them.
    for (QPushButton* b : editButtons_) {
        // Starts from the application palette so a button keeps nothing from an earlier scheme;
        // ReadableOn picks a text colour that shows on the button colour.
        QPalette p = QApplication::palette();
        const QRgb button = p.color(QPalette::Button).rgb();
        p.setColor(QPalette::ButtonText, QColor::fromRgb(ReadableOn(sc.clockText, button)));
        b->setPalette(p);
    }
    if (running_) running_->SetColours(sc);
}

void TNVForm1::ApplyClockColour() {
    // The clock's own colour stays; its background and the labels beside it give way when it
    // would not read on them.
    SetColor();
}

void TNVForm1::ClockTick() {
    const ShowClock& c = show_.Clock();
    // A shown timer replaces the wall clock, which uses the settings' format after QtClockFormat.
    clock_->setText(c.ShowTimerShown() ? c.pDisplay()
                                       : QTime::currentTime().toString(QtClockFormat(show_.Options().clock)));
    const int cpu = static_cast<int>(std::lround(cpu_.TotalCpuPercent()));
    QColor colour;
    // Example: 63 % is yellow. A reading outside 0..100 (such as −1) leaves the colour invalid, so
    // the indicator keeps its last colour while the tooltip still shows the number.
    if (cpu >= 0 && cpu <= 50)
        colour = Qt::green;
    else if (cpu <= 70)
        colour = Qt::yellow;
    else if (cpu <= 85)
        colour = QColor(0xFF, 0x80, 0x80);
    else if (cpu <= 100)
        colour = Qt::red;
    if (colour.isValid()) {
        QPalette p = cpuIndicator_->palette();
        p.setColor(QPalette::Button, colour);
        cpuIndicator_->setPalette(p);
    }
    cpuIndicator_->setToolTip(QString::number(cpu) + QLatin1Char('%'));
}

void TNVForm1::RowSelected(int row) {
    // A new selection clears any painted group, so Delete and Copy act on the single row again.
    if (colours_.GroupPainted()) colours_.ClearGroup();
    colours_.ColorLines(row);
    cuelist_->SelectRow(row);
    UpdatePlayCaption();
    UpdateListButtons();
}

// The Play caption lives in the panel, so this reapplies the whole panel.
void TNVForm1::UpdatePlayCaption() {
    PanelChanged();
}

void TNVForm1::PanelChanged() {
    const ShowPanel& p = show_.Show().Panel();
    SetCaptionWithoutAltKey(btnPlay_, ButtonText(p.PlayCaption));
    btnPlay_->setEnabled(p.PlayEnabled);
    if (btnQfade_) btnQfade_->setEnabled(p.FadeEnabled);
    if (btnPause_) btnPause_->setEnabled(p.PauseEnabled);
    cueTime_->setText(p.CueTime);
    timeLeft_->setText(p.CueLeft);
    // setOverrideCursor stacks, so each busy panel change adds a level. The loop removes every
    // level once the panel is no longer busy.
    if (p.Busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    // Scrolls only when the panel's top row differs. The scrollbar's handler writes TopRow back,
    // so an equal value ends the exchange.
    if (cuelist_ && p.TopRow != cuelist_->verticalScrollBar()->value()) cuelist_->SetTopRow(p.TopRow);
}

bool TNVForm1::eventFilter(QObject* watched, QEvent* event) {
    // A press on the clock is consumed and opens its menu.
    if (watched == clock_ && event->type() == QEvent::MouseButtonPress) {
        ShowClockMenu();
        return true;
    }
    // A right-button release on a level fader saves the live levels into the cue.
    if ((watched == rxSlider1_ || watched == rxSlider2_) && event->type() == QEvent::MouseButtonRelease) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (watched == rxSlider1_)
            show_.Levels().RxSlider1MouseUp(button);
        else
            show_.Levels().RxSlider2MouseUp(button);
        // Not consumed, so the slider still handles its own release.
        return false;
    }
    if (watched == btnPause_) {
        if (event->type() == QEvent::MouseButtonPress)
            show_.Show().Transports().btnPauseMouseDown(static_cast<QMouseEvent*>(event)->button());
        else if (event->type() == QEvent::MouseButtonRelease)
            show_.Show().Transports().btnPauseMouseUp(static_cast<QMouseEvent*>(event)->button());
        // Pause press and release are passed on as well as forwarded, so the button still clicks.
        return false;
    }
    // The window sees every key before its widgets do, as long as it is the active window and no
    // dialog of its own is open.
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !isActiveWindow() ||
        QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Each key arrives once per widget it passes through; the window acts on the first.
    if (watched != QApplication::focusWidget() && QApplication::focusWidget()) return false;
    // A true result from FormKeyDown consumes the key so the focused widget never sees it.
    if (event->type() == QEvent::KeyPress)
        return show_.Show().Keys().FormKeyDown(
            key->key(), key->modifiers(), key->modifiers().testFlag(Qt::KeypadModifier), key->isAutoRepeat());
    // Auto-repeat releases are swallowed without reaching FormKeyUp.
    if (key->isAutoRepeat()) return true;
    return show_.Show().Keys().FormKeyUp(key->key());
}

void TNVForm1::ListClick(int row, bool shift) {
    // Plain and Shift clicks take the same road: the clicked row is selected, prepared and echoed
    // to a second machine; with Shift the group runs from the highlighted row to it.
    KeyControl& keys = show_.Show().Keys();
    keys.CuelistMouseDown(shift);
    keys.CuelistClickCell(row);
    // SelectFirst below 0 means the Shift click made no group, and nothing is painted.
    if (shift && keys.SelectFirst >= 0) colours_.PaintGroup(keys.SelectFirst, keys.SelectLast);
}

// Stored as the option's setting value, then every window colour is reapplied.
void TNVForm1::menSchemeClick(ListColours scheme) {
    show_.Options().darkColor = ListColoursToSetting(scheme);
    SetColor();
}

void TNVForm1::SkinClick(const QString& name) {
    QString clean = name;
    // Action text may carry a '&' mnemonic marker, which the style names do not have.
    clean.remove(QLatin1Char('&'));
    // A style that cannot be applied now is still saved and checked, and takes effect after a
    // restart.
    if (!styles_.Apply(clean))
        op_.ShowInformation(QStringLiteral("Style Change"),
                            QStringLiteral("Change will appear at next restart."));
    show_.Options().style = clean;
    for (QAction* a : styleGroup_->actions())
        a->setChecked(a->text() == clean);
    update();
}

void TNVForm1::setCueTextFont1Click() {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, cuelist_->font(), this, tr("Set Cue Text Font"));
    // A cancelled dialog leaves font and options unchanged.
    if (!ok) return;
    cuelist_->SetListFont(chosen);
    show_.Options().font = FromQFont(chosen, show_.Options().font);
    CueList& cues = show_.Cues();
    // The open cue file is reread and the current row reselected, clamped to 0..LastRow in case
    // the list is shorter.
    if (!cues.CueFileName.isEmpty() && cues.CueFileReady) {
        cues.ReadCues(cues.CueFileName);
        if (cues.CueFileReady && show_.Show().RowCount() > 0)
            show_.SelectRow(std::clamp(cues.CurrentRow, 0, show_.Show().LastRow()));
    }
    ReDraw();
}

void TNVForm1::menClockClick() {
    const QColor chosen =
        QColorDialog::getColor(Rgb(TColorToRgb(show_.Options().clkColor)), this, tr("Change Clock Color"));
    if (!chosen.isValid()) return;
    // The alpha byte is removed before the colour is stored in the settings' form.
    show_.Options().clkColor = RgbToTColor(chosen.rgb() & 0xFFFFFF);
    ApplyClockColour();
}

void TNVForm1::OpenWindowssoundtool1Click() {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pavucontrol"));
    // The tool is looked up again at click time, and a failed start gets the same message as a
    // missing tool.
    if (tool.isEmpty() || !QProcess::startDetached(tool, {})) {
        op_.ShowInformation(
            QStringLiteral("Sound settings"),
            QStringLiteral("No sound settings tool is available on this machine (install pavucontrol)."));
    }
}

void TNVForm1::HelpTopics1Click() {
    // An empty path means no manual was found; the message names the folder where it belongs.
    if (show_.ManualPath.isEmpty()) {
        op_.ShowInformation(QStringLiteral("Manual"),
                            QStringLiteral("The manual was not found. It belongs in ") + show_.Paths().dataFolder +
                                QStringLiteral("/docs/manual.html."));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(show_.ManualPath)))
        op_.ShowInformation(QStringLiteral("Manual"), QStringLiteral("No program could show the manual. Open ") +
                                                          show_.ManualPath + QStringLiteral(" in a web browser."));
}

void TNVForm1::menAboutClick() {
    AboutDialog about(this);
    about.exec();
}

}  // namespace nv
