/*
 * Checks that LcgRandom reproduces the classic C library sequence, counts its draws and stays
 * within 15 bits, and that ScriptedRandom hands out a fixed list of draws. Known values anchor the
 * first tests; ReferenceDraw then serves as an independent recurrence for long runs. The
 * generators are local to each test, so no state passes between them.
 */
#include "record/RandomSource.h"
#include "testing/ScriptedRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// The generator as the classic C library wrote it, in 64-bit arithmetic reduced by hand.
int ReferenceDraw(uint64_t& x) {
    // x stays below 2^32, so the product fits 64 bits. From x = 1 the new state is 2745024, and
    // shifted right by 16 that gives 41, the first classic draw.
    x = (x * 214013u + 2531011u) % 4294967296u;
    return static_cast<int>((x >> 16) % 32768u);
}

TEST(LcgRandom, SeedOneGivesTheClassicSequence) {
    LcgRandom random;
    random.Seed(1);
    for (int expected : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464})
        EXPECT_EQ(random.Draw(), expected);
}

TEST(LcgRandom, UnseededDrawsAsSeedOne) {
    LcgRandom random;
    EXPECT_EQ(random.Draw(), 41);
    EXPECT_EQ(random.Draw(), 18467);
}

TEST(LcgRandom, ReseedingRestartsTheSequence) {
    LcgRandom random;
    random.Seed(37);
    const int first = random.Draw();
    const int second = random.Draw();
    random.Seed(37);
    EXPECT_EQ(random.Draw(), first);
    EXPECT_EQ(random.Draw(), second);
}

// A resumed study seeds a fresh generator and draws as often as the interrupted one had.
TEST(LcgRandom, CountsDrawsSinceTheSeedSoAFreshOneCanCatchUp) {
    LcgRandom random;
    // This draw shows that Seed sets the count back to 0.
    random.Draw();
    random.Seed(23);
    EXPECT_EQ(random.DrawsSinceSeed(), 0u);
    for (int i = 0; i < 500; ++i) random.Draw();
    EXPECT_EQ(random.DrawsSinceSeed(), 500u);

    LcgRandom caughtUp;
    caughtUp.Seed(23);
    while (caughtUp.DrawsSinceSeed() < random.DrawsSinceSeed()) caughtUp.Draw();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(caughtUp.Draw(), random.Draw());
}

TEST(LcgRandom, SeedsMatchTheReferenceIncludingMinusOneAsAllBitsSet) {
    struct Case {
        int seed;
        uint64_t bits;
    };
    // A negative seed enters as its 32-bit pattern, so -1 starts from 4294967295.
    for (const Case c :
         {Case{-1, 0xFFFFFFFFu}, Case{0, 0}, Case{59, 59}, Case{INT_MIN, 0x80000000u}, Case{INT_MAX, 0x7FFFFFFFu}}) {
        LcgRandom random;
        random.Seed(c.seed);
        uint64_t x = c.bits;
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(random.Draw(), ReferenceDraw(x)) << "seed " << c.seed << " draw " << i;
    }
}

TEST(LcgRandom, EveryDrawIsFifteenBits) {
    // Every seed the study can use (the seconds 0..59, or -1), far into each sequence.
    int lowest = 32767, highest = 0;
    for (int seed = -1; seed < 60; ++seed) {
        LcgRandom random;
        random.Seed(seed);
        for (int i = 0; i < 20000; ++i) {
            const int d = random.Draw();
            ASSERT_GE(d, 0);
            ASSERT_LE(d, 32767);
            lowest = std::min(lowest, d);
            highest = std::max(highest, d);
        }
    }
    // 61 seeds with 20000 draws each make 1,220,000 draws, enough to meet both ends of the range;
    // lowest and highest start at the opposite ends so that only real draws can move them.
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
}

TEST(ScriptedRandom, DrawsTheScriptInOrderAndRecordsSeeds) {
    ScriptedRandom random({5, 0, 32767});
    random.Seed(-1);
    random.Seed(42);
    EXPECT_EQ(random.SeedCount(), 2);
    EXPECT_EQ(random.LastSeed(), 42);
    EXPECT_EQ(random.Draw(), 5) << "seeding does not restart a script";
    random.Append({7});
    EXPECT_EQ(random.Draw(), 0);
    EXPECT_EQ(random.Draw(), 32767);
    EXPECT_EQ(random.Taken(), 3u);
    EXPECT_EQ(random.Remaining(), 1u);
    EXPECT_EQ(random.Draw(), 7);
    EXPECT_EQ(random.Remaining(), 0u);
}

TEST(ScriptedRandomDeathTest, RunningPastTheScriptAborts) {
    ScriptedRandom random({1});
    random.Draw();
    // The statement runs in a child process, whose error output has to match the text.
    EXPECT_DEATH(random.Draw(), "ran out of scripted draws");
}

}  // namespace
