/*
 * Builds the Options menu entries that drive the show and keeps their check marks in step with the
 * core. The constructor adds the entries in menu order through the Add helpers; each action
 * forwards to MainShow, its options or a remote link and then usually calls Refresh. Refresh reads
 * the state back and ticks the matching actions, and it also runs each time the Options menu is
 * about to show. Radio choices sit in a QActionGroup with the choice stored as action data, which
 * Refresh compares with the stored setting. The MIDI port menus are rebuilt each time they open.
 */
#include "app/ui/ShowMenus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "app/core/MainShow.h"
#include "app/core/WebRemoteControl.h"
#include "app/ui/DefaultsDialog.h"
#include "app/ui/WebRemoteQrWindow.h"
#include "cuelist/StatusPicture.h"
#include "remote/link/PlayButtonSync.h"
#include "remote/midi/MidiLink.h"
#include "show/KeyControl.h"
#include "show/LevelFaders.h"
#include "support/OperatorPort.h"

namespace nv {

ShowMenus::ShowMenus(MainShow& show, QMenu* options, QWidget* parent)
    : QObject(parent), show_(show), parent_(parent) {
    QAction* defaults = options->addAction(tr("Set Defaults"));
    defaults->setObjectName(QStringLiteral("menDefaults"));
    // Runs a fresh modal DefaultsDialog on the stack each time, so no dialog is kept between uses.
    connect(defaults, &QAction::triggered, this, [this, parent] { DefaultsDialog(show_, parent).exec(); });
    options->addSeparator();
    AddRunModes(options);
    AddPlayKey(options);
    AddSync(options);
    AddStreamDeck(options);
    AddWebRemote(options);
    AddMidi(options);
    AddLevels(options);
    goGuard_ = options->addAction(tr("Ignore a second Play within ... ms"));
    goGuard_->setObjectName(QStringLiteral("menGoGuard"));
    connect(goGuard_, &QAction::triggered, this, [this] {
        const auto answer = show_.Operator().InputQuery(
            tr("Ignore a second Play"),
            tr("Ignore a second Play within how many milliseconds of the one before (0 = never)?"),
            QString::number(show_.Options().goGuardMs));
        // A cancelled query leaves the guard unchanged.
        if (!answer) return;
        bool ok = false;
        const int ms = answer->trimmed().toInt(&ok);
        // The answer is trimmed before parsing, so " 250 " gives 250. Text that is not a whole
        // number, a negative value or anything above 5000 shows an error and stores nothing.
        if (!ok || ms < 0 || ms > 5000) {
            show_.Operator().ShowError(tr("Play guard"),
                                       tr("Please enter a number of milliseconds from 0 to 5000."));
            return;
        }
        // The value is written to both the main settings and the show's own options.
        show_.Options().goGuardMs = ms;
        show_.Show().Options().goGuardMs = ms;
        Refresh();
    });
    reminder_ = options->addAction(tr("Action Cue reminder"));
    reminder_->setObjectName(QStringLiteral("menAction"));
    reminder_->setCheckable(true);
    // Only the setting changes here; the tick comes back from o.reminder on the next Refresh.
    connect(reminder_, &QAction::triggered, this, [this](bool on) { show_.Options().reminder = on; });

    QMenu* checks = options->addMenu(tr("Cue Checks"));
    connect(checks->addAction(tr("&Quick Cue Check")), &QAction::triggered, this,
            [this] { show_.Show().Keys().menQuickClick(); });
    connect(checks->addAction(tr("&Slow Cue Check")), &QAction::triggered, this,
            [this] { show_.Show().Keys().menSlowClick(); });
    // Reading the state on every opening keeps the marks current even if a setting changed since
    // the menu was last shown.
    connect(options, &QMenu::aboutToShow, this, [this] { Refresh(); });
}

void ShowMenus::AddRunModes(QMenu* options) {
    QMenu* menu = options->addMenu(tr("Run Mode"));
    runModes_ = new QActionGroup(this);
    const char* const captions[] = {"Build",        "Theatre", "Num Pad",
                                    "Build/Static", "Laptop",  "Laptop/Theater"};
    const char* const names[] = {"Neither1",     "Theatre1", "NumPad1",
                                 "BuildStatic1", "Laptop1",  "LaptopTheater1"};
    // The captions and names arrays are parallel. The loop index is both the run mode passed to
    // SetRunMode and the action data that Refresh matches with o.runMode.
    for (int mode = 0; mode < 6; ++mode) {
        QAction* a = menu->addAction(tr(captions[mode]));
        a->setObjectName(QString::fromLatin1(names[mode]));
        a->setCheckable(true);
        a->setData(mode);
        runModes_->addAction(a);
        connect(a, &QAction::triggered, this, [this, mode] {
            show_.SetRunMode(mode);
            Refresh();
        });
    }
}

void ShowMenus::AddPlayKey(QMenu* options) {
    playKeyMenu_ = options->addMenu(tr("Set \"Play\" key"));
    auto* group = new QActionGroup(this);
    enter_ = playKeyMenu_->addAction(tr("Enter / Return"));
    space_ = playKeyMenu_->addAction(tr("Space Bar"));
    pageDown_ = playKeyMenu_->addAction(tr("+ Page Down"));
    pageDown_->setToolTip(tr("Adds Page Down as a trigger"));
    for (QAction* a : {enter_, space_, pageDown_})
        a->setCheckable(true);
    // Only Enter and Space are exclusive. Page Down stays outside the group, since its tooltip
    // makes it an added trigger alongside either key.
    group->addAction(enter_);
    group->addAction(space_);
    KeyControl& keys = show_.Show().Keys();
    connect(enter_, &QAction::triggered, this, [this, &keys] {
        keys.menCRClick();
        // 13 and 32 are the values Refresh compares playKey with to tick Enter and Space.
        show_.Options().playKey = 13;
    });
    connect(space_, &QAction::triggered, this, [this, &keys] {
        keys.menSpaceClick();
        show_.Options().playKey = 32;
    });
    connect(pageDown_, &QAction::triggered, this, [this, &keys] {
        keys.menPageClick();
        // Page Down's setting is copied from the show's pageDownPlays after menPageClick has run.
        show_.Options().addPgDn = show_.Show().Options().pageDownPlays;
    });
}

void ShowMenus::AddSync(QMenu* options) {
    syncMenu_ = options->addMenu(tr("Play Button Sync"));
    sync_ = new QActionGroup(this);
    for (const SyncMenuEntry& e : SyncMenuEntries()) {
        QAction* a = syncMenu_->addAction(tr(e.caption));
        // A tooltip is set only when the entry has a non-null, non-empty hint.
        if (e.hint && *e.hint) a->setToolTip(tr(e.hint));
        a->setCheckable(true);
        a->setData(static_cast<int>(e.choice));
        sync_->addAction(a);
        const SyncChoice choice = e.choice;
        connect(a, &QAction::triggered, this, [this, choice] {
            // Without a sync link the choice is dropped, but Refresh still runs.
            if (PlayButtonSync* s = show_.Remote().Sync()) s->Choose(choice);
            Refresh();
        });
    }
}

void ShowMenus::AddStreamDeck(QMenu* options) {
    streamDeckMenu_ = options->addMenu(tr("Enable Stream Deck"));
    streamDeck_ = new QActionGroup(this);
    const char* const captions[] = {"Not Used", "Show Row #", "Show Cue Call"};
    for (int mode = 0; mode < 3; ++mode) {
        QAction* a = streamDeckMenu_->addAction(tr(captions[mode]));
        a->setCheckable(true);
        a->setData(mode);
        streamDeck_->addAction(a);
        connect(a, &QAction::triggered, this, [this, mode] {
            // Mode 0 is "Not Used"; Refresh ticks the submenu's own title whenever any other mode
            // is set.
            show_.Options().streamDeck = mode;
            Refresh();
        });
    }
}

void ShowMenus::AddWebRemote(QMenu* options) {
    webRemote_ = options->addAction(tr("Enable Web Remote"));
    webRemote_->setObjectName(QStringLiteral("menWebRemote"));
    webRemote_->setCheckable(true);
    connect(webRemote_, &QAction::triggered, this, [this](bool on) {
        WebRemoteControl& web = show_.Remote().Web();
        web.Enable(on);
        // Enabling can fail, so the QR window opens only when Enabled() confirms it. Each
        // successful enable creates a new window owned by parent_. Refresh then takes the tick
        // from Enabled(), so a failed enable leaves the entry unticked.
        if (on && web.Enabled()) (new WebRemoteQrWindow(web.PageAddress(), parent_))->show();
        Refresh();
    });
}

void ShowMenus::AddMidi(QMenu* options) {
    QMenu* in = options->addMenu(tr("Set Midi Input Port"));
    in->setObjectName(QStringLiteral("menMidiIn"));
    QMenu* out = options->addMenu(tr("Set Midi Output Port"));
    out->setObjectName(QStringLiteral("menMidiOut"));
    // Ports come and go (USB interfaces, JACK clients): each menu lists them as it opens.
    connect(in, &QMenu::aboutToShow, this, [this, in] { FillMidiMenu(in, true); });
    connect(out, &QMenu::aboutToShow, this, [this, out] { FillMidiMenu(out, false); });
    // Filled once now as well, so both menus have entries before they are first opened.
    FillMidiMenu(in, true);
    FillMidiMenu(out, false);
}

void ShowMenus::FillMidiMenu(QMenu* menu, bool input) {
    // Drops the previous entries before the current ports are listed.
    menu->clear();
    MidiLink* midi = show_.Remote().Midi();
    // With no MIDI link the menu stays empty.
    if (!midi) return;
    auto* group = new QActionGroup(menu);
    const QString chosen = input ? midi->InputName() : midi->OutputName();
    const QStringList ports = input ? midi->InputPorts() : midi->OutputPorts();
    QStringList entries{MidiLink::None()};
    entries << ports;
    for (const QString& name : entries) {
        QAction* a = menu->addAction(name);
        a->setCheckable(true);
        // The chosen port is matched by name; if it is no longer among the ports, nothing is
        // ticked.
        a->setChecked(name == chosen);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, name, input] {
            // The link is fetched again when the entry fires, so a link that has gone since the
            // menu opened is skipped.
            if (MidiLink* m = show_.Remote().Midi()) {
                if (input)
                    m->ChooseInput(name);
                else
                    m->ChooseOutput(name);
            }
        });
    }
}

void ShowMenus::AddLevels(QMenu* options) {
    QMenu* curve = options->addMenu(tr("Set Volume Curve"));
    curve_ = new QActionGroup(this);
    const char* const captions[] = {"Linear", "Logarithmic", "Extended Fade"};
    const char* const names[] = {"Linear", "Logarithmic1", "ExtFade1"};
    for (int i = 0; i < 3; ++i) {
        QAction* a = curve->addAction(tr(captions[i]));
        a->setObjectName(QString::fromLatin1(names[i]));
        a->setCheckable(true);
        a->setData(i);
        curve_->addAction(a);
        // Index i selects the matching LevelFaders handler and is also stored as volumeCurve.
        // Refresh ticks from Levels().VolumeCurve() rather than from that option.
        connect(a, &QAction::triggered, this, [this, i] {
            LevelFaders& levels = show_.Levels();
            if (i == 0) levels.LinearClick();
            if (i == 1) levels.Logarithmic1Click();
            if (i == 2) levels.ExtFade1Click();
            show_.Options().volumeCurve = i;
            Refresh();
        });
    }
    // The mode takes effect at the next start; the menu only records the choice.
    QMenu* master = options->addMenu(tr("Master Volume"));
    master_ = new QActionGroup(this);
    const char* const modes[] = {"From Cue File", "From Program Start"};
    const char* const modeNames[] = {"FromCuefile", "FromProgramStart"};
    for (int i = 0; i < 2; ++i) {
        QAction* a = master->addAction(tr(modes[i]));
        a->setObjectName(QString::fromLatin1(modeNames[i]));
        a->setCheckable(true);
        // The data is a bool, true for "From Program Start", matching the value stored in setMVol.
        a->setData(i == 1);
        master_->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] {
            show_.Options().setMVol = i == 1;
            Refresh();
        });
    }
}

void ShowMenus::Refresh() {
    const MainSettings& o = show_.Options();
    // A guard of 250 shows "Ignore a second Play within 250 ms"; 0 shows the "..." caption.
    goGuard_->setText(o.goGuardMs > 0 ? tr("Ignore a second Play within %1 ms").arg(o.goGuardMs)
                                      : tr("Ignore a second Play within ... ms"));
    for (QAction* a : runModes_->actions())
        a->setChecked(a->data().toInt() == o.runMode);
    const ShowOptions& so = show_.Show().Options();
    enter_->setChecked(so.playKey == 13);
    space_->setChecked(so.playKey == 32);
    pageDown_->setChecked(so.pageDownPlays);
    webRemote_->setChecked(show_.Remote().Web().Enabled());
    // The Play key submenu is greyed out in Num Pad run mode.
    playKeyMenu_->setEnabled(o.runMode != int(RunMode::NumPad));
    // Without a sync link the sync marks are left as they were.
    if (PlayButtonSync* s = show_.Remote().Sync()) {
        for (QAction* a : sync_->actions())
            a->setChecked(a->data().toInt() == static_cast<int>(s->Choice()));
        // Makes the submenu's own title checkable so it can show the link's MenuChecked state.
        syncMenu_->menuAction()->setCheckable(true);
        syncMenu_->menuAction()->setChecked(s->MenuChecked());
    }
    for (QAction* a : streamDeck_->actions())
        a->setChecked(a->data().toInt() == o.streamDeck);
    streamDeckMenu_->menuAction()->setCheckable(true);
    streamDeckMenu_->menuAction()->setChecked(o.streamDeck != 0);
    reminder_->setChecked(o.reminder);
    for (QAction* a : curve_->actions())
        a->setChecked(a->data().toInt() == static_cast<int>(show_.Levels().VolumeCurve()));
    for (QAction* a : master_->actions())
        a->setChecked(a->data().toBool() == o.setMVol);
}

}  // namespace nv
