#pragma once
// The sound options of the command line, and the sound layer's start and end.
//
// In main():
//     QApplication app(argc, argv);
//     QCommandLineParser parser;
//     parser.addHelpOption();
//     AddAudioOptions(parser);
//     parser.process(app);
//     if (std::optional<int> status = ApplyAudioOptions(parser)) return *status;
//     ... create the window, app.exec(), destroy the window (which closes the wave device) ...
//     ShutdownAudio();

#include <QCommandLineParser>

#include <cstdio>
#include <optional>

// --audio-device NAME, --list-audio-devices, --record FILE.wav.
void AddAudioOptions(QCommandLineParser& parser);

// Chooses the backend and starts the recorder. Returns the status main() should exit with at
// once: 0 after --list-audio-devices, 2 when the recording file cannot be written (the reason is
// on stderr then); no value when the program goes on.
std::optional<int> ApplyAudioOptions(const QCommandLineParser& parser);

// The PortAudio output devices: index, name, host API, default rate. Returns an exit status.
int ListAudioDevices(FILE* out);

// Stops the sound check, beeps, any device still open and the recorder, ends PortAudio, and
// prints one line to stderr when the sound broke: the dry spells the program called breaks
// (WaveOutCountBreak) and the sound check's underflows.
void ShutdownAudio();
