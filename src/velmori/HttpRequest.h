#pragma once
// One HTTP/1.x request head read from the bytes a browser sent so far, within fixed limits: the
// page server answers GET and HEAD of small files and nothing else, so anything long, odd or
// unfinished is refused with the status that says why, before it costs memory.
//
// Threads: pure functions, any thread.
#include <QByteArray>
#include <QList>
#include <QPair>

#include "support/HttpText.h"

namespace velmori {

struct HttpLimits {
    qsizetype maxRequestLine = 2048;
    // The whole head: request line and header lines.
    qsizetype maxHeadBytes = 8192;
    int maxHeaders = 64;
};

struct HttpRequest {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case, values trimmed

    // The first header of that (lower-case) name, or empty.
    QByteArray Header(const QByteArray& lowerName) const;
};

struct HttpParse {
    enum class State { Incomplete, Complete, Refused };
    State state = State::Incomplete;
    // With Refused: the status to answer (400, 405, 414, 431, 505).
    int status = 0;
    HttpRequest request;
    // With Complete: the bytes the head took.
    qsizetype consumed = 0;
};

// Reads the head at the start of `buffer` (lines end in CR LF or LF alone).
HttpParse ParseHttpRequest(const QByteArray& buffer, const HttpLimits& limits = {});

// The reason phrase of a status this server uses.
using nv::http::StatusText;

}  // namespace velmori
