/*
 * Keeps one player's ordered commands in a deque whose front decides: a prepare item (an open with
 * its goto) holds everything behind it until Opened, Failed or the open-wait timer, while plain
 * commands go out as soon as they reach the front. Advance drains the front and calls onIdle when
 * the deque empties. The open-wait timer is started when an open is sent; the absence timer runs
 * while a plain command waits and the player is not connected, and drops those commands when it
 * expires.
 */
#include "video/PlayerQueue.h"

#include <algorithm>

#include "support/Log.h"

namespace nv::video {

PlayerQueue::PlayerQueue(QString name, Sender send, std::function<bool()> connected, Timing timing)
    : name_(std::move(name)), send_(std::move(send)), connected_(std::move(connected)), timing_(timing) {
    openWait_.setSingleShot(true);
    absence_.setSingleShot(true);
    // On expiry, with a sent open still at the front and the player connected, the queue acts as
    // if the player had answered "open": its goto and what waits behind it go out.
    QObject::connect(&openWait_, &QTimer::timeout, [this] {
        if (items_.empty() || !items_.front().prepare || !items_.front().sent) return;
        if (!connected_()) return;  // it went away: its open goes again when it is back
        if (onTimedOut) onTimedOut();
        Opened();
    });
    QObject::connect(&absence_, &QTimer::timeout, [this] {
        // Drops only when the player is still away and a plain command still waits; the opens stay
        // queued.
        if (connected_() || !StartWaiting()) return;
        DropStarts(name_ + QStringLiteral(" is not connected"));
    });
}

bool PlayerQueue::StartWaiting() const {
    return std::any_of(items_.begin(), items_.end(), [](const Item& i) { return !i.prepare; });
}

int PlayerQueue::OpeningRow() const {
    if (items_.empty() || !items_.front().prepare || !items_.front().sent) return -1;
    return items_.front().row;
}

// Without a connection the open stays marked unsent, and Advance (from Connected) sends it later.
void PlayerQueue::SendOpen(Item& item) {
    if (!connected_()) {
        item.sent = false;
        return;
    }
    send_(item.command, item.mask);
    item.sent = true;
    openWait_.start(timing_.openWaitMs);
}

void PlayerQueue::Prepare(int row, const QString& open, const QString& go, int mask) {
    Item item{true, row, open, go, mask, false};
    // Only an open at the back is replaced. Example: [open A sent] plus Prepare B gives [open B
    // sent], sent at once with the wait restarted; [open A sent, start, open C] plus Prepare D
    // gives [open A, start, open D], and D leaves when it reaches the front.
    if (!items_.empty() && items_.back().prepare) {
        // An open nobody waits on yet is simply replaced by the newer one.
        const bool out = items_.size() == 1 && items_.back().sent;
        items_.back() = item;
        if (out) SendOpen(items_.back());
        return;
    }
    items_.push_back(item);
    Advance();
}

void PlayerQueue::Send(int row, const QString& command, int mask) {
    items_.push_back(Item{false, row, command, {}, mask, false});
    Advance();
    // The absence timer is armed only when a plain command is still left after Advance, that is,
    // behind an open.
    if (StartWaiting()) ArmAbsence();
}

void PlayerQueue::ArmAbsence() {
    if (!connected_() && !absence_.isActive()) absence_.start(timing_.absentLimitMs);
}

// Stops at the first prepare item, sending it if it is not out yet; an empty deque stops both
// timers and reports idle.
void PlayerQueue::Advance() {
    while (!items_.empty()) {
        Item& head = items_.front();
        if (head.prepare) {
            if (!head.sent) SendOpen(head);
            return;
        }
        send_(head.command, head.mask);
        items_.pop_front();
    }
    openWait_.stop();
    absence_.stop();
    if (onIdle) onIdle();
}

void PlayerQueue::Opened() {
    if (items_.empty() || !items_.front().prepare || !items_.front().sent) return;
    // Copied before the pop so its goto can still be sent once the front is gone.
    const Item done = items_.front();
    items_.pop_front();
    openWait_.stop();
    if (!done.go.isEmpty()) send_(done.go, done.mask);
    Advance();
}

void PlayerQueue::Failed(const QString& why) {
    if (items_.empty() || !items_.front().prepare || !items_.front().sent) return;
    items_.pop_front();
    openWait_.stop();
    // The starts behind it would play whatever the player had open before.
    while (!items_.empty() && !items_.front().prepare) {
        const int row = items_.front().row;
        items_.pop_front();
        if (onDropped) onDropped(row, why);
    }
    Advance();
}

void PlayerQueue::DropStarts(const QString& why) {
    std::deque<Item> kept;
    for (const Item& i : items_) {
        if (i.prepare) {
            kept.push_back(i);
        } else if (onDropped) {
            onDropped(i.row, why);
        }
    }
    // Of the opens only the newest counts now (one already out stays out when it is that one).
    if (kept.size() > 1) {
        Item newest = kept.back();
        newest.sent = false;
        kept.assign(1, newest);
    }
    items_ = std::move(kept);
    absence_.stop();
    Advance();
}

void PlayerQueue::Clear() {
    items_.clear();
    openWait_.stop();
    absence_.stop();
}

void PlayerQueue::Connected() {
    absence_.stop();
    if (!items_.empty() && items_.front().prepare) {
        // Whatever was sent before went to a player that is gone.
        items_.front().sent = false;
    }
    Advance();
}

void PlayerQueue::Disconnected() {
    openWait_.stop();
    // The open at the front is marked unsent so that Connected sends it again to the returning
    // player.
    if (!items_.empty() && items_.front().prepare) items_.front().sent = false;
    if (StartWaiting()) ArmAbsence();
}

}  // namespace nv::video
