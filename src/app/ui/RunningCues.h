#pragma once
// The running cues at a glance, beside the transport: one line per cue that is playing or paused,
// with its line number and name, the time played and the time left, and a bar of how far it has
// come. Sound cues are measured from their chains; other running cues (delays, video) show the
// times the run timer writes into the list. Read from the show every fifth of a second.
//
// Threads: main thread only.
#include <QWidget>
#include <vector>

class QLabel;
class QProgressBar;
class QTimer;
class QVBoxLayout;

namespace nv {

class ShowControl;
struct SchemeColours;

class RunningCues : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kShownAtMost = 6;

    RunningCues(ShowControl& show, QWidget* parent);

    void SetColours(const SchemeColours& colours);
    // Reads the show now (the timer does it on its own).
    void Refresh();

    struct Entry {
        int row = -1;
        QString name;
        double played = 0;  // seconds, -1 when unknown
        double left = 0;    // seconds, -1 when unknown
        bool paused = false;
        QString playedText, leftText;
    };
    // What the panel shows, in list order.
    std::vector<Entry> Entries() const;

  private:
    struct Line {
        QWidget* box;
        QLabel* name;
        QLabel* times;
        QProgressBar* bar;
    };

    ShowControl& show_;
    QVBoxLayout* layout_;
    QLabel* idle_;
    std::vector<Line> lines_;
    QTimer* timer_;
};

}  // namespace nv
