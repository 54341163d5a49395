/*
 * Edits one cue in a modal dialog. The editor object owns the cue's form, a plain structure of
 * values; Load copies the form into the widgets while loading_ is set, Store copies the widgets
 * back into the form. A user change runs Store, then an editor or playback action, then Load to
 * show what the editor made of it, while loading_ keeps the handlers quiet when Load sets values.
 * Tests play through EditorPlayback with level meters fed by a polling feed, and the waveform,
 * trim and speaker windows are made once and kept. Every close goes through the editor's Exit
 * unless it allows the close.
 */
#include "app/ui/CueEditorDialog.h"

#include <QApplication>
#include <QScreen>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QVBoxLayout>

#include "app/core/MainShow.h"
#include "app/core/VideoControl.h"
#include "app/ui/EditorMeters.h"
#include "app/ui/LevelMeter.h"
#include "app/ui/SpeakerOptionsDialog.h"
#include "app/ui/VideoTrimDialog.h"
#include "app/ui/WaveformDialog.h"
#include "cuelist/CueKind.h"
#include "cuelist/CuePath.h"
#include "editor/CueEditor.h"
#include "editor/EditorPlayback.h"
#include "show/FileKinds.h"
#include "show/LevelMeterFeed.h"
#include "show/ShowControl.h"
#include "support/Colors.h"
#include "support/Conversions.h"
#include "support/Delay.h"
#include "support/Log.h"
#include "support/OperatorPort.h"
#include "video/VideoLink.h"
#include "video/VideoShow.h"

namespace nv {
namespace {

// The position in this list is the value kept in the form, so the order must match the editor's
// numbering; Load clamps stored values into range.
const char* const kAdvance[] = {"NO Auto Adv", "Adv at End",     "Adv at Start",
                                "Adv at Fade", "Adv at V Pause", "Adv at Load"};
// The index is stored as the cue action, as text.
const char* const kActions[] = {"Play",         "Pause",    "Resume",        "Fade Out",   "Stop",
                                "Wait for End", "End Vamp", "Fade to Pause", "Play Loaded"};
// Captions under the five equaliser sliders, in slider order.
const char* const kEqCaptions[] = {"80", "250", "1000", "4000", "8000"};

// A kind code matched against the editor's kind, with the file field's caption and tooltip for
// that kind.
struct EditLabel {
    const char* kind;
    const char* caption;
    const char* hint;
};
// Three codes share the video caption; a kind that is not listed keeps the default sound caption.
const EditLabel kEditLabels[] = {
    {"2", "Sound file name or Cue #",
     "Path and name of a sound file or the # of the Cue to take this action on."},
    {"3", "DMX Channel @ Level", "DMX Channel set to a Level"},
    {"4", "Video file name or Cue #",
     "Path and name of a video file or the # of the Cue to take this action on."},
    {"5", "Video file name or Cue #",
     "Path and name of a video file or the # of the Cue to take this action on."},
    {"8", "Video file name or Cue #",
     "Path and name of a video file or the # of the Cue to take this action on."},
    {"6", "MIDI Command:", "MIDI Command ($## for Hex)"},
    {"7", "NV Lighting Command:", "Message for NV Lighting"},
    {"9", "OSC Command:", "Open Sound Control message (/ to start)"},
    {"10", "Mixer Mute && Control:", "Channel #s to mute or OSC message to Mixer"},
};

// The star allows an empty field as well as any digits.
QString Digits() {
    return QStringLiteral("[0-9]*");
}

}  // namespace

CueEditorDialog::CueEditorDialog(MainShow& show, QWidget* parent)
    : QDialog(parent), show_(show), editor_(show.Editor()), feed_(std::make_unique<LevelMeterFeed>()) {
    setObjectName(QStringLiteral("Tcuefileform"));
    setWindowTitle(QStringLiteral("Cue File"));
    // Build must come first: the meters are attached to Led1_ and Led2_, which it creates.
    Build();
    meters_ = std::make_unique<EditorMeters>(*Led1_, *Led2_, *feed_);
}

CueEditorDialog::~CueEditorDialog() {
    // The meters were built with a reference to the feed, so they are released before it, whatever
    // the members' order.
    meters_.reset();
    feed_.reset();
}

QSlider* CueEditorDialog::Slider(const char* name, int min, int max, Qt::Orientation o, QWidget* parent) {
    // The name becomes the object name, by which widgets can be found.
    auto* s = new QSlider(o, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, max);
    return s;
}

QLineEdit* CueEditorDialog::Field(const char* name, int maxLength, const QString& allowed, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    // Number fields take only what their value can hold, as their key filters did.
    if (!allowed.isEmpty()) e->setValidator(new QRegularExpressionValidator(QRegularExpression(allowed), e));
    // textEdited fires only for typing, not for setText, so Load's writes do not mark the cue
    // changed.
    connect(e, &QLineEdit::textEdited, this, [this] { Changed(); });
    return e;
}

QCheckBox* CueEditorDialog::Check(const char* name, const QString& caption, QWidget* parent) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    // clicked fires only for the user, not for setChecked, so Load does not mark the cue changed.
    connect(c, &QCheckBox::clicked, this, [this] { Changed(); });
    return c;
}

void CueEditorDialog::Changed() {
    // Changes made by Load itself are ignored.
    if (loading_) return;
    Store();
    editor_.Modified();
}

void CueEditorDialog::Build() {
    auto* outer = new QVBoxLayout(this);

    // Name, file, kind.
    auto* top = new QGridLayout;
    Edit3_ = Field("Edit3", 5, {}, this);
    Edit3_->setToolTip(QStringLiteral("Cue Call"));
    // Uppercased as typed; Store also trims and uppercases it.
    connect(Edit3_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper()) Edit3_->setText(t.toUpper());
    });
    Edit1_ = Field("Edit1", 120, {}, this);
    Edit1_->setToolTip(QStringLiteral("Cue Description"));
    Edit2Label_ = new QLabel(QStringLiteral("Sound File Name or Cue #:"), this);
    Edit2Label_->setObjectName(QStringLiteral("Edit2Label"));
    Edit2_ = Field("Edit2", 120, {}, this);
    // Runs on Enter or on leaving the field: the form gets the new text first so the editor's
    // check sees it, then Load shows what the check changed.
    connect(Edit2_, &QLineEdit::editingFinished, this, [this] {
        if (loading_) return;
        Store();
        editor_.Edit2ExitTest();
        Load();
    });
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("BitBtn1"));
    browse->setToolTip(QStringLiteral("Browse for File"));
    connect(browse, &QPushButton::clicked, this, [this] {
        // The file dialog opens in the show file's folder.
        const QString folder = QFileInfo(show_.Cues().CueFileName).absolutePath();
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("Select Sound or Video file"), folder,
            QStringLiteral(
                "Sound Files (*.wav *.mp3 *.wma *.ogg *.mid *.m3u *.m4a *.flac *.ac3 *.aif *.aiff);;"
                "Video Files (*.avi *.mpg *.wmv *.mov *.mp4 *.mkv *.m4v *.mpeg *.vob *.jpg *.jpeg *.bmp "
                "*.gif *.png *.tif);;All Files (*)"));
        if (file.isEmpty()) return;
        // 120 is the file field's maximum length; a longer path is refused and the field cleared.
        if (file.size() > 120) {
            show_.Operator().ShowError(
                QStringLiteral("Unable to Save"),
                QStringLiteral("Cue file path and name is too long (>120 letters). Please "
                               "shorten it."));
            Edit2_->clear();
            return;
        }
        Edit2_->setText(file);
        // A description is filled in from the file's name only when there is none yet.
        if (Edit1_->text().isEmpty()) Edit1_->setText(QFileInfo(file).fileName());
        // Changed stores the new path first, so the editor's check works on it.
        Changed();
        editor_.Edit2ExitTest();
        Load();
    });
    recent_ = new QPushButton(QStringLiteral("v"), this);
    recent_->setObjectName(QStringLiteral("Lused"));
    recent_->setToolTip(QStringLiteral("List of Recent commands"));
    connect(recent_, &QPushButton::clicked, this, [this] {
        QMenu menu(this);
        // The recent commands are kept for each kind; choosing one puts it into the file field and
        // marks the cue changed.
        for (const QString& c : editor_.Recent().List(editor_.KindCode()))
            connect(menu.addAction(c), &QAction::triggered, this, [this, c] {
                Edit2_->setText(c);
                Changed();
            });
        // An empty menu gets one disabled line, so the menu still opens.
        if (menu.isEmpty()) menu.addAction(QStringLiteral("(no recent commands)"))->setEnabled(false);
        menu.exec(recent_->mapToGlobal(QPoint(0, recent_->height())));
    });
    TypeComboBox_ = new QComboBox(this);
    TypeComboBox_->setObjectName(QStringLiteral("TypeComboBox"));
    // activated fires only on a user's choice, not on Load's setCurrentIndex.
    connect(TypeComboBox_, &QComboBox::activated, this, [this] { KindChosen(); });
    // The cue's number; typing another one moves the cue there with the next arrow press.
    Cuenum_ = new QLineEdit(this);
    Cuenum_->setObjectName(QStringLiteral("Cuenum"));
    Cuenum_->setMaxLength(3);
    Cuenum_->setMaximumWidth(48);
    Cuenum_->setValidator(new QRegularExpressionValidator(QRegularExpression(Digits()), Cuenum_));
    // Empty text gives 0 to the editor; the save buttons stay off until the next Load sets them
    // from the editor's state.
    connect(Cuenum_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (loading_) return;
        editor_.CuenumTyped(text.toInt());
        Cuenum_->setToolTip(editor_.State().CuenumHint);
        btnSave_->setEnabled(false);
        btnSaveAdd_->setEnabled(false);
    });
    // Arrow buttons are not auto-default, so Enter in a field never moves the cue.
    const auto arrow = [this](const char* name, const char* caption, const char* hint) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(hint));
        b->setAutoDefault(false);
        b->setMaximumWidth(32);
        return b;
    };
    CueUp_ = arrow("CueUp", "\u25B2", "Move Up");
    CueDn_ = arrow("CueDn", "\u25BC", "Move Down");
    connect(CueUp_, &QPushButton::clicked, this, [this] { CueUpClicked(); });
    connect(CueDn_, &QPushButton::clicked, this, [this] { CueDnClicked(); });
    auto* position = new QHBoxLayout;
    position->addWidget(Cuenum_);
    position->addWidget(CueUp_);
    position->addWidget(CueDn_);
    top->addWidget(new QLabel(QStringLiteral("Cue Call"), this), 0, 0);
    top->addWidget(Edit3_, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Cue Description"), this), 0, 2);
    top->addWidget(Edit1_, 0, 3);
    top->addLayout(position, 0, 4, 1, 2);
    top->addWidget(Edit2Label_, 1, 0);
    top->addWidget(Edit2_, 1, 1, 1, 3);
    top->addWidget(browse, 1, 4);
    top->addWidget(recent_, 1, 5);
    top->addWidget(new QLabel(QStringLiteral("Cue Type:"), this), 2, 0);
    top->addWidget(TypeComboBox_, 2, 1);
    runtime_ = new QLabel(this);
    runtime_->setObjectName(QStringLiteral("runtime"));
    top->addWidget(runtime_, 2, 3);
    outer->addLayout(top);

    auto* middle = new QHBoxLayout;
    // Levels.
    auto* levels = new QGroupBox(QStringLiteral("Levels"), this);
    auto* lg = new QGridLayout(levels);
    const char* names[4] = {"RxSlider1", "RxSlider2", "RxSlider3", "RxSlider4"};
    const char* labels[4] = {"Label3", "Label4", "Label6", "Label7"};
    // Sliders 0 and 1 are the start levels, 2 and 3 the end levels; even indexes are left, odd
    // ones right.
    for (int i = 0; i < 4; ++i) {
        RxSlider_[i] = Slider(names[i], 0, 100, Qt::Vertical, levels);
        auto* l = new QLabel(levels);
        l->setObjectName(QString::fromLatin1(labels[i]));
        levelLabels_ << l;
        lg->addWidget(RxSlider_[i], 0, i);
        lg->addWidget(l, 1, i);
        const bool start = i < 2;
        const bool right = i % 2 == 1;
        // The label follows the slider even during Load; playback hears the new level, and the
        // reload runs under loading_ so the values it sets do not re-enter this handler.
        connect(RxSlider_[i], &QSlider::valueChanged, this, [this, start, right] {
            LevelLabels();
            if (loading_) return;
            Store();
            EditorPlayback playback(editor_);
            if (start)
                playback.StartLevels(right);
            else
                playback.EndLevels(right);
            loading_ = true;
            Load();
            loading_ = false;
        });
    }
    slinked_ = Check("slinked", QStringLiteral("Linked"), levels);
    elinked_ = Check("elinked", QStringLiteral("Linked"), levels);
    lg->addWidget(slinked_, 2, 0, 1, 2);
    lg->addWidget(elinked_, 2, 2, 1, 2);
    auto* mixRow = new QFormLayout;
    MixTime_ = Field("MixTime", 4, Digits(), levels);
    MixTime_->setToolTip(QStringLiteral("Time is in Tenths of Seconds"));
    mixRow->addRow(QStringLiteral("Mix time"), MixTime_);
    fadetime_ = Field("fadetime", 4, Digits(), levels);
    mixRow->addRow(QStringLiteral("Fade Out time"), fadetime_);
    autofade_ = Check("autofade", QStringLiteral("Auto Fade"), levels);
    mixRow->addRow(autofade_);
    // Hidden, yet loaded and stored, so its value survives an edit.
    OutTime_ = Field("OutTime", 6, Digits(), levels);
    OutTime_->hide();
    lg->addLayout(mixRow, 3, 0, 1, 4);
    middle->addWidget(levels);

    // Equaliser, reverb, tempo.
    eqGroup_ = new QGroupBox(QStringLiteral("Equalizer"), this);
    eqGroup_->setObjectName(QStringLiteral("EqGroup"));
    auto* eg = new QGridLayout(eqGroup_);
    for (int b = 0; b < 5; ++b) {
        // Object names Slider1 to Slider5; the range is -15 to +15.
        EqSlider_[b] = Slider(QStringLiteral("Slider%1").arg(b + 1).toLatin1().constData(), -15, 15,
                              Qt::Vertical, eqGroup_);
        auto* l = new QLabel(eqGroup_);
        eqLabels_ << l;
        eg->addWidget(l, 0, b);
        eg->addWidget(EqSlider_[b], 1, b);
        eg->addWidget(new QLabel(QString::fromLatin1(kEqCaptions[b]), eqGroup_), 2, b);
        connect(EqSlider_[b], &QSlider::valueChanged, this, [this, b](int v) {
            eqLabels_[b]->setText(QString::number(v));
            if (loading_) return;
            Store();
            // Bands are numbered from 1.
            EditorPlayback(editor_).Eq(b + 1);
        });
    }
    middle->addWidget(eqGroup_);
    auto* side = new QVBoxLayout;
    reverbGroup_ = new QGroupBox(QStringLiteral("Reverb"), this);
    reverbGroup_->setObjectName(QStringLiteral("ReverbGroup"));
    auto* rg = new QFormLayout(reverbGroup_);
    Reverb1_ = Slider("Reverb1", -20, 0, Qt::Horizontal, reverbGroup_);
    Reverb2_ = Slider("Reverb2", 0, 3000, Qt::Horizontal, reverbGroup_);
    reverbMix_ = new QLabel(reverbGroup_);
    reverbTime_ = new QLabel(reverbGroup_);
    rg->addRow(QStringLiteral("Mix"), Reverb1_);
    rg->addRow(QString(), reverbMix_);
    rg->addRow(QStringLiteral("Time"), Reverb2_);
    rg->addRow(QString(), reverbTime_);
    for (QSlider* s : {Reverb1_, Reverb2_})
        connect(s, &QSlider::valueChanged, this, [this] {
            // Mix is shown shifted by 20, so -20 to 0 reads 0 to 20.
            reverbMix_->setText(QString::number(Reverb1_->value() + 20));
            reverbTime_->setText(QString::number(Reverb2_->value()));
            if (loading_) return;
            Store();
            EditorPlayback(editor_).Reverb();
        });
    side->addWidget(reverbGroup_);
    tempoGroup_ = new QGroupBox(QStringLiteral("Tempo"), this);
    tempoGroup_->setObjectName(QStringLiteral("TempoGroup"));
    auto* tg = new QHBoxLayout(tempoGroup_);
    temponew_ = Slider("temponew", -25, 25, Qt::Horizontal, tempoGroup_);
    temponow_ = new QLabel(tempoGroup_);
    temponow_->setObjectName(QStringLiteral("temponow"));
    tg->addWidget(temponew_);
    tg->addWidget(temponow_);
    // Every step marks the cue changed, but the tempo is applied to playback only when the slider
    // is released.
    connect(temponew_, &QSlider::valueChanged, this, [this](int v) {
        temponow_->setText(QString::number(v) + QLatin1Char('%'));
        if (!loading_) Changed();
    });
    connect(temponew_, &QSlider::sliderReleased, this, [this] {
        Store();
        EditorPlayback(editor_).Tempo();
    });
    side->addWidget(tempoGroup_);

    positionGroup_ = new QGroupBox(QStringLiteral("Position / Size / Speed"), this);
    positionGroup_->setObjectName(QStringLiteral("PositionGroup"));
    auto* pg = new QFormLayout(positionGroup_);
    Xvpos_ = Field("Xvpos", 3, Digits(), positionGroup_);
    Yvpos_ = Field("Yvpos", 3, Digits(), positionGroup_);
    Xvsize_ = Field("Xvsize", 3, Digits(), positionGroup_);
    Yvsize_ = Field("Yvsize", 3, Digits(), positionGroup_);
    pg->addRow(QStringLiteral("Left%"), Xvpos_);
    pg->addRow(QStringLiteral("Top%"), Yvpos_);
    pg->addRow(QStringLiteral("Right%"), Xvsize_);
    pg->addRow(QStringLiteral("Bottom%"), Yvsize_);
    maskcheck_ = Check("maskcheck", QStringLiteral("Mask"), positionGroup_);
    pg->addRow(maskcheck_);
    vspeed_ = Slider("vspeed", -100, 100, Qt::Horizontal, positionGroup_);
    tspeed_ = new QLabel(positionGroup_);
    tspeed_->setObjectName(QStringLiteral("tspeed"));
    pg->addRow(QStringLiteral("Speed"), vspeed_);
    pg->addRow(QString(), tspeed_);
    btnSetup_ = new QPushButton(QStringLiteral("Setup"), positionGroup_);
    btnSetup_->setObjectName(QStringLiteral("btnSetup"));
    btnSetup_->setToolTip(QStringLiteral("Set the picture's place on the screen"));
    btnSetup_->setAutoDefault(false);
    connect(btnSetup_, &QPushButton::clicked, this, [this] { SetupClicked(); });
    pg->addRow(btnSetup_);
    connect(vspeed_, &QSlider::valueChanged, this, [this](int v) {
        // Speed is shown as a percentage plus 100: -100 reads 0%, 0 reads 100%, 100 reads 200%.
        tspeed_->setText(QString::number(v + 100) + QLatin1Char('%'));
        if (!loading_) Changed();
    });
    side->addWidget(positionGroup_);
    portsGroup_ = new QGroupBox(QStringLiteral("Network Video"), this);
    portsGroup_->setObjectName(QStringLiteral("PortsGroup"));
    auto* ng = new QHBoxLayout(portsGroup_);
    for (int p = 0; p < 4; ++p) {
        // Object names vport1 to vport4, captions Port #1 to Port #4.
        vport_[p] = Check(QStringLiteral("vport%1").arg(p + 1).toLatin1().constData(),
                          QStringLiteral("Port #%1").arg(p + 1), portsGroup_);
        ng->addWidget(vport_[p]);
    }
    side->addWidget(portsGroup_);
    middle->addLayout(side);

    auto* meters = new QVBoxLayout;
    auto* meterRow = new QHBoxLayout;
    Led1_ = new TRLed(this);
    Led1_->setObjectName(QStringLiteral("Led1"));
    Led2_ = new TRLed(this);
    Led2_->setObjectName(QStringLiteral("Led2"));
    meterRow->addWidget(Led1_);
    meterRow->addWidget(Led2_);
    meters->addLayout(meterRow);
    middle->addLayout(meters);
    outer->addLayout(middle);

    // Timing, triggers, routing.
    auto* lower = new QGridLayout;
    // Times take digits and dots; a start or stop point is also taken from the waveform or trim
    // window.
    starttime_ = Field("starttime", 10, QStringLiteral("[0-9.]*"), this);
    Stoptime_ = Field("Stoptime", 10, QStringLiteral("[0-9.]*"), this);
    EndBlk_ = new QRadioButton(QStringLiteral("Ends in Black"), this);
    EndBlk_->setObjectName(QStringLiteral("EndBlk"));
    Endpict_ = new QRadioButton(QStringLiteral("Ends in Image"), this);
    Endpict_->setObjectName(QStringLiteral("Endpict"));
    for (QRadioButton* r : {EndBlk_, Endpict_})
        connect(r, &QRadioButton::clicked, this, [this] { Changed(); });
    lower->addWidget(new QLabel(QStringLiteral("Cue Start time"), this), 0, 0);
    lower->addWidget(starttime_, 0, 1);
    lower->addWidget(new QLabel(QStringLiteral("Cue Stop time"), this), 0, 2);
    lower->addWidget(Stoptime_, 0, 3);
    auto* startStop = new QPushButton(QStringLiteral("Start/Stop"), this);
    startStop->setObjectName(QStringLiteral("btnStartStop"));
    startStop->setToolTip(QStringLiteral("Set the start and stop times on the waveform or the film"));
    startStop->setAutoDefault(false);
    connect(startStop, &QPushButton::clicked, this, [this] { StartStopClicked(); });
    lower->addWidget(startStop, 0, 6);
    lower->addWidget(EndBlk_, 0, 4);
    lower->addWidget(Endpict_, 0, 5);
    loop_ = Check("loop", QStringLiteral("Loop"), this);
    // Loop and Auto Fade exclude each other: looping clears and disables Auto Fade.
    connect(loop_, &QCheckBox::clicked, this, [this](bool on) {
        if (on) autofade_->setChecked(false);
        autofade_->setEnabled(!on);
        Changed();
    });
    xfade_ = Check("xfade", QStringLiteral("XFade"), this);
    xfadecue_ = Field("xfadecue", 4, Digits(), this);
    xfadecue_->setToolTip(QStringLiteral("Cue # to XFade out"));
    // The cross-fade cue field can be edited only while XFade is ticked.
    connect(xfade_, &QCheckBox::clicked, xfadecue_, &QWidget::setEnabled);
    lower->addWidget(loop_, 1, 0);
    lower->addWidget(xfade_, 1, 1);
    lower->addWidget(xfadecue_, 1, 2);
    autoadv_ = new QComboBox(this);
    autoadv_->setObjectName(QStringLiteral("autoadv"));
    for (const char* a : kAdvance)
        autoadv_->addItem(QString::fromLatin1(a));
    // The editor may change the form and name a field that needs attention, which then gets the
    // focus.
    connect(autoadv_, &QComboBox::activated, this, [this] {
        Store();
        editor_.AdvanceChosen();
        Load();
        FocusField();
    });
    lower->addWidget(new QLabel(QStringLiteral("Cue Advance"), this), 1, 3);
    lower->addWidget(autoadv_, 1, 4);
    autoplay_ = Check("autoplay", QStringLiteral("Auto Play"), this);
    TriggerPlay_ = Check("TriggerPlay", QStringLiteral("Play Key"), this);
    TriggerTime_ = Check("TriggerTime", QStringLiteral("Time Line"), this);
    // Auto Play excludes the two triggers, and each trigger clears Auto Play.
    connect(autoplay_, &QCheckBox::clicked, this, [this](bool on) {
        if (on) {
            TriggerPlay_->setChecked(false);
            TriggerTime_->setChecked(false);
        }
        Changed();
    });
    for (QCheckBox* c : {TriggerPlay_, TriggerTime_})
        connect(c, &QCheckBox::clicked, this, [this](bool on) {
            if (on) autoplay_->setChecked(false);
            Changed();
        });
    Stimecue_ = Field("Stimecue", 4, Digits(), this);
    Stimecue_->setToolTip(QStringLiteral("Playing cue being timed, 0 for clock"));
    Stimespot_ = Field("Stimespot", 8, QStringLiteral("[0-9.:]*"), this);
    Stimespot_->setToolTip(QStringLiteral("Time in  playing cue to Play, or 24 hr. time"));
    lower->addWidget(autoplay_, 2, 0);
    lower->addWidget(TriggerPlay_, 2, 1);
    lower->addWidget(TriggerTime_, 2, 2);
    lower->addWidget(Stimecue_, 2, 3);
    lower->addWidget(Stimespot_, 2, 4);
    // Index 0 is "No", 1 to 12 are F1 to F12, 13 and 14 the two letters; the index is what the
    // form keeps.
    cuekey_ = new QComboBox(this);
    cuekey_->setObjectName(QStringLiteral("cuekey"));
    cuekey_->addItem(QStringLiteral("No"));
    for (int k = 1; k <= 12; ++k)
        cuekey_->addItem(QStringLiteral("F%1").arg(k));
    cuekey_->addItem(QStringLiteral("k"));
    cuekey_->addItem(QStringLiteral("l"));
    connect(cuekey_, &QComboBox::activated, this, [this](int index) {
        // A hot key plays a sound: any cue but a mixer cue becomes one.
        if (index > 0 && editor_.KindCode() != Kind::Mixer) {
            Store();
            editor_.SetKind(Kind::Sound);
            Load();
        }
        Changed();
    });
    cueaction_ = new QComboBox(this);
    cueaction_->setObjectName(QStringLiteral("cueaction"));
    for (const char* a : kActions)
        cueaction_->addItem(QString::fromLatin1(a));
    connect(cueaction_, &QComboBox::activated, this, [this] {
        Store();
        // The editor says whether the dialog stays open.
        const bool stay = editor_.ActionChosen();
        Load();
        FocusField();
        // A command cue that was told to wait leaves the editor unsaved.
        if (!stay) {
            editor_.Leave();
            // QDialog::reject is called directly: this class's reject would run Exit and its
            // questions.
            QDialog::reject();
        }
    });
    lower->addWidget(new QLabel(QStringLiteral("F key or letter trigger"), this), 3, 0);
    lower->addWidget(cuekey_, 3, 1);
    lower->addWidget(new QLabel(QStringLiteral("Cue Action"), this), 3, 2);
    lower->addWidget(cueaction_, 3, 3);
    cardpick_ = new QComboBox(this);
    cardpick_->setObjectName(QStringLiteral("cardpick"));
    connect(cardpick_, &QComboBox::activated, this, [this] { Changed(); });
    MonoSwitch_ = Check("MonoSwitch", QStringLiteral("Stereo"), this);
    AllSpkr_ = Check("AllSpkr", QStringLiteral("All / Normal"), this);
    Fspkr_ = Check("Fspkr", QStringLiteral("Front"), this);
    Rspkr_ = Check("Rspkr", QStringLiteral("Center"), this);
    Cspkr_ = Check("Cspkr", QStringLiteral("Rear"), this);
    Sspkr_ = Check("Sspkr", QStringLiteral("7.1 Rear"), this);
    // All / Normal clears the four speaker ticks, and any speaker tick clears All / Normal.
    connect(AllSpkr_, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            for (QCheckBox* c : {Fspkr_, Rspkr_, Cspkr_, Sspkr_})
                c->setChecked(false);
        Changed();
    });
    for (QCheckBox* c : {Fspkr_, Rspkr_, Cspkr_, Sspkr_})
        connect(c, &QCheckBox::clicked, this, [this] {
            AllSpkr_->setChecked(false);
            Changed();
        });
    SMatrix_ = Check("SMatrix", QStringLiteral("Matrix"), this);
    connect(SMatrix_, &QCheckBox::clicked, this, [this] { MatrixClicked(); });
    auto* speakers = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{cardpick_, MonoSwitch_, AllSpkr_, Fspkr_, Rspkr_,
                                                      Cspkr_, Sspkr_, SMatrix_})
        speakers->addWidget(w);
    lower->addLayout(speakers, 4, 0, 1, 6);
    textColour_ = new QPushButton(QStringLiteral("Text Color"), this);
    textColour_->setObjectName(QStringLiteral("dxobutton1"));
    backColour_ = new QPushButton(QStringLiteral("Background"), this);
    backColour_->setObjectName(QStringLiteral("dxobutton2"));
    const auto pick = [this](bool text) {
        CueEditorFields& f = editor_.Form();
        // An unset colour opens the picker at black for text or white for background.
        const std::uint32_t current =
            text ? f.textColour.value_or(0x000000) : f.backColour.value_or(0xFFFFFF);
        const QColor c = QColorDialog::getColor(QColor::fromRgb(current), this);
        if (!c.isValid()) return;
        // Alpha is dropped; a colour equal to the other one is refused with a warning, while an
        // unset other colour allows anything.
        const std::uint32_t rgb = c.rgb() & 0xFFFFFF;
        const std::optional<std::uint32_t> other = text ? f.backColour : f.textColour;
        if (other && *other == rgb) {
            show_.Operator().MessageDlg(
                {QStringLiteral("Invisible Setting"),
                 text ? QStringLiteral("Text color selected is the same as the Background.")
                      : QStringLiteral("Background color selected is the same as the Text."),
                 MsgKind::Warning, mbOK, mbOK});
            return;
        }
        (text ? f.textColour : f.backColour) = rgb;
        editor_.Modified();
        // The reload only repaints the preview colours, so it runs with handlers quiet.
        loading_ = true;
        Load();
        loading_ = false;
    };
    connect(textColour_, &QPushButton::clicked, this, [pick] { pick(true); });
    connect(backColour_, &QPushButton::clicked, this, [pick] { pick(false); });
    lower->addWidget(textColour_, 3, 4);
    lower->addWidget(backColour_, 3, 5);
    outer->addLayout(lower);

    auto* buttons = new QHBoxLayout;
    btnSave_ = new QPushButton(QStringLiteral("S&ave"), this);
    btnSave_->setObjectName(QStringLiteral("btnsave"));
    btnSave_->setToolTip(QStringLiteral("Save and Exit"));
    btnSaveAdd_ = new QPushButton(QStringLiteral("Save/A&dd"), this);
    btnSaveAdd_->setObjectName(QStringLiteral("btnsaveadd"));
    btnSaveAdd_->setToolTip(QStringLiteral("Save and Add"));
    btnTest_ = new QPushButton(QStringLiteral("&Test"), this);
    btnTest_->setObjectName(QStringLiteral("btnTest"));
    btnTest_->setToolTip(QStringLiteral("Play to set Volume"));
    btnStop_ = new QPushButton(QStringLiteral("&Stop"), this);
    btnStop_->setObjectName(QStringLiteral("btnStop"));
    btnExit_ = new QPushButton(QStringLiteral("&Exit"), this);
    btnExit_->setObjectName(QStringLiteral("btnExit"));
    btnClone_ = new QPushButton(QStringLiteral("Same"), this);
    btnClone_->setObjectName(QStringLiteral("btnclone"));
    btnClone_->setToolTip(QStringLiteral("Repeat settings of previous cue"));
    btnDelete_ = new QPushButton(QStringLiteral("Delete"), this);
    btnDelete_->setObjectName(QStringLiteral("btndelete"));
    // None of the buttons is auto-default, so Enter in a field neither saves nor exits.
    for (QPushButton* b : {btnSave_, btnSaveAdd_, btnTest_, btnStop_, btnClone_, btnDelete_, btnExit_}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(btnSave_, &QPushButton::clicked, this, [this] { SaveClicked(); });
    connect(btnSaveAdd_, &QPushButton::clicked, this, [this] { SaveAddClicked(); });
    connect(btnTest_, &QPushButton::clicked, this, [this] { TestClicked(); });
    connect(btnStop_, &QPushButton::clicked, this, [this] { StopClicked(); });
    connect(btnExit_, &QPushButton::clicked, this, [this] { ExitClicked(); });
    connect(btnClone_, &QPushButton::clicked, this, [this] { CloneClicked(); });
    connect(btnDelete_, &QPushButton::clicked, this, [this] { DeleteClicked(); });
    outer->addLayout(buttons);
}

void CueEditorDialog::LevelLabels() {
    // With the logarithmic curve a level reads in dB below full.
    const bool log = show_.Options().volumeCurve == 1;
    for (int i = 0; i < 4; ++i)
        levelLabels_[i]->setText(QString::number(RxSlider_[i]->value() - (log ? 100 : 0)));
}

void CueEditorDialog::LabelText() {
    const QString kind = editor_.KindCode();
    // The default caption first; a listed kind replaces it.
    Edit2Label_->setText(QStringLiteral("Sound File Name or Cue #:"));
    Edit2Label_->setToolTip(QString());
    for (const EditLabel& l : kEditLabels)
        if (kind == QLatin1String(l.kind)) {
            Edit2Label_->setText(QString::fromLatin1(l.caption));
            Edit2Label_->setToolTip(QString::fromLatin1(l.hint));
            Edit2_->setToolTip(QString::fromLatin1(l.hint));
        }
    // A filled file field shows its own text as tooltip, in place of the hint.
    if (!Edit2_->text().isEmpty()) Edit2_->setToolTip(Edit2_->text());
}

void CueEditorDialog::ApplyKindLayout() {
    const QString kind = editor_.KindCode();
    const bool video = IsVideoKind(kind);
    eqGroup_->setVisible(!video);
    reverbGroup_->setVisible(!video);
    tempoGroup_->setVisible(!video);
    positionGroup_->setVisible(video);
    // Only the part before the first semicolon is the file: "clip.mp4;x" gives "clip.mp4".
    const QString path = Edit2_->text().section(QLatin1Char(';'), 0, 0).trimmed();
    btnSetup_->setVisible(IsVideo(path) || IsPicture(path));
    portsGroup_->setVisible(kind == Kind::NetworkVideo);
    recent_->setVisible(kind == Kind::Osc || kind == Kind::Mixer);
    xfadecue_->setVisible(!video);
    EndBlk_->setVisible(video);
    Endpict_->setVisible(video);
    RxSlider_[2]->setToolTip(video ? QStringLiteral("Video brightness level") : QString());
    RxSlider_[3]->setToolTip(video ? QStringLiteral("Video Sound level") : QString());
    LabelText();
}

void CueEditorDialog::KindChosen() {
    const QString caption = TypeComboBox_->currentText();
    QString kind;
    // The chosen caption is turned back into its kind code; when no caption matches, the kind
    // passed on is empty.
    for (const QString& k : {Kind::Sound, Kind::Dmx, Kind::Video, Kind::SecondaryVideo, Kind::MidiOutput,
                             Kind::Lighting, Kind::NetworkVideo, Kind::Osc, Kind::Mixer})
        if (KindCaption(k) == caption) kind = k;
    Store();
    editor_.SetKind(kind);
    if (IsVideoKind(kind)) {
        CueEditorFields& f = editor_.Form();
        // A video cue starts with both end levels at 100 and, while it has no file, ends in black.
        f.EndLeft = f.EndRight = 100;
        if (f.Edit2.isEmpty()) {
            f.EndBlk = true;
            f.Endpict = false;
        }
    }
    Load();
}

void CueEditorDialog::Load() {
    // The old value is restored at the end, so a Load inside a handler that already set loading_
    // leaves it set.
    const bool was = loading_;
    loading_ = true;
    const CueEditorFields& f = editor_.Form();
    const EditorState& st = editor_.State();
    setWindowTitle(editor_.Caption());
    Edit1_->setText(f.Edit1);
    Edit2_->setText(f.Edit2);
    Edit3_->setText(f.Edit3);
    Cuenum_->setText(QString::number(st.Cuenum));
    Cuenum_->setToolTip(st.CuenumHint);
    btnSave_->setEnabled(st.SaveEnabled);
    btnSaveAdd_->setEnabled(st.SaveEnabled);
    btnClone_->setEnabled(st.Cuenum > 1);
    TypeComboBox_->clear();
    ShowControl& show = show_.Show();
    // The kind list is built on first use; the combo box is refilled on every Load.
    if (!show.Kinds().Built()) show.Kinds().Build(false, false);
    TypeComboBox_->addItems(show.Kinds().Captions());
    // A caption not in the list leaves no selection, and Store then keeps the form's old kind.
    TypeComboBox_->setCurrentIndex(TypeComboBox_->findText(f.TypeComboBox));
    const int levels[4] = {f.StartLeft, f.StartRight, f.EndLeft, f.EndRight};
    for (int i = 0; i < 4; ++i)
        RxSlider_[i]->setValue(levels[i]);
    RxSlider_[0]->setEnabled(f.StartLevelsEnabled);
    RxSlider_[1]->setEnabled(f.StartLevelsEnabled);
    slinked_->setChecked(f.slinked);
    elinked_->setChecked(f.elinked);
    MixTime_->setText(f.MixTime);
    fadetime_->setText(f.fadetime);
    autofade_->setChecked(f.autofade);
    autofade_->setEnabled(!f.loop);
    OutTime_->setText(f.OutTime);
    for (int b = 0; b < 5; ++b)
        EqSlider_[b]->setValue(f.Eq[static_cast<std::size_t>(b)]);
    Reverb1_->setValue(f.Reverb1);
    Reverb2_->setValue(f.Reverb2);
    temponew_->setValue(f.temponew);
    vspeed_->setValue(f.vspeed);
    temponow_->setText(QString::number(f.temponew) + QLatin1Char('%'));
    tspeed_->setText(QString::number(f.vspeed + 100) + QLatin1Char('%'));
    Xvpos_->setText(f.Xvpos);
    Yvpos_->setText(f.Yvpos);
    Xvsize_->setText(f.Xvsize);
    Yvsize_->setText(f.Yvsize);
    maskcheck_->setChecked(f.maskcheck);
    for (int p = 0; p < 4; ++p)
        vport_[p]->setChecked(f.vport[static_cast<std::size_t>(p)]);
    starttime_->setText(f.starttime);
    Stoptime_->setText(f.Stoptime);
    EndBlk_->setChecked(f.EndBlk);
    Endpict_->setChecked(f.Endpict);
    loop_->setChecked(f.loop);
    xfade_->setChecked(f.xfade);
    xfadecue_->setText(f.xfadecue);
    xfadecue_->setEnabled(f.xfade);
    autoadv_->setCurrentIndex(std::clamp(f.autoadv, 0, autoadv_->count() - 1));
    autoplay_->setChecked(f.autoplay);
    TriggerPlay_->setChecked(f.TriggerPlay);
    TriggerTime_->setChecked(f.TriggerTime);
    Stimecue_->setText(f.Stimecue);
    Stimespot_->setText(f.Stimespot);
    cuekey_->setCurrentIndex(std::clamp(StrToIntSafe(f.cuekey), 0, cuekey_->count() - 1));
    cueaction_->setCurrentIndex(std::clamp(StrToIntSafe(f.cueaction), 0, cueaction_->count() - 1));
    cueaction_->setEnabled(st.actionEnabled);
    cardpick_->clear();
    cardpick_->addItems(show_.Devices().DeviceNames());
    // Without any device one placeholder entry keeps the box from being empty.
    if (cardpick_->count() == 0) cardpick_->addItem(QStringLiteral("Device 1"));
    cardpick_->setCurrentIndex(std::clamp(f.cardpick, 0, cardpick_->count() - 1));
    MonoSwitch_->setChecked(f.MonoSwitch);
    MonoSwitch_->setText(f.MonoSwitch ? QStringLiteral("Stereo") : QStringLiteral("Mono"));
    // An empty speaker value means all speakers (15); bits 1, 2, 4 and 8 are the four speaker
    // ticks, and a value above 15 is a matrix setting: "5" ticks Fspkr_ and Cspkr_.
    const int mask = f.Speakers.isEmpty() ? 15 : StrToIntSafe(f.Speakers);
    AllSpkr_->setChecked(mask == 15);
    Fspkr_->setChecked(mask != 15 && mask <= 15 && (mask & 1));
    Rspkr_->setChecked(mask != 15 && mask <= 15 && (mask & 2));
    Cspkr_->setChecked(mask != 15 && mask <= 15 && (mask & 4));
    Sspkr_->setChecked(mask != 15 && mask <= 15 && (mask & 8));
    // -1 when the loaded value is not a matrix value.
    matrixMask_ = mask > 15 ? mask : -1;
    SMatrix_->setChecked(mask > 15);
    // The grid is worth opening when it holds a choice: more than one box, as a surround file has
    // even on a stereo output (which of its channel pairs the front speakers play).
    const int channels = editor_.currentStreamChannels(), speakers = editor_.outputSpeakers();
    // One column per channel pair and one row per speaker pair: a 6-channel file on 2 speakers
    // gives 3 x 1 boxes and enables Matrix, a stereo file on stereo gives 1 x 1 and disables it.
    const int columns = (channels > 1) + (channels > 3) + (channels > 5) + (channels > 7);
    const int rows = 1 + (speakers > 2) + (speakers > 4) + (speakers > 6);
    SMatrix_->setEnabled(columns * rows > 1);
    // The cue's own colours preview in the call and description fields.
    QPalette p = Edit1_->palette();
    if (f.textColour) p.setColor(QPalette::Text, QColor::fromRgb(*f.textColour));
    if (f.backColour) p.setColor(QPalette::Base, QColor::fromRgb(*f.backColour));
    Edit1_->setPalette(p);
    Edit3_->setPalette(p);
    backColour_->setEnabled(!show.Options().darkBlack);
    // The duration is kept in tenths: 125 shows "Run time 12.5".
    runtime_->setText(st.VideoDuration > 0 ? QStringLiteral("Run time %1").arg(st.VideoDuration / 10.0)
                                           : QString());
    LevelLabels();
    ApplyKindLayout();
    loading_ = was;
}

void CueEditorDialog::Store() {
    CueEditorFields& f = editor_.Form();
    f.Edit1 = Edit1_->text();
    f.Edit2 = Edit2_->text();
    f.Edit3 = Edit3_->text().trimmed().toUpper();
    // No selection keeps the kind the form had.
    if (TypeComboBox_->currentIndex() >= 0) f.TypeComboBox = TypeComboBox_->currentText();
    f.StartLeft = RxSlider_[0]->value();
    f.StartRight = RxSlider_[1]->value();
    f.EndLeft = RxSlider_[2]->value();
    f.EndRight = RxSlider_[3]->value();
    f.slinked = slinked_->isChecked();
    f.elinked = elinked_->isChecked();
    f.MixTime = MixTime_->text();
    f.fadetime = fadetime_->text();
    f.autofade = autofade_->isChecked();
    f.OutTime = OutTime_->text();
    for (int b = 0; b < 5; ++b)
        f.Eq[static_cast<std::size_t>(b)] = EqSlider_[b]->value();
    f.Reverb1 = Reverb1_->value();
    f.Reverb2 = Reverb2_->value();
    f.temponew = temponew_->value();
    f.vspeed = vspeed_->value();
    f.Xvpos = Xvpos_->text();
    f.Yvpos = Yvpos_->text();
    f.Xvsize = Xvsize_->text();
    f.Yvsize = Yvsize_->text();
    f.maskcheck = maskcheck_->isChecked();
    int ports = 0;
    for (int p = 0; p < 4; ++p) {
        f.vport[static_cast<std::size_t>(p)] = vport_[p]->isChecked();
        if (vport_[p]->isChecked()) ports |= 1 << p;
    }
    // Bit p for port p+1: ports 1 and 3 ticked give 1 | 4 = 5.
    editor_.State().NetPortMask = ports;
    f.starttime = starttime_->text();
    f.Stoptime = Stoptime_->text();
    f.EndBlk = EndBlk_->isChecked();
    f.Endpict = Endpict_->isChecked();
    f.loop = loop_->isChecked();
    f.xfade = xfade_->isChecked();
    f.xfadecue = xfadecue_->text();
    f.autoadv = autoadv_->currentIndex();
    f.autoplay = autoplay_->isChecked();
    f.TriggerPlay = TriggerPlay_->isChecked();
    f.TriggerTime = TriggerTime_->isChecked();
    f.Stimecue = Stimecue_->text();
    f.Stimespot = Stimespot_->text();
    // The maximum turns "no selection" (-1) into 0.
    f.cuekey = QString::number(std::max(0, cuekey_->currentIndex()));
    f.cueaction = QString::number(std::max(0, cueaction_->currentIndex()));
    f.cardpick = std::max(0, cardpick_->currentIndex());
    f.MonoSwitch = MonoSwitch_->isChecked();
    int mask = 0;
    if (AllSpkr_->isChecked()) {
        mask = 15;
    } else {
        if (Fspkr_->isChecked()) mask |= 1;
        if (Rspkr_->isChecked()) mask |= 2;
        if (Cspkr_->isChecked()) mask |= 4;
        if (Sspkr_->isChecked()) mask |= 8;
        // A mask above 15 (the speaker matrix) stays as it was loaded or as the grid set it.
        const int loaded = StrToIntSafe(f.Speakers);
        if (mask == 0 && loaded > 15) mask = loaded;
        if (SMatrix_->isChecked() && matrixMask_ > 0) mask = matrixMask_;
    }
    f.Speakers = QString::number(mask);
}

void CueEditorDialog::FocusField() {
    QWidget* w = nullptr;
    // The editor names the field that needs attention; other fields get no focus.
    switch (editor_.State().focus) {
        case EditorField::Edit1:
            w = Edit1_;
            break;
        case EditorField::Edit2:
            w = Edit2_;
            break;
        case EditorField::TypeList:
            w = TypeComboBox_;
            break;
        case EditorField::Stimecue:
            w = Stimecue_;
            break;
        case EditorField::Stimespot:
            w = Stimespot_;
            break;
        case EditorField::fadetime:
            w = fadetime_;
            break;
        case EditorField::Stoptime:
            w = Stoptime_;
            break;
        case EditorField::xfadecue:
            w = xfadecue_;
            break;
        case EditorField::MixTime:
            w = MixTime_;
            break;
        default:
            break;
    }
    if (w) w->setFocus();
}

void CueEditorDialog::MatrixClicked() {
    AllSpkr_->setChecked(false);
    Store();
    const CueEditorFields& f = editor_.Form();
    // The grid starts from the last value chosen here, else the form's value, with empty meaning
    // 15.
    const int mask = matrixMask_ > 0 ? matrixMask_ : f.Speakers.isEmpty() ? 15 : StrToIntSafe(f.Speakers);
    // Made once and reused for every later opening.
    if (!speakerOptions_) speakerOptions_ = new SpeakerOptionsDialog(this);
    const int chosen = speakerOptions_->Run(mask, editor_.currentStreamChannels(), editor_.outputSpeakers());
    matrixMask_ = chosen;
    SMatrix_->setChecked(chosen > 15);
    // The routing changed: the cue is not what was saved any more.
    if (chosen != mask) Changed();
}

// Video cues are timed in the trim window, sound cues with a file in the waveform window; other
// cues do nothing.
void CueEditorDialog::StartStopClicked() {
    Store();
    const QString kind = editor_.KindCode();
    const QString file = editor_.Form().Edit2.section(QLatin1Char(';'), 0, 0).trimmed();
    if (IsVideoKind(kind)) {
        Trim().RunTiming(CuePathResolver(show_.Cues().CueFolder).Resolve(file));
        // Close wrote into the form; Escape left it as it was.
        Load();
        return;
    }
    if (kind != Kind::Sound || file.isEmpty()) return;
    // The waveform window and its callbacks are made once; its live start and stop points go
    // straight into the fields.
    if (!waveform_) {
        waveform_ = new WaveformDialog(this);
        waveform_->onStartTime = [this](const QString& t) {
            starttime_->setText(t);
            Changed();
        };
        waveform_->onStopTime = [this](const QString& t) {
            Stoptime_->setText(t);
            Changed();
        };
        waveform_->onMessage = [this](const QString& title, const QString& text) {
            show_.Operator().ShowError(title, text);
        };
    }
    WaveformDialog::Cue cue;
    cue.file = CuePathResolver(show_.Cues().CueFolder).Resolve(file);
    cue.startTime = starttime_->text();
    cue.stopTime = Stoptime_->text();
    cue.loop = loop_->isChecked();
    cue.vamp = editor_.State().Vamped;
    // The device is counted from 1 and is never below 1.
    cue.device = std::max(1, cardpick_->currentIndex() + 1);
    cue.speakers = editor_.outputSpeakers();
    const std::optional<WaveformDialog::Result> result = waveform_->Run(cue);
    // A cancelled window leaves the fields as they were.
    if (!result) return;
    starttime_->setText(result->startTime);
    Stoptime_->setText(result->stopTime);
    loop_->setChecked(result->loop);
    editor_.State().Vamped = result->vamp;
    Changed();
}

VideoTrimDialog& CueEditorDialog::Trim() {
    // Made on first use; the callbacks are set once with it.
    if (trim_) return *trim_;
    trim_ = new VideoTrimDialog(editor_, show_.Paths().programFolder, this);
    trim_->editorTest() = [this] {
        // The window wrote the rectangle into the form: the controls show it before the test
        // takes them.
        Load();
        TestClicked();
    };
    trim_->playerCommand() = [this](const QString& command) { SendToVideoPlayer(command); };
    trim_->onMessage() = [this](const QString& title, const QString& text) {
        show_.Operator().ShowError(title, text);
    };
    return *trim_;
}

void CueEditorDialog::SendToVideoPlayer(const QString& command) {
    video::VideoLink* link = show_.Video().Link();
    // Without a video link the command is logged and dropped.
    if (!link) {
        Log(QStringLiteral("Video command \"%1\" not sent: this program has no video link").arg(command));
        return;
    }
    link->SendMsg(command);
}

void CueEditorDialog::SetupClicked() {
    // The cue plays on its video player, held on its picture while the rectangle is set.
    TestClicked();
    // Half a second for the test to start before a video is paused; pictures are not paused.
    Delay(500);
    const QString file = editor_.Form().Edit2.section(QLatin1Char(';'), 0, 0).trimmed();
    if (IsVideo(file) && !IsPicture(file)) SendToVideoPlayer(QStringLiteral("pause"));
    video::VideoShow* videos = show_.Video().Videos();
    // An empty file name when there is no video show.
    Trim().RunShape(videos ? videos->State().playedFile : QString());
    Load();
}

int CueEditorDialog::Run() {
    const MainSettings& o = show_.Options();
    // The editor gets the current program settings each time the dialog opens.
    editor_.Settings() = EditorSettings{o.autocolor, o.addControl, o.reminder};
    Load();
    // Where the operator left it last (kept in the settings), else a little below and right of the
    // main window's corner; never off every screen.
    QPoint at = o.editorPosKnown ? o.editorPos
                                 : (parentWidget() ? parentWidget()->window()->pos() + QPoint(100, 100) : pos());
    // Tested 20 px inside the corner: a position saved on a screen that is gone moves to the
    // primary screen, 100 px in from its available area's corner.
    if (!QGuiApplication::screenAt(at + QPoint(20, 20)) && QGuiApplication::primaryScreen())
        at = QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(100, 100);
    move(at);
    (Edit3_->text().isEmpty() ? Edit1_ : Edit3_)->setFocus();
    return exec();
}

void CueEditorDialog::SaveClicked() {
    // A running test is stopped before saving.
    StopClicked();
    Store();
    const bool saved = editor_.SaveClicked();
    Load();
    // A refused save keeps the dialog open on the field the editor names.
    if (!saved) {
        FocusField();
        return;
    }
    Delay(15);
    // Save and Add keeps the dialog open by SaveAndStay, which is set only around its own save.
    if (!editor_.State().SaveAndStay) ExitClicked();
}

void CueEditorDialog::SaveAddClicked() {
    // Set only for this save, so the editor's save keeps the dialog open; it is cleared again
    // after the wait.
    editor_.State().SaveAndStay = true;
    Store();
    const bool saved = editor_.SaveClicked();
    Load();
    Delay(250);
    editor_.State().SaveAndStay = false;
    if (!saved) {
        FocusField();
        return;
    }
    // The caller adds the next cue; the second Load shows it.
    if (onAddNext) onAddNext();
    Load();
}

void CueEditorDialog::TestClicked() {
    Store();
    if (EditorPlayback(editor_).Test()) {
        ShowControl& show = show_.Show();
        // The meters poll the current row's mixer value; an invalid row gives 0.
        feed_->Start([&show] {
            const int row = show.CurrentRow();
            return show.ValidRow(row) ? show.Cues().Runtime().CueMixer[static_cast<std::size_t>(row)] : 0;
        });
    }
    Load();
    FocusField();
}

void CueEditorDialog::StopClicked() {
    // The meters always stop; playback is stopped here only while SaveAndStay is set.
    feed_->Stop();
    if (editor_.State().SaveAndStay) EditorPlayback(editor_).Stop();
}

void CueEditorDialog::ExitClicked() {
    Store();
    feed_->Stop();
    // The editor may refuse to leave; the dialog then stays with the named field in focus.
    if (!editor_.Exit()) {
        Load();
        FocusField();
        return;
    }
    accept();
}

void CueEditorDialog::Moved(bool down) {
    feed_->Stop();
    // A wait cursor during the move, then the dialog is reloaded and brought to the front again.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (down)
        editor_.CueDnClick();
    else
        editor_.CueUpClick();
    QApplication::restoreOverrideCursor();
    Load();
    raise();
    activateWindow();
}

void CueEditorDialog::CueUpClicked() {
    Moved(false);
}

void CueEditorDialog::CueDnClicked() {
    Moved(true);
}

void CueEditorDialog::CloneClicked() {
    Store();
    // The form is reloaded only when the editor copied the previous cue's settings.
    if (editor_.CloneClick()) Load();
}

void CueEditorDialog::DeleteClicked() {
    feed_->Stop();
    Store();
    // A deleted cue closes the dialog; a refused delete reloads it.
    if (editor_.DeleteClick()) {
        accept();
        return;
    }
    Load();
}

void CueEditorDialog::done(int result) {
    // The position is kept for the next opening and the next start.
    show_.Options().editorPos = pos();
    show_.Options().editorPosKnown = true;
    QDialog::done(result);
}

void CueEditorDialog::reject() {
    // Escape is the Exit button: a change is asked about, an empty show too.
    if (editor_.State().CloseAllowed) {
        QDialog::reject();
        return;
    }
    ExitClicked();
}

void CueEditorDialog::closeEvent(QCloseEvent* event) {
    // The window's own close goes through Exit, with its questions.
    if (editor_.State().CloseAllowed) {
        event->accept();
        return;
    }
    event->ignore();
    ExitClicked();
}

}  // namespace nv
