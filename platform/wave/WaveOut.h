#pragma once
// Wave-audio output in the calling convention the study's buffer cycle is written against:
// buffers queued on a device that plays them back to back on its own thread and posts a
// notification to the opening window as each one comes back.

#include "platform/window/WinTypes.h"
#include "platform/window/WindowMessage.h"

#include <cstdint>
#include <string>

using MMRESULT = unsigned int;
struct WaveOutDevice;
using HWAVEOUT = WaveOutDevice*;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr UINT MM_WOM_OPEN = 0x3BB;
constexpr UINT MM_WOM_CLOSE = 0x3BC;
constexpr UINT MM_WOM_DONE = 0x3BD;

// This layer's own notification beside the three above, which the system it follows lacks: the
// device can no longer do part of its work. wParam is the device handle, lParam says what
// failed; each kind is posted at most once per device. The handle stays valid until closed.
//   WOM_FAILED_STREAM     the sound card's stream stopped or failed (the sound server went away,
//                         the card was unplugged): nothing plays any more, and queued buffers
//                         come back only through waveOutReset. Posted within about 0.6 s.
//   WOM_FAILED_RECORDING  the --record file could not be written (WavRecorderFailure() says
//                         why); playing goes on.
// Its value lies where a program's private messages live (0x8000 and up), clear of the system's.
constexpr UINT MM_WOM_FAILED = 0x83BD;
constexpr LPARAM WOM_FAILED_STREAM = 1;
constexpr LPARAM WOM_FAILED_RECORDING = 2;

// The layer's other notification: the output ran dry once, one of the dry spells that
// WaveOutUnderrunCount counts. wParam is the device handle, lParam the dwUser of the buffer that
// played out last before the queue ran empty (for an underflow the sound card reports: of the
// buffer playing then), as it was when that buffer played, so that the program can tell what
// the silence cut into. Posted after the MM_WOM_DONE of that buffer, within one device period.
constexpr UINT MM_WOM_UNDERRUN = 0x83BE;

constexpr unsigned WAVE_MAPPER = 0xFFFFFFFFu;
constexpr DWORD CALLBACK_NULL = 0x00000000u;
constexpr DWORD CALLBACK_WINDOW = 0x00010000u;
constexpr uint16_t WAVE_FORMAT_PCM = 1;
// The one rate the device plays at, in Hz (see waveOutOpen).
constexpr int kWaveOutRate = 96000;

constexpr DWORD WHDR_DONE = 0x1;
constexpr DWORD WHDR_PREPARED = 0x2;
constexpr DWORD WHDR_INQUEUE = 0x10;

struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};

struct WAVEHDR {
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};

// MM_WOM_* messages carry the device handle as wParam; MM_WOM_DONE the header as lParam.
// The device plays 16-bit mono PCM at 96000 Hz, the one format of the program's stream; any
// other format is WAVERR_BADFORMAT. deviceId is WAVE_MAPPER or 0: the device chosen at start-up.
MMRESULT waveOutOpen(HWAVEOUT* phwo, unsigned deviceId, const WAVEFORMATEX* format, HWND window, DWORD_PTR instance,
                     DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* header, unsigned headerSize);
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* header, unsigned headerSize);
MMRESULT waveOutReset(HWAVEOUT hwo);
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* header, unsigned headerSize);
MMRESULT waveOutClose(HWAVEOUT hwo);

// The output latency the sound card reports for the device's stream, in seconds: how long a
// sample takes from leaving a buffer to being heard. 0 without a sound card, -1 for a bad handle.
double WaveOutReportedLatencySeconds(HWAVEOUT hwo);

// What plays the device's stream, for the study's records and the calibrations: the back end
// ("portaudio", "null", or a test's own), the device's name as --audio-device names it (the
// default output's own name when none was chosen; "null" for no sound card) and, with a sound
// card, its host API.
struct WaveOutDescription {
    std::string backend;
    std::string deviceName;
    std::string hostApi;
};
// All empty for a bad handle.
WaveOutDescription WaveOutDescribe(HWAVEOUT hwo);

// Underruns since the program started, over every device: each time the queue ran dry by
// playing out its last buffer and the device then needed a sample before the next write (once
// per dry spell; an empty queue after opening or after waveOutReset does not count), plus every
// output underflow the sound card reports.
unsigned long WaveOutUnderrunCount();

// The program's verdict on a dry spell it was told of (MM_WOM_UNDERRUN): it broke continuous
// sound. ShutdownAudio names the breaks on stderr, these and the played sound's underflows
// (SoundPlayerUnderflowCount); a dry spell the program calls harmless is not counted here.
void WaveOutCountBreak();
unsigned long WaveOutBreakCount();
