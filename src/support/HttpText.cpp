/*
 * Byte-level checks on a request head and the reason phrases for status codes, all pure functions.
 */
#include "support/HttpText.h"

namespace nv::http {
namespace {

bool IsTokenChar(char c) {
    // Token characters are letters, digits and the listed symbols; blanks, separators such as ':'
    // or '/', and bytes above 127 fail.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return QByteArray("!#$%&'*+-.^_`|~").contains(c);
}

}  // namespace

bool IsToken(const QByteArray& s) {
    if (s.isEmpty()) return false;
    for (char c : s)
        if (!IsTokenChar(c)) return false;
    return true;
}

bool IsTargetText(const QByteArray& s) {
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        // Space and everything below it, DEL, and every byte with the high bit set fail; an empty
        // target passes.
        if (u <= 0x20 || u >= 0x7F) return false;
    }
    return true;
}

bool HasControl(const QByteArray& s) {
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        // Tab is the only control allowed in a value; DEL counts as a control.
        if ((u < 0x20 && u != '\t') || u == 0x7F) return true;
    }
    return false;
}

QByteArray StatusText(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 414:
            return "URI Too Long";
        case 426:
            return "Upgrade Required";
        case 431:
            return "Request Header Fields Too Large";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Error";
    }
}

}  // namespace nv::http
