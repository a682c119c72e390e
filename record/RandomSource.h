#pragma once
// The study's one source of random draws: integers 0..32767.

#include <cstddef>
#include <cstdint>
#include <vector>

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void Seed(int seed) = 0;
    virtual int Draw() = 0;  // 0..32767
};

// The classic linear congruential generator with 15-bit draws: the same sequence on
// every platform, unlike the C library's rand here.
class LcgRandom final : public RandomSource {
public:
    void Seed(int seed) override { m_state = static_cast<uint32_t>(seed); }
    int Draw() override {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }

private:
    uint32_t m_state = 1;
};

// Draws a scripted sequence (tests). Running past the end is a test bug: it aborts.
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(std::vector<int> draws = {}) : m_draws(std::move(draws)) {}
    void Seed(int seed) override { m_lastSeed = seed; ++m_seedCount; }
    int Draw() override;
    void Append(std::vector<int> draws) { m_draws.insert(m_draws.end(), draws.begin(), draws.end()); }
    size_t Taken() const { return m_next; }
    size_t Remaining() const { return m_draws.size() - m_next; }
    int LastSeed() const { return m_lastSeed; }
    int SeedCount() const { return m_seedCount; }

private:
    std::vector<int> m_draws;
    size_t m_next = 0;
    int m_lastSeed = 0;
    int m_seedCount = 0;
};
