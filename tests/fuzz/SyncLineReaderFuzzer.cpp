// libFuzzer target for the reader that cuts the play-button sync's TCP stream into lines. The first
// byte sets the line limit (small limits reach the dropping of long lines within the input size),
// the second seeds how the rest is cut into chunks, as the socket would hand it over; the rest is
// the stream.
// Besides "no crash, no sanitizer report" it checks the reader against a plain reading of the
// stream cut at every LF:
//  - the lines come out in order, each with its LF and nothing after it, exactly those whose
//    length (LF included) is within the limit;
//  - every longer line is counted as dropped once, an unfinished one at the end too;
//  - what waits for its end is the unfinished tail when within the limit, else nothing;
//  - the cutting into chunks changes nothing, and Clear leaves a reader as good as new;
// and that each line reads as the text the command processor gets.
#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "remote/link/SyncLineReader.h"

namespace {

using nv::SyncLineReader;

void Check(bool condition) {
    if (!condition) std::abort();
}

struct Outcome {
    QList<QByteArray> lines;
    int dropped = 0;
    qsizetype pending = 0;
};

// The stream read plainly: cut at every LF.
Outcome Expected(const QByteArray& stream, qsizetype max) {
    Outcome o;
    qsizetype start = 0;
    while (start < stream.size()) {
        const qsizetype lf = stream.indexOf('\n', start);
        if (lf < 0) {
            const qsizetype tail = stream.size() - start;
            if (tail > max)
                ++o.dropped;
            else
                o.pending = tail;
            break;
        }
        const QByteArray line = stream.mid(start, lf + 1 - start);
        if (line.size() > max)
            ++o.dropped;
        else
            o.lines.append(line);
        start = lf + 1;
    }
    return o;
}

// Feeds `stream` in chunks whose sizes come from `seed` (0: all at once).
Outcome Read(SyncLineReader& reader, const QByteArray& stream, std::uint32_t seed) {
    Outcome o;
    qsizetype at = 0;
    std::uint32_t state = seed * 2654435761u + 1;
    while (at < stream.size()) {
        qsizetype n = stream.size() - at;
        if (seed != 0) {
            state = state * 1103515245u + 12345u;
            n = std::min<qsizetype>(n, 1 + (state >> 16) % 97);
        }
        const QList<QByteArray> lines = reader.Feed(stream.mid(at, n));
        o.lines += lines;
        o.dropped += reader.TakeDroppedCount();
        Check(reader.TakeDroppedCount() == 0);
        Check(reader.Pending() <= reader.MaxLineBytes());
        at += n;
    }
    o.pending = reader.Pending();
    return o;
}

bool Same(const Outcome& a, const Outcome& b) {
    return a.lines == b.lines && a.dropped == b.dropped && a.pending == b.pending;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const qsizetype max = (data[0] & 0x80) ? SyncLineReader::kMaxLineBytes : 1 + (data[0] & 0x7F);
    const std::uint32_t seed = data[1];
    const QByteArray stream(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));

    const Outcome expected = Expected(stream, max);
    SyncLineReader chunked(max);
    const Outcome got = Read(chunked, stream, seed);
    Check(Same(got, expected));
    SyncLineReader whole(max);
    Check(Same(Read(whole, stream, 0), expected));

    for (const QByteArray& line : got.lines) {
        Check(line.size() <= max && line.endsWith('\n') && line.indexOf('\n') == line.size() - 1);
        // What the command processor is handed: the line as UTF-8 text, its end included.
        const QString text = QString::fromUtf8(line);
        Check(text.endsWith(QLatin1Char('\n')));
    }

    // Cleared in any state (inside an over-long line too), the reader starts afresh.
    chunked.Clear();
    Check(chunked.Pending() == 0 && chunked.TakeDroppedCount() == 0);
    const QList<QByteArray> after = chunked.Feed(QByteArrayLiteral("\n"));
    Check(after.size() == 1 && after.front() == "\n");
    return 0;
}
