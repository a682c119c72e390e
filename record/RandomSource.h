#pragma once
// The study's one source of random draws: integers 0..32767.

#include <cstdint>

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void Seed(int seed) = 0;
    virtual int Draw() = 0;  // 0..32767
    // Draws since the last seed: what a resumed study advances a fresh source by.
    virtual uint64_t DrawsSinceSeed() const = 0;
};

// The classic linear congruential generator with 15-bit draws: the same sequence on
// every platform, unlike the C library's rand here.
class LcgRandom final : public RandomSource {
public:
    void Seed(int seed) override {
        m_state = static_cast<uint32_t>(seed);
        m_draws = 0;
    }
    int Draw() override {
        m_state = m_state * 214013u + 2531011u;
        ++m_draws;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }
    uint64_t DrawsSinceSeed() const override { return m_draws; }

private:
    uint32_t m_state = 1;
    uint64_t m_draws = 0;
};
