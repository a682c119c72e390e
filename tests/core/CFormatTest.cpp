/*
 * Checks that CFormat gives printf's output but keeps a full stop as the decimal separator
 * whatever the process locale, which the fixture switches to a comma locale for each of its tests.
 */
#include "record/CFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace {

// Switches the process to a locale whose decimal separator is a comma, as Qt does from the
// environment; puts "C" back afterwards.
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"ru_RU.UTF-8", "ru_RU.utf8", "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
            // setlocale returns null and changes nothing for a locale that is not installed, so
            // the first installed name wins.
            if (std::setlocale(LC_ALL, name) != nullptr) {
                m_name = name;
                break;
            }
        }
        if (m_name.empty()) GTEST_SKIP() << "no locale with a decimal comma is installed (locale -a)";
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    std::string PlainPrintf(const char* format, double value) {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        return text;
    }

    std::string m_name;
};

TEST_F(CommaLocale, PrintsAFullStopWherePrintfPrintsAComma) {
    // Without this the checks below would pass in a locale that prints a full stop anyway.
    ASSERT_EQ(PlainPrintf("%.2f", 3.5), "3,50") << "locale " << m_name << " is not a comma locale";
    EXPECT_EQ(CFormat("%.2f", 3.5), "3.50");
    EXPECT_EQ(CFormat("%f", -42.58333333333333), "-42.583333");
    EXPECT_EQ(CFormat("%g", 0.5), "0.5");
    EXPECT_EQ(CFormat("%.3e", 23679.6), "2.368e+04");
    EXPECT_EQ(CFormat("%d\t%.1f\n", 7, 880.0), "7\t880.0\n");
    EXPECT_EQ(PlainPrintf("%.2f", 3.5), "3,50") << "the process locale must stay as it was";
}

TEST(CFormat, FormatsLikePrintf) {
    EXPECT_EQ(CFormat("%s", ""), "");
    EXPECT_EQ(CFormat("Hz: %.0f", 16000.0), "Hz: 16000");
    EXPECT_EQ(CFormat("%s", "частота"), "частота");
    // 5000 characters outgrow a small fixed buffer, and the trailing 12 shows that the end is not
    // cut off.
    const std::string longText(5000, 'x');
    EXPECT_EQ(CFormat("%s|%d", longText.c_str(), 12), longText + "|12");
}

}  // namespace
