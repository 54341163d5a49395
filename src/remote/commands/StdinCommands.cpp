#include "remote/commands/StdinCommands.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <utility>

#include "support/Log.h"

namespace nv {
namespace {
// One read per readiness report; at most this much waits to be split into lines at a time.
constexpr qsizetype kReadChunk = 16 * 1024;
}  // namespace

StdinCommands::StdinCommands(std::function<void(const QString&)> onLine, int fd, std::function<void()> onEnd)
    : onLine_(std::move(onLine)), onEnd_(std::move(onEnd)), fd_(fd), alive_(std::make_shared<bool>(true)) {
    if (fd_ < 0 || ::fcntl(fd_, F_GETFD) == -1) {
        // No input at all (closed standard input): nothing will ever arrive.
        atEnd_ = true;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { ReadAvailable(); });
}

StdinCommands::~StdinCommands() {
    *alive_ = false;
    // Destroyed from a line's callback: the notifier is still emitting, so it goes later.
    if (notifier_ && delivering_) {
        notifier_->setEnabled(false);
        QObject::disconnect(notifier_.get(), nullptr, nullptr, nullptr);
        notifier_.release()->deleteLater();
    }
}

void StdinCommands::ReadAvailable() {
    if (delivering_ || atEnd_) return;
    char buffer[kReadChunk];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return;
        LogIfEnabled(QStringLiteral("Stdin read error: ") + QString::fromLocal8Bit(std::strerror(errno)));
        Finish();
        return;
    }
    if (n == 0) {
        // A last line without a line end still counts.
        if (!partial_.isEmpty() && !discarding_) lines_.push_back(std::exchange(partial_, {}));
        if (!DeliverLines()) return;
        Finish();
        return;
    }
    Take(buffer, n);
    DeliverLines();
}

void StdinCommands::Take(const char* data, qsizetype size) {
    qsizetype start = 0;
    while (start < size) {
        const char* end = static_cast<const char*>(std::memchr(data + start, '\n', size - start));
        const qsizetype stop = end ? end - data : size;
        if (!discarding_) {
            partial_.append(data + start, stop - start);
            // A line end still to come may be CR LF, so the CR is not counted against the limit.
            const qsizetype length = partial_.endsWith('\r') ? partial_.size() - 1 : partial_.size();
            if (length > kMaxLineBytes) {
                partial_.clear();
                partial_.squeeze();
                discarding_ = true;
                ++dropped_;
                LogIfEnabled(QStringLiteral("Stdin line longer than %1 bytes dropped").arg(kMaxLineBytes));
            }
        }
        if (!end) break;
        EndLine();
        start = stop + 1;
    }
}

void StdinCommands::EndLine() {
    if (discarding_) {
        discarding_ = false;
        return;
    }
    if (partial_.endsWith('\r')) partial_.chop(1);
    lines_.push_back(std::exchange(partial_, {}));
}

bool StdinCommands::DeliverLines() {
    const std::shared_ptr<bool> alive = alive_;
    delivering_ = true;
    if (notifier_) notifier_->setEnabled(false);
    while (!lines_.empty()) {
        const QString line = QString::fromUtf8(lines_.front());
        lines_.pop_front();
        if (onLine_) onLine_(line);
        if (!*alive) return false;
    }
    delivering_ = false;
    if (notifier_ && !atEnd_) notifier_->setEnabled(true);
    return true;
}

void StdinCommands::Finish() {
    if (atEnd_) return;
    atEnd_ = true;
    if (notifier_) notifier_->setEnabled(false);
    partial_.clear();
    lines_.clear();
    if (onEnd_) onEnd_();
}

}  // namespace nv
