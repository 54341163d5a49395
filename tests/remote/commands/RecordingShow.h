#pragma once
// Recording stand-ins for the show, the reply channels and the web remote link, shared by the
// command tests and the command fuzzer. Every call is appended to `calls` as a short text
// ("SelectAndPrepare 3", "GoRemote", "PlayFkey 7", ...). No GoogleTest here: the fuzzer uses it too.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "remote/CommandReplies.h"
#include "remote/ShowCommands.h"
#include "remote/commands/WebRemoteLink.h"

namespace nv::test {

class RecordingShow : public ShowCommands {
  public:
    QStringList calls;
    int rows = 0;
    int selected = 0;
    QStringList cueCalls;        // per row; rows beyond the list have an empty cue call
    std::map<int, int> hotKeys;  // key -> row
    bool video = false;
    QString cueFile;
    // When set, the action of this name throws after being recorded.
    QString throwOn;
    int thrown = 0;
    // Runs inside SelectAndPrepare, where the real show waits with events running.
    std::function<void()> duringSelect;

    int SelectedRow() const override { return selected; }
    int RowCount() const override { return rows; }
    int RowOfCueCall(const QString& call) const override {
        for (int r = 0; r < rows; ++r)
            if (CueCallOf(r) == call) return r;
        return -1;
    }
    int HotKeyRow(int key) const override {
        const auto it = hotKeys.find(key);
        return it == hotKeys.end() ? -1 : it->second;
    }
    void SelectAndPrepare(int row) override {
        Record(QStringLiteral("SelectAndPrepare %1").arg(row));
        selected = row;
        if (duringSelect) duringSelect();
    }
    void GoRemote() override { Record(QStringLiteral("GoRemote")); }
    void Stop() override { Record(QStringLiteral("Stop")); }
    void StopAll() override { Record(QStringLiteral("StopAll")); }
    void Pause() override { Record(QStringLiteral("Pause")); }
    void Resume() override { Record(QStringLiteral("Resume")); }
    void Fade() override { Record(QStringLiteral("Fade")); }
    void FadeAll() override { Record(QStringLiteral("FadeAll")); }
    void PlayFkey(int key) override { Record(QStringLiteral("PlayFkey %1").arg(key)); }
    bool loaded = true;
    bool ShowLoaded() const override { return loaded; }
    void SelectOnly(int row) override {
        Record(QStringLiteral("SelectOnly %1").arg(row));
        selected = row;
    }
    void GoTriggered(const QString& trigger) override { Record(QStringLiteral("Go ") + trigger); }
    void StopAndRewind(int row) override { Record(QStringLiteral("StopAndRewind %1").arg(row)); }
    void PauseRow(int row) override { Record(QStringLiteral("PauseRow %1").arg(row)); }
    bool ResetVideoPlayer(int player) override {
        Record(QStringLiteral("ResetVideo %1").arg(player));
        return player == 1 || player == 2;
    }
    bool SelectedIsVideo() const override { return video; }
    void MoveSound(bool forward) override { Record(forward ? "MoveSound +" : "MoveSound -"); }
    void MoveVideo(bool forward) override { Record(forward ? "MoveVideo +" : "MoveVideo -"); }
    QString CueFilePath() const override { return cueFile; }

    QString CueCallOf(int row) const { return row < cueCalls.size() ? cueCalls[row] : QString(); }

  private:
    void Record(const QString& call) {
        calls << call;
        if (!throwOn.isEmpty() && call.startsWith(throwOn)) {
            ++thrown;
            throw std::runtime_error("show action failed");
        }
    }
};

class RecordingReplies : public CommandReplies {
  public:
    bool hasPeer = true;
    int rawAttempts = 0;
    std::vector<QByteArray> raw;
    std::vector<std::pair<QString, QString>> osc;

    bool SendToReplyPeer(const QByteArray& text) override {
        ++rawAttempts;
        if (!hasPeer) return false;
        raw.push_back(text);
        return true;
    }
    void SendOscReply(const QString& address, const QString& argument) override {
        osc.emplace_back(address, argument);
    }
};

class RecordingWebLink : public WebRemoteLink {
  public:
    bool connected = false;
    bool clientPresent = true;  // whether a send finds a connection
    QStringList sent;           // "<cue list>" for the cue list, else the text

    bool Connected() const override { return connected; }
    bool SendCueList() override { return Send(QStringLiteral("<cue list>")); }
    bool SendText(const QString& text) override { return Send(text); }

  private:
    bool Send(const QString& what) {
        if (!clientPresent) return false;
        sent << what;
        return true;
    }
};

}  // namespace nv::test
