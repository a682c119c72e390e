// Saving the protocol from the running study through the real save dialog.
#include "tests/gui/StudyFixture.h"

#include "platform/files/File.h"
#include "protocol/ProtocolText.h"


#include <sys/stat.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class SaveProtocolTest : public StudyFixture {
protected:
    void SetUp() override {
        StudyFixture::SetUp();
        char pattern[] = "/tmp/sonivex-save-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        TheStudyEnvironment().researcher = {"Иванову Ивану Ивановичу ", "ivanov@example.org"};
    }
    void TearDown() override {
        StudyFixture::TearDown();
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }

    std::string Expected() const { return ToWindows1251(ProtocolText(*view, ProtocolDate()), nullptr); }

    fs::path folder;
};

TEST_F(SaveProtocolTest, KeySevenBeepsThenSavesThroughTheDialogAndConfirms) {
    OpenStudy(std::vector<int>(2000, 0));
    AnswerOneCell();
    const fs::path path = folder / "протокол";
    ModalBoxWatcher boxes(SaveAs(path.string()));
    const size_t beeps = ManualAudio::Beeps().size();
    Key(Qt::Key_7);
    ASSERT_TRUE(boxes.WaitForBoxes(2));
    ASSERT_EQ(BeepsSince(beeps).size(), 1u);
    EXPECT_EQ(BeepsSince(beeps)[0].milliseconds, 100u);
    const fs::path saved = folder / "протокол.xls";
    EXPECT_EQ(ReadBytes(saved), Expected());
    EXPECT_EQ(boxes.Boxes()[1].text.toStdString(),
              "Передайте, пожалуйста, файл\n\n" + saved.string() +
                  "\n\nс результатами Вашего исследования\nИванову Ивану Ивановичу по адресу:\nivanov@example.org"
                  "\n\n\nЕще раз - спасибо за участие в научном исследовании.");
    EXPECT_EQ(boxes.Boxes()[1].caption.toStdString(), "Sonivex");
    EXPECT_TRUE(view->m_bSaved);
    // The next answer makes the results unsaved again.
    Key(Qt::Key_3);
    Play(3 * kStreamBlockSamples + 11364);
    Key(Qt::Key_4);
    Key(Qt::Key_4);
    Key(Qt::Key_6);
    EXPECT_FALSE(view->m_bSaved);
}

TEST_F(SaveProtocolTest, CancelledDialogWritesNothingAndKeepsTheFlag) {
    OpenStudy(std::vector<int>(2000, 0));
    AnswerOneCell();
    ModalBoxWatcher boxes([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    Command(ID_FILE_SAVE);
    ASSERT_TRUE(boxes.WaitForBoxes(1));
    EXPECT_FALSE(view->m_bSaved);
    EXPECT_TRUE(fs::is_empty(folder));
    const size_t before = ManualAudio::Beeps().size();
    Command(ID_FILE_SAVE_AS);  // button 7 and the menu save without a beep
    ASSERT_TRUE(boxes.WaitForBoxes(2));
    EXPECT_TRUE(BeepsSince(before).empty());
}

TEST_F(SaveProtocolTest, UnderARussianLocaleNumbersKeepTheirFullStop) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "the ru_RU.UTF-8 locale is missing";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 3.5);
    EXPECT_STREQ(probe, "3,50");  // the trap the protocol must not fall into
    OpenStudy(std::vector<int>(2000, 0));
    AnswerOneCell();
    ModalBoxWatcher boxes(SaveAs((folder / "ru.xls").string()));
    Command(ID_FILE_SAVE);
    ASSERT_TRUE(boxes.WaitForBoxes(2));
    const std::string bytes = ReadBytes(folder / "ru.xls");
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(bytes, Expected());
    EXPECT_NE(bytes.find("125.000000\t250.000000"), std::string::npos);
    for (size_t comma = bytes.find(','); comma != std::string::npos; comma = bytes.find(',', comma + 1)) {
        EXPECT_FALSE(comma > 0 && std::isdigit(static_cast<unsigned char>(bytes[comma - 1]))) << "a decimal comma";
    }
    EXPECT_NE(view->m_txtRangeStatus.GetWindowText().find("42.58"), std::string::npos);
}

TEST_F(SaveProtocolTest, AFailedWriteNamesTheFileKeepsTheEarlierOneAndTheFlagClear) {
    OpenStudy(std::vector<int>(2000, 0));
    AnswerOneCell();
    const fs::path earlier = folder / "earlier.xls";
    std::ofstream(earlier) << "earlier protocol";
    ::chmod(earlier.c_str(), 0444);
    ModalBoxWatcher boxes(SaveAs(earlier.string()));  // the dialog's own overwrite question gets OK too
    Command(ID_FILE_SAVE);
    ASSERT_TRUE(boxes.WaitForBoxes(3));
    const std::string message = boxes.Boxes().back().text.toStdString();
    EXPECT_EQ(message.rfind("Не удалось открыть и записать результаты исследования в указанный Вами файл.\n"
                            "Попробуйте записать его в другое место.",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find(earlier.string()), std::string::npos);
    EXPECT_NE(message.find("Permission denied"), std::string::npos);
    EXPECT_EQ(ReadBytes(earlier), "earlier protocol");
    EXPECT_FALSE(view->m_bSaved);
}

}  // namespace
