#pragma once
// --record: every sample the wave device consumed, silence included, appended to a 16-bit mono
// 96 kHz WAV file. The device thread hands samples over through a lock-free ring; a writer thread
// of its own writes them with libsndfile and keeps the header current after every write, so the
// file is a valid WAV up to the last block written even if the program is killed.
//
// A write that fails (a full disk) ends the recording there: the header keeps claiming exactly
// the samples on disk, a line on stderr says so at once, and the feeding device posts
// MM_WOM_FAILED with WOM_FAILED_RECORDING to its window.

#include <cstddef>
#include <cstdint>
#include <string>

// Creates the file, which must not exist yet, and starts the writer. False, with the reason
// in `error`, when the file exists (a link too) or cannot be written.
bool StartWavRecorder(const std::string& path, std::string& error);

// Writes what is still in the ring and closes the file. Call when no device feeds it.
void StopWavRecorder();

struct WaveOutDevice;

// One device at a time feeds the recorder: the first that claims it while recording. The
// device must stay alive until it releases the feed.
bool ClaimWavRecorderFeed(WaveOutDevice& device);
void ReleaseWavRecorderFeed();

// Device thread of the claiming device: real-time safe. Samples that find the ring full are
// dropped and counted.
void FeedWavRecorder(const int16_t* samples, size_t count);

uint64_t WavRecorderDroppedSamples();

// Why the recording ended early (the file and the reason); empty while every write succeeded.
// Stays after StopWavRecorder, until the next start.
std::string WavRecorderFailure();
