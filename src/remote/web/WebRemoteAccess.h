#pragma once
// Who may run the show from a browser. The page's address carries a random key ("?key=..."),
// which the page passes on when it opens its WebSocket connection; a connection without the key,
// with a wrong one, or opened by a page from another site (its Origin is not the web remote's
// own page on this machine) is refused. Without this anyone on the network could fire cues. The
// check can be switched off in the settings for a closed show network with older pages.
//
// Threads: pure functions, any thread (NewAccessKey uses the system's random source).
#include <QString>
#include <QStringList>
#include <QUrl>

namespace nv::web {

struct AccessRules {
    bool check = true;
    QString key;
    // The port the page is served on: its Origin is "http://<this machine>:<port>".
    int pagePort = 8880;
    // Names and addresses of this machine that a page's Origin may carry (lower case).
    QStringList localHosts;
};

enum class AccessVerdict { Allowed, MissingKey, WrongKey, ForeignOrigin };

// The "key" query item of a request URL (empty when there is none).
QString KeyOfUrl(const QUrl& url);

// An empty origin (a client that is no browser) is not foreign; the key still decides.
AccessVerdict CheckAccess(const AccessRules& rules, const QUrl& requestUrl, const QString& origin);

// What the log says about a refusal.
QString VerdictText(AccessVerdict verdict);
// What the refused page is told (the reason of its close frame), so the operator holding the
// phone learns what to do about it.
QString RefusalReason(AccessVerdict verdict);

// 32 hex digits from the system's random source.
QString NewAccessKey();

// "http://" + host + ":" + port + "/", with "?key=" + key when there is a key.
QString PageAddress(const QString& host, int port, const QString& key);

}  // namespace nv::web
