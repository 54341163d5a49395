/*
 * Holds the 513-byte universe and sends it to the one output open, USB or Art-Net, with an sACN
 * stream getting the same frames beside it when started. DmxCue parses a command text, applies it
 * item by item and sends after each. Open, UseArtNet, UseUsb and SwitchOff replace the USB or
 * Art-Net output, while UseSacn and CloseSacn run the sACN stream and its keep-alive timer on
 * their own.
 */
#include "dmx/DmxOutput.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QUdpSocket>

#include "dmx/TMArtnetDecoder.h"
#include "dmx/UsbDmxPro.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {

DmxOutput::DmxOutput(OperatorPort& op, DmxOutputConfig config) : op_(op), config_(std::move(config)) {}

DmxOutput::~DmxOutput() = default;

void DmxOutput::Open(bool usb, const QString& artPort) {
    CloseOutputs();
    artPort_ = artPort;
    if (artPort.isEmpty()) return;
    if (usb) {
        // UseUsb writes the interface description into the port text; the line after it puts the
        // settings value back.
        UseUsb();
        // The saved text stays what the settings hold.
        artPort_ = artPort;
        return;
    }
    if (!UseArtNet(artPort))
        op_.ShowError(QStringLiteral("ArtNet connection problem"),
                      QStringLiteral("An ArtNet connection could not be made."));
}

bool DmxOutput::UseArtNet(const QString& address) {
    usb_.reset();
    artPort_ = address;
    // An existing Art-Net decoder is reused, so changing the node address keeps the same decoder
    // and only the address changes.
    if (!artnet_)
        artnet_ =
            std::make_unique<TMArtnetDecoder>(op_, config_.artNetBindPort, config_.artNetDestinationPort);
    available_ = !address.isEmpty();
    return true;
}

bool DmxOutput::UseUsb() {
    CloseOutputs();
    usb_ = std::make_unique<UsbDmxPro>(op_);
    // Both enumeration and opening must succeed; on failure the interface object is released so
    // UsesUsb turns false.
    available_ = usb_->Enumerate(config_.usbFolder) && usb_->Open();
    if (!available_) {
        usb_.reset();
        op_.ShowError(QStringLiteral("USB DMX connection problem"),
                      QStringLiteral("A DMX connection could not be made."));
        return false;
    }
    artPort_ = usb_->Description();
    return true;
}

void DmxOutput::SwitchOff() {
    // The stage must not keep the last look of an output nobody drives any more.
    Blackout();
    CloseOutputs();
    artPort_.clear();
}

bool DmxOutput::DmxCue(const QString& text, const std::function<void(int)>& clock) {
    const DmxCommand cmd = ParseDmxCommand(text);
    for (const QString& p : cmd.problems)
        Log(p);
    // The check comes before any item is applied, so a refused cue does not even update the show
    // clock.
    if (cmd.NeedsOutput() && !Available()) {
        op_.ShowError(QStringLiteral("DMX interface problem"),
                      QStringLiteral("You have not yet selected a DMX output device.\r\n"
                                     "Please go to Options > Set Defaults to do so."));
        return false;
    }
    for (const DmxItem& item : cmd.items) {
        if (item.channel == 0) {
            if (clock) clock(item.value);
            continue;
        }
        // Channel c is byte c - 1: channel 513 writes the last byte, index 512.
        universe_[static_cast<std::size_t>(item.channel - 1)] = static_cast<std::uint8_t>(item.value);
        SendUniverse();
    }
    return true;
}

void DmxOutput::SendUniverse() {
    // USB and Art-Net are never open together (UseArtNet releases USB, UseUsb releases both), so
    // one of them at most gets the frame, plus sACN when it runs.
    if (usb_) {
        usb_->SendUniverse(universe_);
    } else if (artnet_) {
        artnet_->SendArtDMX(artPort_, 0, 0, universe_.data(), static_cast<int>(universe_.size()));
    }
    if (sacn_) sacn_->Send(universe_.data(), static_cast<int>(universe_.size()));
}

void DmxOutput::Blackout() {
    universe_.fill(0);
    // The universe is zeroed even without an output, so later frames start from all channels at 0.
    if (Available()) SendUniverse();
}

void DmxOutput::CloseOutputs() {
    artnet_.reset();
    usb_.reset();
    available_ = false;
}

void DmxOutput::Close() {
    CloseOutputs();
    CloseSacn();
}

void DmxOutput::CloseSacn() {
    // Termination goes out while the socket still exists; the timer goes first so no Tick runs on
    // a closing stream, and the sender goes before the socket it was given.
    if (sacn_) sacn_->Terminate();
    sacnKeepAlive_.reset();
    sacn_.reset();
    sacnSocket_.reset();
}

void DmxOutput::UseSacn(const SacnSettings& settings) {
    CloseSacn();
    if (!settings.enabled) return;
    sacnSocket_ = std::make_unique<QUdpSocket>();
    // Shared so the clock lambda keeps the timer alive for as long as the sender holds the lambda.
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    sacn_ = std::make_unique<SacnOutput>(*sacnSocket_, [since] { return since->elapsed(); }, settings);
    sacn_->onProblem = [this](const QString& text) { op_.Notice(QStringLiteral("sacn"), text); };
    // The stream is kept even when not ready; only the operator is told.
    if (!sacn_->Ready()) {
        op_.Notice(QStringLiteral("sacn"),
                   QStringLiteral("sACN: the node address '%1' is no IPv4 address; DMX is not sent by sACN")
                       .arg(settings.unicast));
    }
    LogIfEnabled(QStringLiteral("sACN: universe %1, priority %2, to %3")
            .arg(settings.source.universe)
            .arg(settings.source.priority)
            .arg(sacn_->Destination().toString()));
    // Receivers forget a silent source after 2.5 s; the unchanged universe is repeated before.
    sacnKeepAlive_ = std::make_unique<QTimer>();
    sacnKeepAlive_->setInterval(250);
    QObject::connect(sacnKeepAlive_.get(), &QTimer::timeout, [this] {
        if (sacn_) sacn_->Tick();
    });
    sacnKeepAlive_->start();
    // The stream starts with the universe as it stands, so receivers take over the current look.
    sacn_->Send(universe_.data(), static_cast<int>(universe_.size()));
}

}  // namespace nv
