/*
 * Runs the node script as a child process and exchanges one JSON object per line with it. Send
 * stamps each request with a fresh id and writes it to stdin. ReadAnswers splits stdout into lines
 * and files each answer under its id, and Wait pumps events until its id appears, then removes
 * that answer. Answers for other ids stay buffered, so several requests can be outstanding at
 * once. All stderr is kept in err_ for error messages.
 */
#include "BrowserDriver.h"

#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcessEnvironment>

#include "TestEventLoop.h"

namespace nv::test {

QString BrowserDriver::ScriptFolder() {
    const QString folder = QStringLiteral(NV_WEB_TEST_FOLDER);
    // Empty means the set-up is incomplete: either the playwright-core package or
    // /usr/bin/chromium is missing.
    if (!QFileInfo::exists(folder + QStringLiteral("/node_modules/playwright-core/package.json")))
        return QString();
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/chromium"))) return QString();
    return folder;
}

BrowserDriver::BrowserDriver(const QString& profileFolder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The profile folder reaches the script through NV_PROFILE. The start is not waited on here;
    // Ready does that.
    env.insert(QStringLiteral("NV_PROFILE"), profileFolder);
    node_.setProcessEnvironment(env);
    node_.setWorkingDirectory(ScriptFolder());
    node_.start(QStringLiteral("node"), {QStringLiteral("browser-driver.mjs")});
}

BrowserDriver::~BrowserDriver() {
    if (node_.state() == QProcess::NotRunning) return;
    QJsonObject quit{{"op", "quit"}};
    QString error;
    // A quit request goes out first; if node has not exited 3 s later, it is killed by its pid.
    Call(quit, 5000, &error);
    if (!node_.waitForFinished(3000)) {
        ::kill(static_cast<pid_t>(node_.processId()), SIGKILL);
        node_.waitForFinished(3000);
    }
}

void BrowserDriver::ReadAnswers() {
    out_ += node_.readAllStandardOutput();
    err_ += node_.readAllStandardError();
    for (;;) {
        const qsizetype nl = out_.indexOf('\n');
        // A partial last line stays in out_ until the rest arrives. A line without an id is filed
        // under -1, and a repeated id overwrites the earlier answer.
        if (nl < 0) break;
        const QJsonObject answer = QJsonDocument::fromJson(out_.left(nl)).object();
        out_.remove(0, nl + 1);
        answers_[answer.value("id").toInt(-1)] = answer;
    }
}

bool BrowserDriver::Ready(QString* why) {
    if (!node_.waitForStarted(10000)) {
        *why = QStringLiteral("node did not start: ") + node_.errorString();
        return false;
    }
    QString error;
    // Ids start at 1, so id 0 is never sent; this waits for the script's own first answer, which
    // it files under id 0.
    Wait(0, 30000, &error);
    if (error.isEmpty()) return true;
    *why = error + QStringLiteral("\n") + QString::fromUtf8(err_);
    return false;
}

int BrowserDriver::Send(QJsonObject request) {
    const int id = nextId_++;
    request.insert("id", id);
    node_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    return id;
}

QJsonValue BrowserDriver::Wait(int id, int timeoutMs, QString* error) {
    QElapsedTimer t;
    t.start();
    while (answers_.find(id) == answers_.end() && t.elapsed() < timeoutMs &&
           node_.state() == QProcess::Running) {
        node_.waitForReadyRead(5);
        ReadAnswers();
        PumpFor(1);
    }
    ReadAnswers();
    const auto it = answers_.find(id);
    if (it == answers_.end()) {
        if (error)
            *error = QStringLiteral("no answer from the browser driver; it said: ") + QString::fromUtf8(err_);
        return QJsonValue();
    }
    const QJsonObject answer = it->second;
    answers_.erase(it);
    if (!answer.value("ok").toBool()) {
        if (error) *error = answer.value("error").toString();
        return QJsonValue();
    }
    if (error) error->clear();
    return answer.value("value");
}

QJsonValue BrowserDriver::Call(QJsonObject request, int timeoutMs, QString* error) {
    return Wait(Send(std::move(request)), timeoutMs, error);
}

}  // namespace nv::test
