#include "remote/midi/MidiPortDirectory.h"

#include <RtMidi.h>
#include <jack/jack.h>

#include <QFileInfo>
#include <mutex>
#include <set>

#include "remote/midi/MidiPortName.h"
#include "support/Log.h"

namespace nv {
namespace {

// A line for the log once: warnings repeat at every listing while a back end is away.
bool FirstTime(const QString& line) {
    static std::mutex mutex;
    static std::set<QString> seen;
    std::lock_guard lock(mutex);
    return seen.size() <= 256 && seen.insert(line).second;
}

void LogRtMidiError(RtMidiError::Type type, const std::string& text, void*) {
    const QString line = QStringLiteral("Midi: ") + QString::fromStdString(text);
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) {
        if (LogLevel() > 1 && FirstTime(line)) Log(line);
        return;
    }
    Log(line);
}

// libjack prints every failed connection to standard error; while no JACK server runs, that is
// the same complaints at every listing. Each different one goes to the verbose log once.
void JackMessage(const char* text) {
    const QString line = QStringLiteral("Jack: ") + QString::fromLocal8Bit(text);
    if (LogLevel() > 1 && FirstTime(line)) Log(line);
}

void QuietJack() {
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(&JackMessage);
        jack_set_info_function(&JackMessage);
    });
}

bool Ours(const QString& name) {
    return name.startsWith(MidiPortDirectory::ClientName());
}

template <class Port>
std::vector<MidiPortAddress> List(Port* port, RtMidi::Api api) {
    std::vector<MidiPortAddress> out;
    if (!port) return out;
    try {
        const unsigned count = port->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            const QString name = MidiPortDisplayName(QString::fromStdString(port->getPortName(i)));
            if (name.isEmpty() || Ours(name)) continue;
            out.push_back({static_cast<int>(api), i, name});
        }
    } catch (const RtMidiError& e) {
        LogRtMidiError(e.getType(), e.getMessage(), nullptr);
    }
    return out;
}

}  // namespace

struct MidiPortDirectory::Backend {
    RtMidi::Api api;
    std::unique_ptr<RtMidiIn> in;
    std::unique_ptr<RtMidiOut> out;
    bool missingLogged = false;

    // Creates the listing clients when the back end is there (again).
    void Ensure() {
        // Without the sequencer device alsa-lib complains on standard error at every attempt.
        if (api == RtMidi::LINUX_ALSA && !QFileInfo::exists(QStringLiteral("/dev/snd/seq"))) {
            if (!missingLogged && LogLevel() > 0)
                Log(QStringLiteral("Midi: no ALSA sequencer on this machine"));
            missingLogged = true;
            return;
        }
        try {
            if (!in) {
                in = std::make_unique<RtMidiIn>(api, MidiPortDirectory::ClientName().toStdString());
                in->setErrorCallback(&LogRtMidiError);
            }
            if (!out) {
                out = std::make_unique<RtMidiOut>(api, MidiPortDirectory::ClientName().toStdString());
                out->setErrorCallback(&LogRtMidiError);
            }
            missingLogged = false;
        } catch (const RtMidiError& e) {
            // Asked again at every listing: said once until it answers.
            if (!missingLogged && LogLevel() > 0)
                Log(QStringLiteral("Midi: no ") + QString::fromStdString(RtMidi::getApiDisplayName(api)) +
                    QStringLiteral(" ports (") + QString::fromStdString(e.getMessage()) + QLatin1Char(')'));
            missingLogged = true;
        }
    }
    // JACK's listing clients live only for a listing. A client left open on a JACK server that died
    // keeps libjack from reaching a server again anywhere in the program (the sound output's JACK
    // client included) until it is closed.
    void AfterListing() {
        if (api != RtMidi::UNIX_JACK) return;
        in.reset();
        out.reset();
    }
};

QString MidiPortDirectory::ClientName() {
    return QStringLiteral("Norvane");
}

MidiPortDirectory::MidiPortDirectory() {
    QuietJack();
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    for (const RtMidi::Api preferred : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
        for (const RtMidi::Api api : apis)
            if (api == preferred)
                backends_.push_back(std::make_unique<Backend>(Backend{api, nullptr, nullptr, false}));
    }
}

MidiPortDirectory::~MidiPortDirectory() = default;

std::vector<MidiPortAddress> MidiPortDirectory::Inputs() {
    std::vector<MidiPortAddress> all;
    for (auto& b : backends_) {
        b->Ensure();
        for (auto& p : List(b->in.get(), b->api))
            all.push_back(std::move(p));
        b->AfterListing();
    }
    return all;
}

std::vector<MidiPortAddress> MidiPortDirectory::Outputs() {
    std::vector<MidiPortAddress> all;
    for (auto& b : backends_) {
        b->Ensure();
        for (auto& p : List(b->out.get(), b->api))
            all.push_back(std::move(p));
        b->AfterListing();
    }
    return all;
}

QStringList MidiPortDirectory::Names(const std::vector<MidiPortAddress>& ports) {
    QStringList names;
    for (const auto& p : ports)
        names << p.name;
    return names;
}

std::optional<MidiPortAddress> MidiPortDirectory::FindInput(const QString& saved) {
    const auto ports = Inputs();
    const int i = FindMidiPort(Names(ports), saved);
    if (i < 0) return std::nullopt;
    return ports[static_cast<std::size_t>(i)];
}

std::optional<MidiPortAddress> MidiPortDirectory::FindOutput(const QString& saved) {
    const auto ports = Outputs();
    const int i = FindMidiPort(Names(ports), saved);
    if (i < 0) return std::nullopt;
    return ports[static_cast<std::size_t>(i)];
}

}  // namespace nv
