/*
 * Tests StdinCommands by handing it the read end of a pipe or an opened file and pumping the event
 * loop until AtEnd() reports the input finished. Each test builds StdinCommands with a callback
 * that appends every delivered line to the fixture's `lines`. Some tests also pass an end callback
 * that counts into `ends`. The Pipe helper writes from its own thread, so the test thread keeps
 * pumping events while the reader drains the pipe. The cases cover line-end stripping, over-long
 * lines, one line at a time, destruction from inside the callback, redirected files and input that
 * is already closed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <string>
#include <thread>

#include "CommandTestApp.h"
#include "TempDir.h"
#include "remote/commands/StdinCommands.h"
#include "support/Delay.h"

namespace nv {
namespace {

// A pipe whose write end a thread fills and closes, as a terminal or a shell pipe would.
class Pipe {
  public:
    // pipe2 with O_CLOEXEC closes both ends on exec. If the call fails, ok_ stays false and both
    // descriptors stay -1, so the destructor closes nothing and each test stops at
    // ASSERT_TRUE(pipe.ok()).
    Pipe() {
        int fds[2];
        ok_ = ::pipe2(fds, O_CLOEXEC) == 0;
        if (ok_) {
            read_ = fds[0];
            write_ = fds[1];
        }
    }
    // The writer thread is joined before anything is closed, so the thread never writes to, or
    // closes, a descriptor the destructor has already closed. write_ is already -1 if the thread
    // closed it itself.
    ~Pipe() {
        if (writer_.joinable()) writer_.join();
        if (read_ >= 0) ::close(read_);
        if (write_ >= 0) ::close(write_);
    }
    bool ok() const { return ok_; }
    int readEnd() const { return read_; }

    // Writes everything from a thread (the pipe holds less than a long line), then closes the end
    // when `close` is set.
    void WriteAsync(std::string bytes, bool close = true) {
        // A previous writer is joined first, so two threads never write into the pipe at once.
        // This also means assigning to writer_ never replaces a joinable std::thread, which would
        // call std::terminate.
        if (writer_.joinable()) writer_.join();
        writer_ = std::thread([this, bytes = std::move(bytes), close] {
            std::size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n = ::write(write_, bytes.data() + done, bytes.size() - done);
                // Stops on an error or a zero-byte write, leaving the rest of `bytes` unwritten
                // rather than looping forever.
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            // Closing the write end is what lets the reader see end of input. With close=false the
            // pipe stays open for a later WriteAsync, as in ALineIsFinishedBeforeTheNextIsRead.
            if (close) {
                ::close(write_);
                write_ = -1;
            }
        });
    }

  private:
    bool ok_ = false;
    int read_ = -1;
    int write_ = -1;
    // The thread's lambda captures `this`, so the Pipe must outlive it; the destructor's join
    // guarantees that.
    std::thread writer_;
};

// `app` is declared before `pipe`, so it exists before the pipe and any StdinCommands made in a
// test body, and is destroyed after them.
class StdinCommandsTest : public ::testing::Test {
  protected:
    test::CommandTestApp app;
    Pipe pipe;
    QStringList lines;
    int ends = 0;
};

TEST_F(StdinCommandsTest, HandsOverEachLineWithoutItsLineEnd) {
    ASSERT_TRUE(pipe.ok());
    StdinCommands input([&](const QString& line) { lines << line; }, pipe.readEnd(), [&] { ++ends; });
    // Traced: "stop\n" gives "stop". "play 3\r\n" gives "play 3", with the CR before LF dropped.
    // The lone "\n" gives an empty line that is still delivered. "move\r+\n" keeps its inner CR,
    // because only a CR right before LF is removed. The text without a final line end is still
    // delivered when input ends.
    pipe.WriteAsync("stop\nplay 3\r\n\ngoto \xc3\xa9t\xc3\xa9\nmove\r+\nlast without end");
    ASSERT_TRUE(test::CommandTestApp::PumpUntil([&] { return input.AtEnd(); }, 10000));
    EXPECT_EQ(lines, (QStringList{"stop", "play 3", "", QString::fromUtf8("goto \xc3\xa9t\xc3\xa9"),
                                  "move\r+", "last without end"}));
    // The end callback fires exactly once, even though input ended in the middle of an
    // unterminated line.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(input.DroppedLines(), 0);
}

TEST_F(StdinCommandsTest, DropsTooLongLinesWhole) {
    ASSERT_TRUE(pipe.ok());
    StdinCommands input([&](const QString& line) { lines << line; }, pipe.readEnd());
    // A line of exactly kMaxLineBytes bytes is accepted, while one byte more is dropped whole, not
    // cut short. Three lines are dropped: tooLong, the CRLF-ended huge, and the trailing huge with
    // no line end. So only longest, "next" and "back" come through.
    const std::string longest(StdinCommands::kMaxLineBytes, 'a');
    const std::string tooLong(StdinCommands::kMaxLineBytes + 1, 'b');
    const std::string huge(3 * StdinCommands::kMaxLineBytes, 'c');
    pipe.WriteAsync(longest + "\r\n" + tooLong + "\nnext\n" + huge + "\r\nback\n" + huge);
    ASSERT_TRUE(test::CommandTestApp::PumpUntil([&] { return input.AtEnd(); }, 20000));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QString::fromStdString(longest));
    EXPECT_EQ(lines[1], "next");
    EXPECT_EQ(lines[2], "back");
    EXPECT_EQ(input.DroppedLines(), 3);
}

TEST_F(StdinCommandsTest, ALineIsFinishedBeforeTheNextIsRead) {
    ASSERT_TRUE(pipe.ok());
    int depth = 0;
    int deepest = 0;
    StdinCommands input(
        [&](const QString& line) {
            // `depth` counts callbacks still running. Delay(30) runs events while it waits, so if
            // another line were delivered from inside it, depth would reach 2 and `deepest` would
            // show it.
            deepest = std::max(deepest, ++depth);
            Delay(30);  // a command that waits with events running
            lines << line;
            --depth;
        },
        pipe.readEnd());
    // "one" is written with the pipe left open and handled first. Then "two" and "three" arrive in
    // one write, so "three" is already buffered while "two"'s callback is still waiting.
    pipe.WriteAsync("one\n", false);
    ASSERT_TRUE(test::CommandTestApp::PumpUntil([&] { return lines.size() == 1; }, 10000));
    pipe.WriteAsync("two\nthree\n");
    ASSERT_TRUE(test::CommandTestApp::PumpUntil([&] { return input.AtEnd(); }, 10000));
    EXPECT_EQ(lines, (QStringList{"one", "two", "three"}));
    EXPECT_EQ(deepest, 1);
}

TEST_F(StdinCommandsTest, MayBeDestroyedByItsOwnCallback) {
    ASSERT_TRUE(pipe.ok());
    std::unique_ptr<StdinCommands> input;
    input = std::make_unique<StdinCommands>(
        [&](const QString& line) {
            lines << line;
            // Resetting the unique_ptr destroys StdinCommands in the middle of delivering "quit".
            // The test requires that "b" is then never delivered and that nothing breaks
            // afterwards.
            if (line == "quit") input.reset();
        },
        pipe.readEnd());
    pipe.WriteAsync("a\nquit\nb\n");
    test::CommandTestApp::PumpUntil([&] { return !input; }, 10000);
    // Pumps 50 ms more so that any event still queued for the destroyed object would run and show
    // up as a delivered "b".
    test::CommandTestApp::PumpUntil([] { return false; }, 50);
    EXPECT_EQ(lines, (QStringList{"a", "quit"}));
}

TEST_F(StdinCommandsTest, ReadsARedirectedFile) {
    test::TempDir dir;
    const QString path = dir.write("commands.txt", "goto 2\r\nplay\n");
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        // The inner block destroys StdinCommands before ::close(fd), so the descriptor stays open
        // for the object's whole life. The CRLF in the file is stripped just as it is for a pipe.
        StdinCommands input([&](const QString& line) { lines << line; }, fd, [&] { ++ends; });
        EXPECT_TRUE(test::CommandTestApp::PumpUntil([&] { return input.AtEnd(); }, 10000));
    }
    ::close(fd);
    EXPECT_EQ(lines, (QStringList{"goto 2", "play"}));
    EXPECT_EQ(ends, 1);
}

TEST_F(StdinCommandsTest, ClosedInputEndsAtOnce) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    ::close(fds[1]);
    // Both pipe ends were closed first, so fds[0] is no longer open. AtEnd() must already be true
    // right after construction, and pumping 20 ms delivers no line.
    StdinCommands input([&](const QString& line) { lines << line; }, fds[0]);
    EXPECT_TRUE(input.AtEnd());
    test::CommandTestApp::PumpUntil([] { return false; }, 20);
    EXPECT_TRUE(lines.isEmpty());
}

}  // namespace
}  // namespace nv
