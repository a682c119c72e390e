// Beep goes to the same backend as the wave device: under the manual one each beep is kept.

#include "platform/wave/Beep.h"
#include "testing/ManualAudio.h"

#include <gtest/gtest.h>

namespace {

TEST(Beep, EachBeepIsKeptInOrderUnderTheManualDevice) {
    ManualAudio::Use();
    EXPECT_EQ(Beep(1000, 40), TRUE);
    EXPECT_EQ(Beep(500, 200), TRUE);
    std::vector<ManualAudio::BeepCall> beeps = ManualAudio::Beeps();
    ASSERT_EQ(beeps.size(), 2u);
    EXPECT_EQ(beeps[0].frequency, 1000u);
    EXPECT_EQ(beeps[0].milliseconds, 40u);
    EXPECT_EQ(beeps[1].frequency, 500u);
    EXPECT_EQ(beeps[1].milliseconds, 200u);
}

}  // namespace
