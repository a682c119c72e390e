// The generated sound-check loop: its length, a level that holds still (the participant sets
// the volume by it), and a seam where its end joins its start without a click.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Loop {
    SF_INFO info{};
    std::vector<double> samples;  // first channel, full scale 1
};

Loop ReadLoop() {
    Loop loop;
    SNDFILE* file = sf_open(MELORIN_WAV, SFM_READ, &loop.info);
    if (!file) return loop;
    std::vector<short> frames(static_cast<size_t>(loop.info.frames * loop.info.channels));
    sf_readf_short(file, frames.data(), loop.info.frames);
    sf_close(file);
    for (size_t i = 0; i < frames.size(); i += static_cast<size_t>(loop.info.channels)) {
        loop.samples.push_back(frames[i] / 32768.0);
    }
    return loop;
}

// RMS in dB of full scale over `count` samples from `start`, wrapping at the end.
double LevelDb(const std::vector<double>& x, size_t start, size_t count) {
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        double v = x[(start + i) % x.size()];
        sum += v * v;
    }
    return 10.0 * std::log10(sum / static_cast<double>(count));
}

TEST(Melorin, IsA16BitLoopOfEightToFifteenSeconds) {
    Loop loop = ReadLoop();
    ASSERT_FALSE(loop.samples.empty()) << "cannot read " << MELORIN_WAV;
    EXPECT_EQ(loop.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_TRUE(loop.info.samplerate == 44100 || loop.info.samplerate == 48000);
    double seconds = static_cast<double>(loop.samples.size()) / loop.info.samplerate;
    EXPECT_GE(seconds, 8.0);
    EXPECT_LE(seconds, 15.0);
}

TEST(Melorin, HoldsItsLevelAcrossTheLoopAndItsSeam) {
    Loop loop = ReadLoop();
    ASSERT_FALSE(loop.samples.empty());
    auto window = static_cast<size_t>(loop.info.samplerate / 2);  // 0.5 s
    double whole = LevelDb(loop.samples, 0, loop.samples.size());
    EXPECT_GT(whole, -24.0) << "loud enough to set the volume by";
    // Every half second, and one window straddling the seam.
    for (size_t start = 0; start < loop.samples.size(); start += window / 2) {
        EXPECT_NEAR(LevelDb(loop.samples, start, window), whole, 1.0) << "at sample " << start;
    }
    EXPECT_NEAR(LevelDb(loop.samples, loop.samples.size() - window / 2, window), whole, 1.0);
}

TEST(Melorin, JoinsItsEndToItsStartWithoutAClick) {
    Loop loop = ReadLoop();
    ASSERT_FALSE(loop.samples.empty());
    const std::vector<double>& x = loop.samples;
    size_t n = x.size();
    auto at = [&](long i) { return x[static_cast<size_t>((i + static_cast<long>(n)) % static_cast<long>(n))]; };
    // A click is a kink: the second difference, small in smooth sound, spikes where it is.
    auto kink = [&](long i) { return at(i + 1) - 2.0 * at(i) + at(i - 1); };
    double steps = 0.0, kinks = 0.0;
    for (long i = 1; i + 1 < static_cast<long>(n); ++i) {
        steps += (at(i) - at(i - 1)) * (at(i) - at(i - 1));
        kinks += kink(i) * kink(i);
    }
    double typicalStep = std::sqrt(steps / static_cast<double>(n - 2));
    double typicalKink = std::sqrt(kinks / static_cast<double>(n - 2));
    EXPECT_LE(std::abs(at(0) - at(-1)), 3.0 * typicalStep);
    for (long i : {-1L, 0L}) {
        EXPECT_LE(std::abs(kink(i)), 3.0 * typicalKink) << "around the seam at " << i << ", typical " << typicalKink;
    }
}

}  // namespace
