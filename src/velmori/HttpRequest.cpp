#include "velmori/HttpRequest.h"

#include "support/HttpText.h"

namespace velmori {
namespace {

using nv::http::HasControl;
using nv::http::IsTargetText;
using nv::http::IsToken;

HttpParse Refuse(int status) {
    HttpParse p;
    p.state = HttpParse::State::Refused;
    p.status = status;
    return p;
}

// The line starting at `from` without its line end; `next` is where the following one starts.
// False when no line end has arrived yet.
bool LineAt(const QByteArray& buffer, qsizetype from, QByteArray& line, qsizetype& next) {
    const qsizetype lf = buffer.indexOf('\n', from);
    if (lf < 0) return false;
    qsizetype end = lf;
    if (end > from && buffer[end - 1] == '\r') --end;
    line = buffer.mid(from, end - from);
    next = lf + 1;
    return true;
}

}  // namespace

QByteArray HttpRequest::Header(const QByteArray& lowerName) const {
    for (const auto& h : headers)
        if (h.first == lowerName) return h.second;
    return QByteArray();
}

HttpParse ParseHttpRequest(const QByteArray& buffer, const HttpLimits& limits) {
    qsizetype pos = 0;
    // Blank lines before a request are allowed (and ignored) once, as after a previous body.
    while (pos < buffer.size() && pos < 4 && (buffer[pos] == '\r' || buffer[pos] == '\n'))
        ++pos;

    QByteArray line;
    qsizetype next = 0;
    if (!LineAt(buffer, pos, line, next)) {
        if (buffer.size() - pos > limits.maxRequestLine) return Refuse(414);
        return HttpParse{};
    }
    if (line.size() > limits.maxRequestLine) return Refuse(414);

    HttpParse out;
    HttpRequest& r = out.request;
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3) return Refuse(400);
    r.method = parts[0];
    r.target = parts[1];
    r.version = parts[2];
    if (!IsToken(r.method)) return Refuse(400);
    if (!r.version.startsWith("HTTP/")) return Refuse(400);
    if (r.version != "HTTP/1.1" && r.version != "HTTP/1.0") return Refuse(505);
    if (r.target.isEmpty() || r.target[0] != '/' || !IsTargetText(r.target)) return Refuse(400);

    pos = next;
    for (;;) {
        if (pos > limits.maxHeadBytes) return Refuse(431);
        if (!LineAt(buffer, pos, line, next)) {
            if (buffer.size() > limits.maxHeadBytes) return Refuse(431);
            return HttpParse{};
        }
        if (next > limits.maxHeadBytes) return Refuse(431);
        pos = next;
        if (line.isEmpty()) break;
        // A folded line continues the previous header; nothing we serve needs that, and it hides
        // headers from one reader that another sees.
        if (line[0] == ' ' || line[0] == '\t') return Refuse(400);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return Refuse(400);
        const QByteArray name = line.left(colon);
        if (!IsToken(name)) return Refuse(400);
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (HasControl(value)) return Refuse(400);
        if (r.headers.size() >= limits.maxHeaders) return Refuse(431);
        r.headers.append({name.toLower(), value});
    }
    if (r.version == "HTTP/1.1" && r.Header("host").isEmpty()) return Refuse(400);
    if (r.method != "GET" && r.method != "HEAD") return Refuse(405);
    out.state = HttpParse::State::Complete;
    out.consumed = pos;
    return out;
}

}  // namespace velmori
