#pragma once
// A random source that draws a scripted sequence. Running past the end is a test bug: it aborts.

#include "record/RandomSource.h"

#include <cstddef>
#include <utility>
#include <vector>

class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(std::vector<int> draws = {}) : m_draws(std::move(draws)) {}
    void Seed(int seed) override {
        m_lastSeed = seed;
        ++m_seedCount;
        m_seededAt = m_next;
    }
    int Draw() override;
    uint64_t DrawsSinceSeed() const override { return m_next - m_seededAt; }
    void Append(std::vector<int> draws) { m_draws.insert(m_draws.end(), draws.begin(), draws.end()); }
    size_t Taken() const { return m_next; }
    size_t Remaining() const { return m_draws.size() - m_next; }
    int LastSeed() const { return m_lastSeed; }
    int SeedCount() const { return m_seedCount; }

private:
    std::vector<int> m_draws;
    size_t m_next = 0;
    size_t m_seededAt = 0;
    int m_lastSeed = 0;
    int m_seedCount = 0;
};
