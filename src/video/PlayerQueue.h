#pragma once
// What goes to one player (the main, the secondary, or the network players of a cue) in the order
// a player needs it. A cue's preparation opens its file at once; its "goto" and a start message
// fired before the player answered wait for that answer: "open" sends them, "error" drops the
// start (the player could not open the cue's file, so the start would show whatever it had
// before), and when no answer comes within the open wait they go anyway. Waiting is a state, not
// a loop: the selection, the Play path and remote commands go on meanwhile. A cue prepared while
// a start still waits opens its file only after that start went out, so the waiting cue is not
// replaced on the player before it plays. Commands for what plays now (pause, fades, stop) never
// pass through here.
//
// A player that is not connected gets its open when it connects (again); a start that waits for
// a player that does not come is dropped after the absence limit.
//
// Threads: main thread only; the timers run there.
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>

namespace nv::video {

class PlayerQueue {
  public:
    struct Timing {
        int openWaitMs = 4000;
        int absentLimitMs = 15000;
    };
    // Sends a command to the player (the mask is for the network players' queue).
    using Sender = std::function<void(const QString& command, int mask)>;

    PlayerQueue(QString name, Sender send, std::function<bool()> connected, Timing timing);
    PlayerQueue(const PlayerQueue&) = delete;
    PlayerQueue& operator=(const PlayerQueue&) = delete;

    // The cue on `row` is prepared: `open` now (or behind a waiting start), `go` (may be empty)
    // once the player answered. An open not answered yet is replaced by the new one.
    void Prepare(int row, const QString& open, const QString& go, int mask = 0);
    // A command in the queue's order: now when nothing waits, else behind what waits. `row` is the
    // cue it starts (-1 for none), named when it has to be dropped.
    void Send(int row, const QString& command, int mask = 0);

    // Nothing waits for the player.
    bool Idle() const { return items_.empty(); }
    // A start (or another ordered command) waits.
    bool StartWaiting() const;
    // The row of the cue whose open is out and not answered yet (-1 none).
    int OpeningRow() const;

    // The player answered "open", or "error".
    void Opened();
    void Failed(const QString& why);
    // Stop and Stop All: what waits to start is dropped; an open that is out stays.
    void DropStarts(const QString& why);
    // A new show: nothing of the old one waits any more (nothing is told).
    void Clear();
    // The player's link came or went.
    void Connected();
    void Disconnected();

    // A waiting start was dropped: its row and why.
    std::function<void(int row, const QString& why)> onDropped;
    // The open wait ran out and what waited went anyway.
    std::function<void()> onTimedOut;
    // Nothing waits any more (the last open was answered, or given up).
    std::function<void()> onIdle;

  private:
    struct Item {
        bool prepare = false;  // an open with its goto, else a plain command
        int row = -1;
        QString command;  // the open, or the command
        QString go;
        int mask = 0;
        bool sent = false;
    };
    void Advance();
    void SendOpen(Item& item);
    void ArmAbsence();

    QString name_;
    Sender send_;
    std::function<bool()> connected_;
    Timing timing_;
    std::deque<Item> items_;
    QTimer openWait_;
    QTimer absence_;
};

}  // namespace nv::video
