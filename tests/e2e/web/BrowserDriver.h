#pragma once
// Debian's Chromium, driven by playwright-core through a small node script (tests/web): each
// request is one JSON line to the script, each answer one JSON line back. Requests may overlap
// (Send, then Wait), so one test can wait on many pages at once. The browser runs headless with
// a fresh profile in a folder the test owns; it is closed at the end and its node process ended
// by its pid.
//
// Threads: one test thread; waits pump its events.
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <map>

namespace nv::test {

class BrowserDriver {
  public:
    // Where the script and its node_modules are; empty when the set-up has not installed them.
    static QString ScriptFolder();

    explicit BrowserDriver(const QString& profileFolder);
    ~BrowserDriver();
    BrowserDriver(const BrowserDriver&) = delete;
    BrowserDriver& operator=(const BrowserDriver&) = delete;

    // True once the browser is up; otherwise `why` says what it printed.
    bool Ready(QString* why);

    // One request; its answer's value, or `error` set (a null value).
    QJsonValue Call(QJsonObject request, int timeoutMs, QString* error = nullptr);
    // The same in two steps: Send returns the request's id for Wait.
    int Send(QJsonObject request);
    QJsonValue Wait(int id, int timeoutMs, QString* error = nullptr);

  private:
    void ReadAnswers();

    QProcess node_;
    QByteArray out_;
    QByteArray err_;
    int nextId_ = 1;
    std::map<int, QJsonObject> answers_;
};

}  // namespace nv::test
