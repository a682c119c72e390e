#include "platform/wave/SoundBackend.h"

#include "platform/wave/PortAudioBackend.h"

namespace {

// Never destroyed: an exit() from inside the event loop must not close streams behind the
// program's own end.
std::unique_ptr<SoundBackend>& Installed() {
    static auto* backend = new std::unique_ptr<SoundBackend>;
    return *backend;
}

}  // namespace

SoundBackend& TheSoundBackend() {
    std::unique_ptr<SoundBackend>& backend = Installed();
    if (!backend) backend = std::make_unique<PortAudioBackend>();
    return *backend;
}

void InstallSoundBackend(std::unique_ptr<SoundBackend> backend) { Installed() = std::move(backend); }
