// The rules of MIDI input against a recording show: which rows notes and program changes select,
// what they fire, and that messages are taken one notification at a time.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "RecordingShow.h"
#include "remote/midi/MidiInputHandler.h"
#include "remote/midi/MidiInputQueue.h"

namespace nv {
namespace {

class MidiInput : public ::testing::Test {
  protected:
    // show, queue and laterAsked are declared before handler, so they exist when it takes them;
    // the body then sets rows and selection.
    MidiInput() : handler(show, queue, [this] { ++laterAsked; }) {
        show.rows = 10;
        show.selected = 0;
    }
    // A failed ASSERT here only leaves this helper, not the calling test.
    void Push(std::vector<MidiShortMessage> messages) {
        for (const auto& m : messages)
            ASSERT_TRUE(queue.Push(m));
    }
    // Notifications until the queue is empty, as the port's wake-ups and the handler's own
    // requests would bring them.
    void Drain() {
        // Capped at 100 turns, so a handler that leaves messages queued cannot keep the loop
        // going.
        for (int i = 0; i < 100 && !queue.Empty(); ++i)
            handler.Notification();
    }

    test::RecordingShow show;
    MidiInputQueue queue;
    int laterAsked = 0;
    MidiInputHandler handler;
};

TEST_F(MidiInput, EachMessageDoesWhatItsRuleSays) {
    struct Case {
        const char* name;
        int selected;
        MidiShortMessage message;
        QStringList calls;
    } cases[] = {
        {"note on plays its line", 0, {0x90, 5, 100}, {"SelectAndPrepare 4", "Go midi"}},
        {"note on for the selected line", 4, {0x90, 5, 100}, {"SelectAndPrepare 4", "Go midi"}},
        {"note past the end plays line 1",
         3,
         {0x90, 200, 100},
         {"SelectOnly 0", "SelectAndPrepare 0", "Go midi"}},
        {"note 0 plays line 1", 3, {0x90, 0, 1}, {"SelectOnly 0", "SelectAndPrepare 0", "Go midi"}},
        {"program change selects only", 0, {0xC0, 3, 0}, {"SelectAndPrepare 2"}},
        {"note off at velocity 0 pauses", 0, {0x80, 5, 0}, {"SelectAndPrepare 4", "PauseRow 4"}},
        {"note off on the selected line", 4, {0x80, 5, 64}, {"StopAndRewind 4"}},
        {"note off at velocity 64 stops", 0, {0x80, 5, 64}, {"SelectAndPrepare 4", "StopAndRewind 4"}},
        {"note on at velocity 0 is a note off", 4, {0x90, 5, 0}, {"PauseRow 4"}},
        {"note off past the end stops nothing", 3, {0x80, 99, 64}, {"SelectOnly 0", "SelectAndPrepare 0"}},
        {"all notes off", 6, {0xB0, 123, 0}, {"StopAll", "SelectAndPrepare 6"}},
        {"another controller", 6, {0xB0, 7, 100}, {}},
        {"another channel", 0, {0x91, 5, 100}, {}},
        {"pitch bend", 0, {0xE0, 0, 64}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show.calls.clear();
        show.selected = c.selected;
        Push({c.message});
        // One message, one notification, and the queue must be empty after.
        handler.Notification();
        EXPECT_EQ(show.calls, c.calls);
        EXPECT_TRUE(queue.Empty());
    }
}

TEST_F(MidiInput, TheChannelSettingChoosesWhatIsHeard) {
    // Channel 3 hears status bytes whose low nibble is 2: 0x92 note 2 selects row 1, and 0x90 is
    // dropped.
    handler.SetChannel(3);
    Push({{0x90, 1, 100}, {0x92, 2, 100}});
    Drain();
    EXPECT_EQ(show.calls, (QStringList{"SelectAndPrepare 1", "Go midi"}));

    show.calls.clear();
    handler.SetChannel(0);  // every channel
    // 0x9F note 3 and 0xC5 program 4 give rows 2 and 3.
    Push({{0x9F, 3, 100}, {0xC5, 4, 0}});
    Drain();
    EXPECT_EQ(show.calls, (QStringList{"SelectAndPrepare 2", "Go midi", "SelectAndPrepare 3"}));
}

TEST_F(MidiInput, OneHandledMessagePerNotification) {
    // Unheard messages are taken and dropped on the way to the first one a rule matches.
    Push({{0xB0, 7, 1}, {0x91, 1, 1}, {0x90, 2, 100}, {0x90, 3, 100}});
    handler.Notification();
    EXPECT_EQ(show.calls, (QStringList{"SelectAndPrepare 1", "Go midi"}));
    EXPECT_EQ(laterAsked, 1) << "a message is left: the handler asks for another turn";
    handler.Notification();
    EXPECT_EQ(show.calls, (QStringList{"SelectAndPrepare 1", "Go midi", "SelectAndPrepare 2", "Go midi"}));
    EXPECT_TRUE(queue.Empty());
    // The second turn empties the queue, so no further turn is asked for.
    EXPECT_EQ(laterAsked, 1);
}

TEST_F(MidiInput, AProgramChangeToNoRowLeavesLineOneUnpreparedAndGoesOn) {
    Push({{0xC0, 50, 0}, {0xC0, 2, 0}});
    handler.Notification();
    EXPECT_EQ(show.calls, (QStringList{"SelectOnly 0", "SelectAndPrepare 1"}));
}

TEST_F(MidiInput, NothingHappensBeforeAShowIsLoadedAndTheEarlyNotesAreNotKept) {
    // Messages taken before a show is loaded are dropped, not held for later.
    show.loaded = false;
    Push({{0x90, 1, 100}, {0xC0, 2, 0}});
    handler.Notification();
    EXPECT_TRUE(show.calls.isEmpty());
    show.loaded = true;
    handler.Notification();
    EXPECT_TRUE(show.calls.isEmpty());
}

TEST_F(MidiInput, AnEmptyShowFiresNothing) {
    show.rows = 0;
    Push({{0x90, 1, 100}, {0x80, 1, 0}, {0xC0, 1, 0}});
    Drain();
    EXPECT_TRUE(show.calls.isEmpty()) << show.calls.join(", ").toStdString();
}

TEST_F(MidiInput, ANotificationDuringTheWaitsOfAnotherIsTakenUpAfterIt) {
    // The real selection waits with events running; a port notification arrives in there.
    int nested = 0;
    // The first select re-enters the handler, as a port notification arriving during the
    // selection's wait would.
    show.duringSelect = [&] {
        if (nested++ == 0) handler.Notification();
    };
    Push({{0x90, 1, 100}, {0x90, 2, 100}});
    handler.Notification();
    EXPECT_EQ(show.calls, (QStringList{"SelectAndPrepare 0", "Go midi"}))
        << "the second note must not run inside the first one's wait";
    // The nested call runs nothing and becomes one request for a later turn.
    EXPECT_EQ(laterAsked, 1);
    show.duringSelect = nullptr;
    handler.Notification();
    EXPECT_EQ(show.calls, (QStringList{"SelectAndPrepare 0", "Go midi", "SelectAndPrepare 1", "Go midi"}));
}

TEST(MidiInputQueue, AFullQueueCountsWhatItTurnsAway) {
    MidiInputQueue q;
    for (std::size_t i = 0; i < MidiInputQueue::kCapacity; ++i)
        ASSERT_TRUE(q.Push({0x90, static_cast<std::uint8_t>(i % 128), 1}));
    EXPECT_FALSE(q.Push({0x90, 1, 1}));
    EXPECT_FALSE(q.Push({0x90, 1, 1}));
    // TakeDropped reports the two turned-away pushes and resets.
    EXPECT_EQ(q.TakeDropped(), 2u);
    EXPECT_EQ(q.TakeDropped(), 0u);
    // Pop gives the oldest message and frees one slot for the next push.
    EXPECT_EQ(q.Pop()->data1, 0);
    EXPECT_TRUE(q.Push({0x90, 5, 1}));
}

TEST(MidiInputQueue, MessagesCrossThreadsInOrder) {
    MidiInputQueue q;
    constexpr int kCount = 200000;
    // The producer retries while the queue is full, so every message is pushed eventually.
    std::thread producer([&] {
        for (int i = 0; i < kCount;) {
            // data1 and data2 hold i in two 7-bit fields, so order is checkable past 128; i = 300
            // gives 44 and 2.
            if (q.Push(
                    {0x90, static_cast<std::uint8_t>(i % 128), static_cast<std::uint8_t>((i / 128) % 128)}))
                ++i;
        }
    });
    int next = 0;
    // The consumer spins on Pop and must see the push order.
    while (next < kCount) {
        if (const auto m = q.Pop()) {
            ASSERT_EQ(m->data1, next % 128);
            ASSERT_EQ(m->data2, (next / 128) % 128);
            ++next;
        }
    }
    producer.join();
    EXPECT_TRUE(q.Empty());
}

}  // namespace
}  // namespace nv
