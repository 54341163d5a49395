#include "app/core/WebRemoteControl.h"

#include <QHostInfo>
#include <QNetworkInterface>

#include "app/core/LocalAddress.h"
#include "app/core/MainShow.h"
#include "remote/commands/CommandProcessor.h"
#include "remote/web/VelmoriProgram.h"
#include "remote/web/WebRemoteServer.h"
#include "support/Delay.h"
#include "support/Log.h"

namespace nv {
namespace {

constexpr int kSettleMs = 100;

// What a page's Origin may name as its host: this machine's addresses and names.
QStringList LocalHosts() {
    QStringList hosts;
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        QHostAddress plain(a);
        plain.setScopeId(QString());
        hosts << plain.toString().toLower();
    }
    const QString name = QHostInfo::localHostName().toLower();
    if (!name.isEmpty()) hosts << name << name + QStringLiteral(".local");
    return hosts;
}

}  // namespace

WebRemoteControl::WebRemoteControl() = default;

WebRemoteControl::~WebRemoteControl() {
    if (show_) show_->Cues().RemoveObserver(this);
    if (commands_) commands_->SetWebRemoteLink(nullptr);
    // The view may be gone already: closing the pages tells nobody.
    onIndicator = nullptr;
    if (server_) server_->onConnectedChanged = nullptr;
}

void WebRemoteControl::Created(MainShow& show) {
    show_ = &show;
    commands_ = show.Remote().Commands();
    settings_ =
        web::WebRemoteSettings::Read(show.Paths().settingsPath, VelmoriIniPath(show.Paths().programPath));
    velmori_ = std::make_unique<web::VelmoriProgram>(show.Paths().programFolder);
    hint_ = LocalIPAddress() + QLatin1Char(':') + QString::number(settings_.pagePort);

    web::AccessRules rules;
    rules.check = settings_.checkAccess;
    rules.key = settings_.key;
    rules.pagePort = settings_.pagePort;
    rules.localHosts = LocalHosts();
    // Phones reach the server over the network: it listens on every interface.
    server_ = std::make_unique<web::WebRemoteServer>(QHostAddress::Any, static_cast<quint16>(settings_.port), rules,
                                                     web::WebRemoteServer::Limits{});
    server_->onMessage = [this](const QString& text, const std::function<void(const QString&)>& answer) {
        if (commands_) commands_->ProcessMsg(text, CommandOrigin{answer});
    };
    server_->onNotice = [this](const QString& text) { show_->Operator().Notice(QStringLiteral("web"), text); };
    server_->cueNames = [this] {
        QStringList names;
        const CueGrid& grid = show_->Cues().Grid();
        for (int row = 0; row < grid.RowCount(); ++row)
            names << grid.Cell(2, row).text;
        return names;
    };
    server_->selectedRow = [this] {
        const int row = show_->Cues().CurrentRow;
        return row >= 0 && row < show_->Cues().Grid().RowCount() ? row : -1;
    };
    server_->onConnectedChanged = [this](bool) { Indicate(); };
    show.Show().Hooks().remoteNext = [this](int row) {
        if (enabled_) server_->SendNext(row);
    };
    show.Cues().AddObserver(this);
}

void WebRemoteControl::CueLoadFinished() {
    // Every change of the list reads it again: the phones see the show as it is now, not as it
    // was when they asked.
    if (enabled_ && server_) server_->SendCueListToAll();
}

void WebRemoteControl::Enable(bool on) {
    if (!server_) return;
    if (on && !enabled_) {
        enabled_ = true;
        if (!velmori_->Exists()) velmori_->Start(settings_.port);
        // The server runs even when the page server could not be started.
        if (!server_->Start())
            show_->Operator().Notice(QStringLiteral("web"),
                                     QStringLiteral("Web remote: the port %1 could not be opened (%2); phones cannot connect")
                                         .arg(settings_.port)
                                         .arg(server_->ErrorString()),
                                     NoticeLevel::Error);
        if (commands_) commands_->SetWebRemoteLink(server_.get());
        // The key stays out of the log: whoever reads the log file must not get the show with it.
        Log(QStringLiteral("Web remote enabled: ") +
            web::PageAddress(LocalIPAddress(), settings_.pagePort, QString()) +
            (settings_.checkAccess ? QStringLiteral(" (with its key)") : QString()));
    } else if (!on && enabled_) {
        enabled_ = false;
        if (commands_) commands_->SetWebRemoteLink(nullptr);
        server_->Stop();
        Delay(0);
        velmori_->Close();
        Log(QStringLiteral("Web remote disabled"));
    }
    Indicate();
    Delay(kSettleMs);
}

bool WebRemoteControl::PageConnected() const {
    return server_ && server_->Connected();
}

QString WebRemoteControl::PageAddress() const {
    return web::PageAddress(LocalIPAddress(), settings_.pagePort,
                            settings_.checkAccess ? settings_.key : QString());
}

void WebRemoteControl::Indicate() {
    if (onIndicator) onIndicator(enabled_, PageConnected());
}

void WebRemoteControl::CloseRequested(MainShow& show) {
    show.Show().Hooks().remoteNext = nullptr;
    show.Cues().RemoveObserver(this);
    if (enabled_) {
        enabled_ = false;
        if (commands_) commands_->SetWebRemoteLink(nullptr);
        server_->Stop();
        velmori_->Close();
    }
    onIndicator = nullptr;
}

}  // namespace nv
