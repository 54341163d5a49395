/*
 * Decides whether a WebSocket request may control the show and supplies the key and texts that go
 * with that decision. CheckAccess looks first at the request's Origin, then at the key query item
 * read by KeyOfUrl. NewAccessKey creates the key that PageAddress puts into the page's address,
 * and VerdictText and RefusalReason turn a verdict into log and close-frame wording.
 */
#include "remote/web/WebRemoteAccess.h"

#include <QRandomGenerator>
#include <QUrlQuery>

namespace nv::web {
namespace {

// Compares every character whatever the first difference, so the time taken says nothing about
// how much of a guessed key was right.
bool SameKey(const QString& a, const QString& b) {
    // Differing lengths return early, so only the key's length can be told from the timing.
    if (a.size() != b.size()) return false;
    unsigned diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned>(a[i].unicode() ^ b[i].unicode());
    return diff == 0;
}

bool OriginIsOurPage(const AccessRules& rules, const QString& origin) {
    // StrictMode makes a malformed origin invalid instead of correcting it.
    const QUrl url(origin, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http")) return false;
    if (url.port(80) != rules.pagePort) return false;
    // Hosts are compared in lower case; the loopback names always count as this machine, other
    // names only when listed in localHosts.
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") ||
        host == QLatin1String("::1"))
        return true;
    return rules.localHosts.contains(host);
}

}  // namespace

QString KeyOfUrl(const QUrl& url) {
    return QUrlQuery(url).queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded);
}

AccessVerdict CheckAccess(const AccessRules& rules, const QUrl& requestUrl, const QString& origin) {
    // With checking switched off every request gets in, with or without a key.
    if (!rules.check) return AccessVerdict::Allowed;
    // The origin is checked before the key, so a foreign page is refused as foreign even when it
    // carries the right key.
    if (!origin.isEmpty() && !OriginIsOurPage(rules, origin)) return AccessVerdict::ForeignOrigin;
    const QString key = KeyOfUrl(requestUrl);
    if (key.isEmpty()) return AccessVerdict::MissingKey;
    // An empty configured key refuses every key.
    if (rules.key.isEmpty() || !SameKey(key, rules.key)) return AccessVerdict::WrongKey;
    return AccessVerdict::Allowed;
}

QString VerdictText(AccessVerdict verdict) {
    switch (verdict) {
        case AccessVerdict::Allowed:
            return QStringLiteral("allowed");
        case AccessVerdict::MissingKey:
            return QStringLiteral("no key in its address");
        case AccessVerdict::WrongKey:
            return QStringLiteral("a wrong key in its address");
        case AccessVerdict::ForeignOrigin:
            return QStringLiteral("opened by a page from another site");
    }
    // A value outside the enumerators gives an empty text.
    return QString();
}

QString RefusalReason(AccessVerdict verdict) {
    switch (verdict) {
        case AccessVerdict::Allowed:
            return QString();
        case AccessVerdict::MissingKey:
            return QStringLiteral("no key: open the address the show program shows, key included");
        case AccessVerdict::WrongKey:
            return QStringLiteral("wrong key: open the address the show program shows now");
        case AccessVerdict::ForeignOrigin:
            return QStringLiteral("not the show's own page: open it from the show program's address");
    }
    return QString();
}

QString NewAccessKey() {
    QString key;
    for (int i = 0; i < 4; ++i)
        key += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return key;
}

QString PageAddress(const QString& host, int port, const QString& key) {
    QString address =
        QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(port) + QLatin1Char('/');
    // The key is appended without percent-encoding; keys from NewAccessKey consist of hex digits
    // only.
    if (!key.isEmpty()) address += QStringLiteral("?key=") + key;
    return address;
}

}  // namespace nv::web
