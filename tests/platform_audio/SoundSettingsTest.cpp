// The calibration of each device and the level ceiling, in a settings folder of the test's own.

#include "platform/wave/SoundSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Sends the settings code to a temporary folder through XDG_CONFIG_HOME. Googletest builds a new
// fixture for each test, so no test sees the files of another.
class SoundSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        setenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit().constData(), 1);
        // QFile::open creates a file but no folders, so WriteFile depends on this one being there.
        ASSERT_TRUE(QDir(folder.path()).mkpath("sonivex"));
    }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    // Replaces the whole file. The text is flushed and the file closed when the QFile goes out of
    // scope, so a load after this call sees all of it.
    void WriteFile(const char* name, const char* text) {
        QFile file(folder.filePath(QString("sonivex/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir folder;
};

TEST_F(SoundSettingsTest, EachDeviceKeepsItsOwnCalibrationWhateverItsName) {
    // Besides a plain name, these hold characters with a meaning in paths, settings keys or ini
    // syntax, and letters outside ASCII.
    const std::string names[] = {"pulse", "HDA Intel PCH: ALC892 Analog (hw:0,0)", "a/b\\c=d;e", "Наушники"};
    std::string error;
    // Level and date both follow from the index, so a mixed-up entry shows: i = 2 stores 82.0 and
    // "2025-05-12".
    for (size_t i = 0; i < std::size(names); ++i) {
        ASSERT_TRUE(StoreCalibration(names[i], {80.0 + static_cast<double>(i), "2025-05-1" + std::to_string(i)}, error))
            << error;
    }
    EXPECT_EQ(CalibrationFilePath(), folder.filePath("sonivex/calibration.ini").toStdString());
    ASSERT_TRUE(StoreCalibration("pulse", {94.25, "2025-06-01"}, error)) << error;  // measured again

    std::string problem;
    EXPECT_EQ(LoadCalibration("pulse", problem), (DeviceCalibration{94.25, "2025-06-01"}));
    // Starts at 1 because entry 0, pulse, now holds the second measurement.
    for (size_t i = 1; i < std::size(names); ++i) {
        EXPECT_EQ(LoadCalibration(names[i], problem),
                  (DeviceCalibration{80.0 + static_cast<double>(i), "2025-05-1" + std::to_string(i)}))
            << names[i];
    }
    // A slash separates groups in QSettings keys, so a device name used as a raw key would put
    // "a/b..." under a group called "a".
    EXPECT_EQ(LoadCalibration("a", problem), std::nullopt) << "no device shares another's entry";
    EXPECT_EQ(LoadCalibration("null", problem), std::nullopt);
    EXPECT_TRUE(problem.empty()) << problem;
    QFile file(folder.filePath("sonivex/calibration.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Counted in the raw text, since a load returns one calibration and would not show a stale
    // second entry.
    EXPECT_EQ(file.readAll().count("name=pulse"), 1) << "the old calibration of pulse is gone";
}

TEST_F(SoundSettingsTest, ADamagedEntryIsNoCalibrationAndSaysWhy) {
    // Each entry has one bad field beside a good one, so the level and the date are each shown to
    // be checked.
    WriteFile("calibration.ini",
              "[devices]\n1\\name=loud\n1\\db_spl=very\n1\\date=2025-05-14\n"
              "2\\name=undated\n2\\db_spl=94\n2\\date=yesterday\nsize=2\n");
    for (const char* device : {"loud", "undated"}) {
        std::string problem;
        EXPECT_EQ(LoadCalibration(device, problem), std::nullopt) << device;
        EXPECT_NE(problem.find(std::string("\"") + device + "\""), std::string::npos) << problem;
    }
}

TEST(LevelDbSpl, IsANumberFromZeroTo160) {
    // Both ends of the range are allowed, a comma works as the decimal sign, and surrounding
    // blanks or a trailing carriage return are ignored.
    const std::pair<const char*, double> good[] = {
        {"94.5", 94.5}, {" 94,5 ", 94.5}, {"0", 0.0}, {"160", 160.0}, {"72\r", 72.0}};
    for (const auto& [text, value] : good) {
        std::string error;
        EXPECT_EQ(ParseLevelDbSpl(text, error), value) << text << ": " << error;
    }
    for (const char* text : {"", "  ", "abc", "94.5 dB", "94.5.1", "+94", "nan", "inf", "-1", "160.1", "1e3"}) {
        std::string error;
        EXPECT_EQ(ParseLevelDbSpl(text, error), std::nullopt) << text;
        // The error quotes the text as it was given, untrimmed: two blanks appear as two blanks
        // between the quotes.
        EXPECT_NE(error.find(std::string("\"") + text + "\""), std::string::npos) << error;
    }
}

TEST_F(SoundSettingsTest, TheCeilingComesFromTheResearchersFileOr90) {
    std::string problem;
    EXPECT_EQ(LoadCeilingDbSpl(problem), 90.0) << "no file";
    // A missing key quietly gives the default of 90, while a value that is no number gives 90 and
    // a problem text.
    struct Case {
        const char* file;
        double ceiling;
        bool problem;
    } cases[] = {
        {"[researcher]\nname_dative=X\n", 90.0, false},
        {"[sound]\nceiling_db_spl=85\n", 85.0, false},
        {"[sound]\nceiling_db_spl=85,5\n", 85.5, false},
        {"[sound]\nceiling_db_spl=too loud\n", 90.0, true},  // QSettings rereads a file that changed size
    };
    for (const Case& c : cases) {
        WriteFile("researcher.ini", c.file);
        problem.clear();
        EXPECT_EQ(LoadCeilingDbSpl(problem), c.ceiling) << c.file;
        EXPECT_EQ(!problem.empty(), c.problem) << c.file << problem;
    }
}

}  // namespace
