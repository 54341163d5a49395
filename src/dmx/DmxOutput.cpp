#include "dmx/DmxOutput.h"

#include "dmx/TMArtnetDecoder.h"
#include "dmx/UsbDmxPro.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {

DmxOutput::DmxOutput(OperatorPort& op, DmxOutputConfig config) : op_(op), config_(std::move(config)) {}

DmxOutput::~DmxOutput() = default;

void DmxOutput::Open(bool usb, const QString& artPort) {
    Close();
    artPort_ = artPort;
    if (artPort.isEmpty()) return;
    if (usb) {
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
    if (!artnet_)
        artnet_ =
            std::make_unique<TMArtnetDecoder>(op_, config_.artNetBindPort, config_.artNetDestinationPort);
    available_ = !address.isEmpty();
    return true;
}

bool DmxOutput::UseUsb() {
    Close();
    usb_ = std::make_unique<UsbDmxPro>(op_);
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
    Close();
    artPort_.clear();
}

bool DmxOutput::DmxCue(const QString& text, const std::function<void(int)>& clock) {
    const DmxCommand cmd = ParseDmxCommand(text);
    for (const QString& p : cmd.problems)
        Log(p);
    if (cmd.NeedsOutput() && !available_) {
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
        universe_[static_cast<std::size_t>(item.channel - 1)] = static_cast<std::uint8_t>(item.value);
        SendUniverse();
    }
    return true;
}

void DmxOutput::SendUniverse() {
    if (usb_) {
        usb_->SendUniverse(universe_);
    } else if (artnet_) {
        artnet_->SendArtDMX(artPort_, 0, 0, universe_.data(), static_cast<int>(universe_.size()));
    }
}

void DmxOutput::Blackout() {
    universe_.fill(0);
    if (available_) SendUniverse();
}

void DmxOutput::Close() {
    artnet_.reset();
    usb_.reset();
    available_ = false;
}

}  // namespace nv
