/*
 * Runs the web remote for a show: Created reads the settings, builds the server with its access
 * rules and wires its callbacks to the command processor, the cue list and the operator's notices.
 * Enable starts or stops the server together with the separate page-server program, and two timers
 * drive the rest: one sends the playing cues to the pages, the other watches whether the page
 * server came up. The flag enabled_ gates every send, so hooks and timers that fire while the
 * remote is off do nothing. Created must run before Enable, which returns at once while there is
 * no server, and CloseRequested or the destructor detaches everything again.
 */
#include "app/core/WebRemoteControl.h"

#include <QHostInfo>
#include <QNetworkInterface>

#include "app/core/LocalAddress.h"
#include "app/core/MainShow.h"
#include "remote/commands/CommandProcessor.h"
#include "remote/web/VelmoriProgram.h"
#include "remote/web/WebRemoteServer.h"
#include "remote/web/WebRemoteTexts.h"

#include <QTcpSocket>
#include "support/Delay.h"
#include "support/Log.h"

namespace nv {
namespace {

// Enable ends with this wait, with events running, so the start or stop and the indicator change
// are handled before its caller goes on.
constexpr int kSettleMs = 100;

// What a page's Origin may name as its host: this machine's addresses and names.
QStringList LocalHosts() {
    QStringList hosts;
    // Each interface address goes in once, with its IPv6 scope cleared so that a link-local
    // address prints without its "%interface" suffix.
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        QHostAddress plain(a);
        plain.setScopeId(QString());
        // Lower-cased, so host names and IPv6 hex digits all come in one case.
        hosts << plain.toString().toLower();
    }
    const QString name = QHostInfo::localHostName().toLower();
    // An empty host name adds nothing; otherwise both the bare name and its ".local" form are
    // accepted.
    if (!name.isEmpty()) hosts << name << name + QStringLiteral(".local");
    return hosts;
}

}  // namespace

WebRemoteControl::WebRemoteControl() = default;

// The null checks cover a control destroyed without Created having run; the observer and the
// command link go before the members they point to are destroyed.
WebRemoteControl::~WebRemoteControl() {
    if (show_) show_->Cues().RemoveObserver(this);
    if (commands_) commands_->SetWebRemoteLink(nullptr);
    // The view may be gone already: closing the pages tells nobody.
    onIndicator = nullptr;
    // The server is destroyed after this body runs; closing its connections then must not call
    // back into Indicate on an object that is half gone.
    if (server_) server_->onConnectedChanged = nullptr;
}

void WebRemoteControl::Created(MainShow& show) {
    show_ = &show;
    commands_ = show.Remote().Commands();
    settings_ =
        web::WebRemoteSettings::Read(show.Paths().settingsPath, VelmoriIniPath(show.Paths().programPath));
    velmori_ = std::make_unique<web::VelmoriProgram>(show.Paths().programFolder);
    hint_ = LocalIPAddress() + QLatin1Char(':') + QString::number(settings_.pagePort);

    // The key is checked only when checkAccess is set; the page port and the local hosts let the
    // server judge where a page was loaded from.
    web::AccessRules rules;
    rules.check = settings_.checkAccess;
    rules.key = settings_.key;
    rules.pagePort = settings_.pagePort;
    rules.localHosts = LocalHosts();
    // Phones reach the server over the network: it listens on every interface.
    server_ = std::make_unique<web::WebRemoteServer>(QHostAddress::Any, static_cast<quint16>(settings_.port), rules,
                                                     web::WebRemoteServer::Limits{});
    // Each page's text goes to the command processor with that page's answer callback, so a failed
    // command is answered where it came from; without a command processor the text is dropped.
    server_->onMessage = [this](const QString& text, const std::function<void(const QString&)>& answer) {
        if (commands_) commands_->ProcessMsg(text, CommandOrigin{answer});
    };
    server_->onNotice = [this](const QString& text) { show_->Operator().Notice(QStringLiteral("web"), text); };
    // Read on every call, so a page always gets the grid as it is now: the text of column 2 for
    // each row.
    server_->cueNames = [this] {
        QStringList names;
        const CueGrid& grid = show_->Cues().Grid();
        for (int row = 0; row < grid.RowCount(); ++row)
            names << grid.Cell(2, row).text;
        return names;
    };
    // Out of range gives -1: CurrentRow 7 in a grid of 5 rows reports no selection.
    server_->selectedRow = [this] {
        const int row = show_->Cues().CurrentRow;
        return row >= 0 && row < show_->Cues().Grid().RowCount() ? row : -1;
    };
    server_->onConnectedChanged = [this](bool) { Indicate(); };
    // The show announces the next row through this hook; it reaches the pages only while the
    // remote is on.
    show.Show().Hooks().remoteNext = [this](int row) {
        if (enabled_) server_->SendNext(row);
    };
    show.Cues().AddObserver(this);
    // 500 ms: the pages hear what plays twice a second. The page-server check ticks every 100 ms,
    // so its 30 tries take about 3 seconds.
    playingTimer_.setInterval(500);
    QObject::connect(&playingTimer_, &QTimer::timeout, [this] { SendPlaying(); });
    velmoriCheck_.setInterval(100);
    QObject::connect(&velmoriCheck_, &QTimer::timeout, [this] { CheckVelmori(); });
}

void WebRemoteControl::SendPlaying() {
    // Clearing the last text while no page listens makes the first tick after a page connects send
    // the list even if it did not change.
    if (!enabled_ || !server_ || !server_->Connected()) {
        lastPlaying_.clear();
        return;
    }
    const CueList& cues = show_->Cues();
    const auto& running = show_->Cues().Runtime().CueRunning;
    std::vector<web::PlayingCue> playing;
    // Bounded by both the grid and the running flags: 10 rows with 8 flags look at rows 0 to 7
    // only.
    for (int row = 0; row < cues.Grid().RowCount() && static_cast<std::size_t>(row) < running.size(); ++row)
        if (running[static_cast<std::size_t>(row)])
            playing.push_back({row, cues.Grid().Cell(3, row).text, cues.Grid().Cell(4, row).text});
    const QString text = web::PlayingMessage(playing);
    // Unchanged text is not sent again, so an idle show costs the pages nothing.
    if (text == lastPlaying_) return;
    lastPlaying_ = text;
    server_->SendToAll(text);
}

void WebRemoteControl::CheckVelmori() {
    // Off means nothing more to watch; the timer stops itself.
    if (!enabled_) {
        velmoriCheck_.stop();
        return;
    }
    if (velmori_->Exists()) {
        velmoriCheck_.stop();
        return;
    }
    // Pre-increment: ticks 1 to 29 only wait, the 30th reports. Enable resets the count, so each
    // start gets its full time.
    if (++velmoriChecks_ < 30) return;
    velmoriCheck_.stop();
    // Something else holding the page's port is the usual reason; say which port.
    QTcpSocket probe;
    // Blocks the main thread for up to 300 ms; a connection that succeeds means some other program
    // listens on the page's port.
    probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(settings_.pagePort));
    const bool taken = probe.waitForConnected(300);
    // The probe is dropped at once, without a graceful close.
    probe.abort();
    const QString text =
        taken ? QStringLiteral("Web remote: the page server could not start: port %1 is taken by another program")
                    .arg(settings_.pagePort)
              : QStringLiteral("Web remote: the page server (velmori, port %1) did not start").arg(settings_.pagePort);
    Log(text);
    show_->Operator().Notice(QStringLiteral("web"), text, NoticeLevel::Error);
}

void WebRemoteControl::CueLoadFinished() {
    // Every change of the list reads it again: the phones see the show as it is now, not as it
    // was when they asked.
    if (enabled_ && server_) server_->SendCueListToAll();
}

// Turning on while on, or off while off, changes nothing but still refreshes the indicator and
// waits.
void WebRemoteControl::Enable(bool on) {
    if (!server_) return;
    if (on && !enabled_) {
        enabled_ = true;
        // The page server is started only when it is not already there, and is given the port this
        // server listens on.
        if (!velmori_->Exists()) {
            if (velmori_->Start(settings_.port)) {
                // The watch starts only after a successful start; a failed start is reported at
                // once instead.
                velmoriChecks_ = 0;
                velmoriCheck_.start();
            } else {
                show_->Operator().Notice(QStringLiteral("web"),
                                         QStringLiteral("Web remote: the page server (velmori) could not be started"),
                                         NoticeLevel::Error);
            }
        }
        // The server runs even when the page server could not be started.
        if (!server_->Start())
            show_->Operator().Notice(QStringLiteral("web"),
                                     QStringLiteral("Web remote: the port %1 could not be opened (%2); phones cannot connect")
                                         .arg(settings_.port)
                                         .arg(server_->ErrorString()),
                                     NoticeLevel::Error);
        // Linked only after the server was started, so replies from the command processor have
        // somewhere to go.
        if (commands_) commands_->SetWebRemoteLink(server_.get());
        playingTimer_.start();
        // The key stays out of the log: whoever reads the log file must not get the show with it.
        Log(QStringLiteral("Web remote enabled: ") +
            web::PageAddress(LocalIPAddress(), settings_.pagePort, QString()) +
            (settings_.checkAccess ? QStringLiteral(" (with its key)") : QString()));
    } else if (!on && enabled_) {
        // The flag goes first so the timers and hooks stop sending; the command link goes before
        // Stop so nothing answers through a stopped server.
        enabled_ = false;
        playingTimer_.stop();
        velmoriCheck_.stop();
        if (commands_) commands_->SetWebRemoteLink(nullptr);
        server_->Stop();
        // One turn of the event loop between stopping the server and closing the page server.
        Delay(0);
        velmori_->Close();
        Log(QStringLiteral("Web remote disabled"));
    }
    // Called on every Enable, also when nothing changed, so the view always matches the state.
    Indicate();
    Delay(kSettleMs);
}

bool WebRemoteControl::PageConnected() const {
    // False before Created as well as while no page is connected.
    return server_ && server_->Connected();
}

QString WebRemoteControl::PageAddress() const {
    // The key goes into the address only when access is checked; the log line above passes an
    // empty key instead.
    return web::PageAddress(LocalIPAddress(), settings_.pagePort,
                            settings_.checkAccess ? settings_.key : QString());
}

void WebRemoteControl::Indicate() {
    // Without an indicator set, as after CloseRequested, nothing is told.
    if (onIndicator) onIndicator(enabled_, PageConnected());
}

void WebRemoteControl::CloseRequested(MainShow& show) {
    // The hook goes first so the show cannot call into the server while it is being stopped.
    show.Show().Hooks().remoteNext = nullptr;
    show.Cues().RemoveObserver(this);
    // Both timers stop whether or not the remote was on; unlike Enable, nothing here waits with
    // events running.
    playingTimer_.stop();
    velmoriCheck_.stop();
    if (enabled_) {
        enabled_ = false;
        if (commands_) commands_->SetWebRemoteLink(nullptr);
        server_->Stop();
        velmori_->Close();
    }
    onIndicator = nullptr;
}

}  // namespace nv
