#pragma once
// The web remote in the program: Options > "Enable Web Remote" starts the page server `velmori`
// from the program folder and the WebSocket server its pages connect to; unticking it stops the
// server and asks `velmori` to close. Text from the pages goes to the command processor, every
// page hears the new selection and the whole list again whenever the list was read again (load,
// edit, undo, renumber), and the view shows an indicator ("!" while a page is connected) whose
// hint is this machine's address and the page's port. A page's failed command is answered on that
// page and shown in the status row, never in a box. Twice a second the pages hear which cues play,
// with their elapsed and remaining times, when that changed. A page server that does not come up
// (its port taken) is reported in the status row with its port.
//
// Threads: main thread only. Enable waits 100 ms with events running.
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/core/ShowParticipant.h"
#include "cuelist/CueList.h"
#include "remote/web/WebRemoteSettings.h"

namespace nv {

class CommandProcessor;
namespace web {
class WebRemoteServer;
class VelmoriProgram;
}  // namespace web

class WebRemoteControl : public ShowParticipant, private CueLoadObserver {
  public:
    WebRemoteControl();
    ~WebRemoteControl() override;

    // Needs the command processor made first (RemoteControl::Created).
    void Created(MainShow& show) override;
    void CloseRequested(MainShow& show) override;

    // The menu entry.
    void Enable(bool on);
    bool Enabled() const { return enabled_; }
    // A page is connected (the indicator's "!").
    bool PageConnected() const;
    // This machine's address and the page's port ("192.168.1.5:8880").
    QString Hint() const { return hint_; }
    // What the QR window shows: the page's address with its key.
    QString PageAddress() const;
    const web::WebRemoteSettings& Settings() const { return settings_; }
    // Null until created.
    web::WebRemoteServer* Server() { return server_.get(); }

    // The indicator: shown or hidden, and "!" while a page is connected.
    std::function<void(bool shown, bool connected)> onIndicator;

  private:
    void Indicate();
    void CueLoadFinished() override;
    // What is playing, to every page when it changed.
    void SendPlaying();
    // The page server answers once it runs; when it does not, the operator hears why.
    void CheckVelmori();

    MainShow* show_ = nullptr;
    CommandProcessor* commands_ = nullptr;
    web::WebRemoteSettings settings_;
    std::unique_ptr<web::VelmoriProgram> velmori_;
    std::unique_ptr<web::WebRemoteServer> server_;
    QString hint_;
    bool enabled_ = false;
    QTimer playingTimer_;
    QString lastPlaying_;
    QTimer velmoriCheck_;
    int velmoriChecks_ = 0;
};

}  // namespace nv
