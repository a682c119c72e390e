#pragma once
// What the sound-layer tests share: an application object, a window stand-in that keeps the
// messages posted to it, and the program's output format.

#include "platform/wave/WaveOut.h"

#include <QCoreApplication>
#include <QObject>

#include <vector>

inline void EnsureApplication() {
    static int argc = 1;
    static char name[] = "platform_audio_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Hands over every message posted so far.
inline void Deliver() { QCoreApplication::sendPostedEvents(); }

class MessageLog final : public QObject {
public:
    struct Entry {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    bool event(QEvent* e) override {
        if (e->type() != WindowMessageEvent::EventType()) return QObject::event(e);
        auto* m = static_cast<WindowMessageEvent*>(e);
        entries.push_back({m->message(), m->wParam(), m->lParam()});
        return true;
    }

    std::vector<WAVEHDR*> Done() const {
        std::vector<WAVEHDR*> headers;
        for (const Entry& entry : entries) {
            if (entry.message == MM_WOM_DONE) headers.push_back(reinterpret_cast<WAVEHDR*>(entry.lParam));
        }
        return headers;
    }

    std::vector<UINT> Messages() const {
        std::vector<UINT> messages;
        for (const Entry& entry : entries) messages.push_back(entry.message);
        return messages;
    }

    std::vector<Entry> entries;
};

inline WAVEFORMATEX ProgramFormat() { return WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 96000, 192000, 2, 16, 0}; }

// A header over `samples`, as the program sets one up before its first write.
inline WAVEHDR HeaderOver(std::vector<int16_t>& samples) {
    WAVEHDR header{};
    header.lpData = reinterpret_cast<char*>(samples.data());
    header.dwBufferLength = static_cast<DWORD>(samples.size() * 2);
    return header;
}

inline std::vector<int16_t> Ramp(size_t count, int16_t first) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(first + static_cast<int>(i));
    return samples;
}
