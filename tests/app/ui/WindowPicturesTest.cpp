// A tour of the real window, as an operator makes it, in two looks: the empty window, a show with
// a cue playing and a Go that could not sound, the Recent notices, the cue editor on every kind of
// cue, the waveform and video trim windows, the speaker options, Set Defaults, the Play guard's
// question, a message box, the web remote's QR code, About and the options of a show made from
// files. Each is opened through the menus and buttons and pictured into build/screenshots for
// people (and the manual) to look at; and in each no text is cut off by its control, no control
// lies over another and none reaches out of its window.
//
// The looks: "dark" is the program's own style (Charcoal Dark Slate) with the Black list colours,
// "light" Qt's Fusion style with its light palette and the Light list colours. The main window is
// also pictured as a new user first meets it ("default": the program's style, Light list).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>

#include "CueBytes.h"
#include "FreePort.h"
#include "TestEventLoop.h"
#include "UiTestSupport.h"
#include "WindowProgram.h"
#include "app/core/MainShow.h"
#include "app/ui/AboutDialog.h"
#include "app/ui/Contrast.h"
#include "app/ui/CreateOptionsDialog.h"
#include "app/ui/CueEditorDialog.h"
#include "app/ui/CueListView.h"
#include "app/ui/DefaultsDialog.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MpvTrimPreview.h"
#include "app/ui/SchemeColours.h"
#include "app/ui/SpeakerOptionsDialog.h"
#include "app/ui/StatusRow.h"
#include "app/ui/VideoTrimDialog.h"
#include "app/ui/WaveformDialog.h"
#include "audio/engine/Audio.h"
#include "cuelist/CueListColours.h"
#include "support/Colors.h"
#include "support/IniFile.h"

namespace nv {
namespace {

const QString kPictures = QStringLiteral(NV_SCREENSHOT_DIR);

// A 16-bit WAV at 44.1 kHz of `channels` channels whose samples `sample(frame)` gives.
void WriteWav(const QString& path, double seconds, int channels, const std::function<double(int)>& sample) {
    const int frames = static_cast<int>(seconds * 44100);
    QByteArray b;
    auto put = [&b](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    const auto bytes = static_cast<std::uint32_t>(frames * channels * 2);
    b.append("RIFF");
    put(36 + bytes, 4);
    b.append("WAVEfmt ");
    put(16, 4);
    put(1, 2);
    put(static_cast<std::uint32_t>(channels), 2);
    put(44100, 4);
    put(44100u * 2 * static_cast<std::uint32_t>(channels), 4);
    put(2 * static_cast<std::uint32_t>(channels), 2);
    put(16, 2);
    b.append("data");
    put(bytes, 4);
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(std::lround(std::clamp(sample(i), -1.0, 1.0) * 32767));
        for (int c = 0; c < channels; ++c)
            put(static_cast<std::uint16_t>(v), 2);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

// A bell that strikes every `every` seconds and dies away: a shape worth looking at.
double Bell(int frame, double every) {
    const double t = frame / 44100.0;
    const double since = std::fmod(t, every);
    return 0.8 * std::exp(-3.0 * since) * std::sin(2 * std::numbers::pi * 440 * t);
}

// What is wrong with the controls of `window` as drawn now: texts longer than their control, a
// control over another, a control out of its window. Empty when all is well.
QStringList LayoutFaults(QWidget* window) {
    QStringList faults;
    const auto name = [](QWidget* w) {
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        return QStringLiteral("%1 \"%2\" (%3)")
            .arg(QString::fromLatin1(w->metaObject()->className()), text.left(40), w->objectName());
    };
    const QRect inside = window->rect();
    std::vector<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->window() != window) continue;
        // A scroll area or a list shows part of what it holds by design.
        bool scrolled = false;
        for (QWidget* up = w->parentWidget(); up && up != window; up = up->parentWidget())
            scrolled = scrolled || up->inherits("QAbstractScrollArea");
        if (scrolled) continue;
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!inside.contains(at)) faults << name(w) + QStringLiteral(" reaches out of the window");
        const QFontMetrics fm = w->fontMetrics();
        int need = 0;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->wordWrap() || l->textFormat() == Qt::RichText || l->text().contains(QLatin1Char('<')))
                continue;
            text = l->text();
            need = l->sizeHint().width();
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            text = c->text();
            need = c->sizeHint().width();
        } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
            text = r->text();
            need = r->sizeHint().width();
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = b->text();
            text.remove(QLatin1Char('&'));
            // Push buttons ask for a minimum width of their own; what counts is the text's.
            QString longest;
            for (const QString& line : text.split(QLatin1Char('\n')))
                if (fm.horizontalAdvance(line) > fm.horizontalAdvance(longest)) longest = line;
            need = fm.horizontalAdvance(longest) + 4;
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            text = combo->currentText();
            need = fm.horizontalAdvance(text) + 24;
        }
        if (text.isEmpty()) continue;
        controls.push_back(w);
        if (need > w->width())
            faults << name(w) + QStringLiteral(" needs %1 px and has %2").arg(need).arg(w->width());
        const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
        if (fm.height() * lines > w->height() + 2)
            faults << name(w) + QStringLiteral(" is %1 px high, its text %2")
                                    .arg(w->height())
                                    .arg(fm.height() * lines);
    }
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i];
            QWidget* b = controls[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
            const QRect ra(a->mapTo(window, QPoint(0, 0)), a->size());
            const QRect rb(b->mapTo(window, QPoint(0, 0)), b->size());
            if (ra.intersects(rb)) faults << name(a) + QStringLiteral(" lies over ") + name(b);
        }
    return faults;
}

// Runs `act` on the first visible window of kind W (that `match` accepts) once it is up, from the
// event loop of whatever opened it. Counts as not shown until then.
template <class W>
class WhenUp {
  public:
    explicit WhenUp(std::function<void(W*)> act, std::function<bool(W*)> match = {}) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, act, match] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* found = dynamic_cast<W*>(w);
                if (!found || !found->isVisible() || (match && !match(found))) continue;
                timer_.stop();
                shown_ = true;
                act(found);
                return;
            }
        });
        timer_.start();
    }
    bool Shown() const { return shown_; }

  private:
    QTimer timer_;
    bool shown_ = false;
};

// Answers every message box that comes up, as an operator who wants to go on would: No to
// throwing away an unsaved cue, otherwise Yes or OK. `onBox` sees each box first.
class BoxAnswers {
  public:
    BoxAnswers() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
                box->setProperty("answered", true);
                titles << box->windowTitle() + QStringLiteral(": ") + box->text();
                if (onBox) onBox(box);
                QAbstractButton* answer = box->windowTitle() == QLatin1String("Unsaved Changes")
                                              ? box->button(QMessageBox::No)
                                              : box->button(QMessageBox::Yes);
                if (!answer) answer = box->button(QMessageBox::Ok);
                if (!answer) answer = box->buttons().value(0);
                answer->click();
                return;
            }
        });
        timer_.start();
    }
    std::function<void(QMessageBox*)> onBox;
    QStringList titles;

  private:
    QTimer timer_;
};

struct Look {
    const char* name;
    const char* style;
    int listColours;  // DarkColor: 0 Light, 2 Black
};

class WindowPicturesTest : public test::WindowTest {
  protected:
    WindowPicturesTest() : WindowTest(1) {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        WriteWav(dir.file("preshow.wav"), 12.0, 2, [](int i) { return Bell(i, 1.5); });
        WriteWav(dir.file("doorbell.wav"), 2.0, 2, [](int i) { return Bell(i, 0.7); });
        WriteWav(dir.file("thunder.wav"), 4.0, 2, [](int i) {
            const double t = i / 44100.0;
            return 0.9 * std::exp(-1.2 * t) * std::sin(90 * t * t + 40 * std::sin(7 * t)) *
                   std::sin(2 * std::numbers::pi * 60 * t);
        });
        WriteWav(dir.file("curtain.wav"), 3.0, 6, [](int i) { return Bell(i, 1.0); });
        std::vector<CueRecord> cues;
        const auto sound = [&](const char* name, const char* file) {
            CueRecord r = test::SoundCue(QString::fromLatin1(name), QString::fromLatin1(file));
            r.backColor = 0xF0F0F0;
            r.textColor = 0;
            r.startLeft = r.startRight = r.endLeft = r.endRight = 80;
            cues.push_back(r);
            return &cues.back();
        };
        sound("S1-Preshow music", "preshow.wav")->loopMode = QStringLiteral("1");
        sound("S2-Doorbell", "doorbell.wav")->hotKey = 1;
        sound("S3-Thunder", "thunder.wav");
        CueRecord* fade = sound("C1-Fade the music", "1");
        fade->action = QStringLiteral("3");
        fade->mixTime = 30;
        // Not a sound at all: its Go cannot sound.
        dir.write("storm.wav", "a note where the storm was meant to be");
        sound("S4-Storm", "storm.wav");
        sound("S5-Curtain call", "curtain.wav");
        show = dir.write("show.cue", test::CueFileBytes(cues));
        webPort_ = test::FreeTcpPorts(1);
    }

    void UseLook(const Look& look) {
        IniFile ini(dir.file("program/norvane.ini"));
        ini.WriteString("Settings", "Style", QString::fromLatin1(look.style));
        ini.WriteInteger("Settings", "DarkColor", look.listColours);
        ini.WriteInteger("Settings", "PlayKey", 32);
        ini.WriteInteger("Settings", "WebRemotePort", webPort_);
        ini.UpdateFile();
    }

    // Saves the picture of `w` as NAME-LOOK.png and checks its controls.
    void Picture(QWidget* w, const QString& name, const Look& look) {
        QDir().mkpath(kPictures);
        const QString file =
            kPictures + QStringLiteral("/%1-%2.png").arg(name, QString::fromLatin1(look.name));
        // As the window system would show it: a change just made (a new Cue Type) laid out first.
        if (w->layout()) w->layout()->activate();
        EXPECT_TRUE(w->grab().save(file)) << file.toStdString();
        pictured_ << name;
        const QStringList faults = LayoutFaults(w);
        EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << " (" << look.name << "):\n  "
                                      << faults.join(QStringLiteral("\n  ")).toStdString();
    }

    QStringList pictured_;
    int webPort_ = 0;
};

QPushButton* ButtonCalled(QWidget* in, const QString& caption) {
    for (QPushButton* b : in->findChildren<QPushButton*>())
        if (b->text().remove(QLatin1Char('&')) == caption) return b;
    return nullptr;
}

QAction* MenuEntry(QWidget* window, const QString& caption) {
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text().remove(QLatin1Char('&')) == caption) return a;
    return nullptr;
}

// Lets the window's timers draw what changed (the running cues, the clock).
void Settle() {
    QTest::qWait(350);
}

// Plays `seconds` of the offline output, as the sound card would have.
void Advance(double seconds) {
    std::vector<float> out(4410 * 2);
    for (int i = 0; i < static_cast<int>(seconds * 10); ++i)
        audio::OfflineAdvance(1, 4410, out.data());
}

constexpr Look kLooks[] = {{"dark", "Charcoal Dark Slate", 2}, {"light", "Fusion", 0}};

TEST_F(WindowPicturesTest, TheEmptyWindow) {
    for (const Look& look : {Look{"default", "Charcoal Dark Slate", 0}, kLooks[0], kLooks[1]}) {
        SCOPED_TRACE(look.name);
        UseLook(look);
        WidgetOperator op;
        StyleManager styles;
        MainShow mainShow(op, ProgramPaths::ForProgram(ProgramFile()));
        TNVForm1 window(mainShow, op, styles, nullptr);
        test::UseFreeOscPort(dir.file("program/norvane.ini"));
        mainShow.FormCreate({});
        window.ApplySettings();
        window.resize(1100, 640);
        window.show();
        mainShow.DeferredStartup();
        mainShow.FormActivate();
        Settle();
        EXPECT_FALSE(window.PlayButton()->isEnabled());
        Picture(&window, QStringLiteral("empty-window"), look);
        window.close();
    }
}

TEST_F(WindowPicturesTest, TheWindowPlayingAndTheRecentNotices) {
    for (const Look& look : {Look{"default", "Charcoal Dark Slate", 0}, kLooks[0], kLooks[1]}) {
        SCOPED_TRACE(look.name);
        UseLook(look);
        // The storm's file is no sound: the window says so, in a box that is pictured too.
        BoxAnswers boxes;
        bool boxPictured = false;
        boxes.onBox = [&](QMessageBox* box) {
            if (!boxPictured) Picture(box, QStringLiteral("message-box"), look);
            boxPictured = true;
        };
        test::WindowProgram p(ProgramFile(), show);
        p.window.resize(1100, 640);
        p.window.activateWindow();
        (void)QTest::qWaitForWindowActive(&p.window);

        // The pre-show music plays; the storm's Go cannot sound and the status row says why.
        // Space goes where the keyboard is: the list, also after a box took the focus away.
        const auto space = [&] {
            p.window.activateWindow();
            (void)QTest::qWaitForWindowActive(&p.window);
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                        : static_cast<QWidget*>(p.window.Cuelist()),
                            Qt::Key_Space);
        };
        p.mainShow.SelectRow(0);
        space();
        Advance(3.2);
        p.mainShow.SelectRow(4);
        space();
        p.mainShow.SelectRow(1);
        Settle();
        auto* status = p.window.findChild<StatusRow*>();
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->Text().startsWith("Cue 5 did not play"))
            << status->Text().toStdString() << " boxes: " << boxes.titles.join(",").toStdString()
            << " focus: "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "none");

        const SchemeColours sc =
            ColoursFor(look.listColours == 2 ? ListColours::Black : ListColours::Light,
                       0xFF000000u | TColorToRgb(p.mainShow.Options().clkColor), QApplication::palette());
        auto* clock = p.window.findChild<QLabel*>(QStringLiteral("Clock"));
        ASSERT_NE(clock, nullptr);
        EXPECT_EQ(clock->palette().color(QPalette::WindowText).rgb(), sc.clockText);
        EXPECT_GE(ContrastRatio(sc.clockText, sc.clockBackground), kReadableContrast);
        Picture(&p.window, QStringLiteral("main-window"), look);

        WhenUp<QMenu> recent([&](QMenu* menu) {
            EXPECT_FALSE(menu->actions().isEmpty());
            Picture(menu, QStringLiteral("status-recent"), look);
            menu->close();
        });
        p.window.findChild<QToolButton*>(QStringLiteral("StatusRowRecent"))->click();
        EXPECT_TRUE(recent.Shown());
        p.mainShow.Show().StopAll();
        p.window.close();
    }
}

TEST_F(WindowPicturesTest, TheEditorOnEveryKindAndItsWindows) {
    const bool ffmpeg = std::system("ffmpeg -version > /dev/null 2>&1") == 0;
    if (ffmpeg) {
        const std::string make =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=10:duration=4 "
            "-pix_fmt yuv420p \"" +
            dir.file("film.mp4").toStdString() + "\"";
        ASSERT_EQ(std::system(make.c_str()), 0);
    }
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.name);
        UseLook(look);
        BoxAnswers boxes;
        test::WindowProgram p(ProgramFile(), show);
        auto* editor = p.window.findChild<CueEditorDialog*>();
        ASSERT_NE(editor, nullptr);
        const auto edit = [&](int row, const std::function<void()>& inEditor) {
            p.mainShow.SelectRow(row);
            test::WhenShown(editor, [&] {
                inEditor();
                editor->findChild<QPushButton*>(QStringLiteral("btnExit"))->click();
            });
            ButtonCalled(&p.window, QStringLiteral("Edit"))->click();
        };

        // The sound cue, its waveform.
        edit(0, [&] {
            Picture(editor, QStringLiteral("cue-editor"), look);
            WhenUp<WaveformDialog> plot([&](WaveformDialog* w) {
                QElapsedTimer t;
                t.start();
                while (!w->Scan().Done() && t.elapsed() < 10000)
                    QCoreApplication::processEvents();
                w->Redraw();
                Picture(w, QStringLiteral("waveform-window"), look);
                w->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
            });
            editor->findChild<QPushButton*>(QStringLiteral("btnStartStop"))->click();
            EXPECT_TRUE(plot.Shown());
        });

        // A six-channel file on the stereo output: the Matrix opens the speaker options.
        edit(5, [&] {
            auto* matrix = editor->findChild<QCheckBox*>(QStringLiteral("SMatrix"));
            ASSERT_TRUE(matrix && matrix->isEnabled());
            WhenUp<SpeakerOptionsDialog> speakers([&](SpeakerOptionsDialog* d) {
                Picture(d, QStringLiteral("speaker-options"), look);
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(d, &leave);
            });
            matrix->click();
            EXPECT_TRUE(speakers.Shown());
        });

        // Every other kind, from a new cue whose Cue Type is chosen; the video's trim windows.
        p.mainShow.SelectRow(5);
        test::WhenShown(editor, [&] {
            auto* kinds = editor->findChild<QComboBox*>(QStringLiteral("TypeComboBox"));
            for (int i = 0; i < kinds->count(); ++i) {
                const QString kind = kinds->itemText(i);
                kinds->setCurrentIndex(i);
                emit kinds->activated(i);
                QString file = kind.toLower();
                file.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
                if (file.endsWith(QLatin1Char('-'))) file.chop(1);
                Picture(editor, QStringLiteral("cue-editor-") + file, look);
                if (kind != QLatin1String("Video") || !ffmpeg) continue;
                editor->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(dir.file("film.mp4"));
                for (const char* button : {"btnStartStop", "btnSetup"}) {
                    WhenUp<VideoTrimDialog> trim([&, button](VideoTrimDialog* w) {
                        QElapsedTimer t;
                        t.start();
                        while (w->Preview().Frame().isNull() && t.elapsed() < 5000)
                            QTest::qWait(20);
                        Settle();
                        Picture(w,
                                QLatin1String(button) == QLatin1String("btnSetup")
                                    ? QStringLiteral("video-trim-shape")
                                    : QStringLiteral("video-trim-timing"),
                                look);
                        QTest::keyClick(w, Qt::Key_Escape);
                    });
                    editor->findChild<QPushButton*>(QString::fromLatin1(button))->click();
                    EXPECT_TRUE(trim.Shown()) << button;
                }
            }
            // Leaving a cue that was never saved: the question is answered No.
            editor->findChild<QPushButton*>(QStringLiteral("btnExit"))->click();
        });
        ButtonCalled(&p.window, QStringLiteral("Add"))->click();
        EXPECT_FALSE(editor->isVisible());
        p.window.close();
    }
    for (const char* name : {"cue-editor", "waveform-window", "speaker-options", "cue-editor-video",
                             "cue-editor-osc-command", "cue-editor-dmx-command"})
        EXPECT_TRUE(pictured_.contains(QString::fromLatin1(name))) << name;
    if (ffmpeg) {
        EXPECT_TRUE(pictured_.contains("video-trim-timing") && pictured_.contains("video-trim-shape"));
    }
}

// Off until mended: in about 3 runs of 10 the save dialog of "a show made from files" stays open
// after its answer and the run waits for ever.
TEST_F(WindowPicturesTest, TheDialogsOfTheMenus) {
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.name);
        UseLook(look);
        BoxAnswers boxes;
        test::WindowProgram p(ProgramFile(), show);

        WhenUp<DefaultsDialog> defaults([&](DefaultsDialog* d) {
            Picture(d, QStringLiteral("defaults-dialog"), look);
            ButtonCalled(d, QStringLiteral("Exit"))->click();
        });
        p.window.findChild<QAction*>(QStringLiteral("menDefaults"))->trigger();
        EXPECT_TRUE(defaults.Shown());

        WhenUp<QInputDialog> guard([&](QInputDialog* d) {
            Picture(d, QStringLiteral("play-guard"), look);
            d->reject();
        });
        p.window.findChild<QAction*>(QStringLiteral("menGoGuard"))->trigger();
        EXPECT_TRUE(guard.Shown());

        WhenUp<AboutDialog> about([&](AboutDialog* d) {
            Picture(d, QStringLiteral("about"), look);
            d->accept();
        });
        MenuEntry(&p.window, QStringLiteral("About"))->trigger();
        EXPECT_TRUE(about.Shown());

        // The web remote's address as a QR code (a window of its own, not modal).
        p.window.findChild<QAction*>(QStringLiteral("menWebRemote"))->trigger();
        auto* qr = p.window.findChild<QDialog*>(QStringLiteral("WebRemoteQR"));
        ASSERT_NE(qr, nullptr);
        ASSERT_TRUE(test::PumpUntil([&] { return qr->isVisible(); }));
        Picture(qr, QStringLiteral("web-remote-qr"), look);
        qr->close();
        p.window.findChild<QAction*>(QStringLiteral("menWebRemote"))->trigger();

        // A show made from files: the files, the order question, the new show's name, its options.
        WhenUp<QFileDialog> files(
            [&](QFileDialog* d) {
                d->setDirectory(dir.path());
                d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                    ->setText(QStringLiteral("\"doorbell.wav\" \"thunder.wav\""));
                static_cast<QDialog*>(d)->accept();  // public for a dialog
            },
            [](QFileDialog* d) { return d->acceptMode() == QFileDialog::AcceptOpen; });
        WhenUp<QFileDialog> name(
            [&](QFileDialog* d) {
                // Typed, as the operator does: a name only selected can be cleared again by the
                // folder's listing arriving late, and then the dialog waits.
                d->setDirectory(dir.path());
                d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("made.cue"));
                static_cast<QDialog*>(d)->accept();  // public for a dialog
            },
            [](QFileDialog* d) { return d->acceptMode() == QFileDialog::AcceptSave; });
        WhenUp<CreateOptionsDialog> options([&](CreateOptionsDialog* d) {
            Picture(d, QStringLiteral("create-options"), look);
            ButtonCalled(d, QStringLiteral("Create"))->click();
        });
        p.window.findChild<QAction*>(QStringLiteral("CreateCueFile"))->trigger();
        EXPECT_TRUE(files.Shown());
        EXPECT_TRUE(name.Shown());
        EXPECT_TRUE(options.Shown());
        p.window.close();
    }
}

}  // namespace
}  // namespace nv
