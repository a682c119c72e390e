// Saving the protocol from the running study through the real save dialog, with its companion
// files beside it.
#include "tests/gui/StudyFixture.h"

#include "platform/files/File.h"
#include "protocol/ProtocolText.h"
#include "store/SessionRecorder.h"
#include "study/StudySession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Reads a file back byte for byte, so that the tests can compare what a save left on disk with
// what the view and the session log hold. A test answers one cell, installs a watcher that works
// the real save dialog, and saves by key 7 or a menu command. It then checks the boxes shown, the
// files, the saved flag and the logged save events. Box counts include the save dialog itself and,
// for an existing file, its overwrite question.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Gives each test its own folder and a fresh session whose recorder lives in the fixture. The
// session holds just a pointer to that recorder, so the pointer has to be cleared or changed
// before the recorder it names is destroyed.
class SaveProtocolTest : public StudyFixture {
protected:
    void SetUp() override {
        StudyFixture::SetUp();
        // A writable array, because mkdtemp puts the final name in place of the X's.
        char pattern[] = "/tmp/sonivex-save-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // The name's trailing space is needed: the confirmation puts "по адресу" directly after
        // it.
        TheStudyEnvironment().researcher = {"Иванову Ивану Ивановичу ", "ivanov@example.org"};
        TheStudySession() = StudySession{};
        TheStudySession().recorder = &recorder;
    }
    // The study is torn down while its recorder is still attached; then the session drops the
    // pointer. Permissions are given back before the folder is removed, and the error_code forms
    // keep a failed cleanup from throwing.
    void TearDown() override {
        StudyFixture::TearDown();
        TheStudySession() = StudySession{};
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }

    // Builds the protocol from the view as it stands now, so it has to be called before a further
    // answer changes the view.
    std::string Expected() const { return ToWindows1251(ProtocolText(*view, ProtocolDate()), nullptr); }

    // Picks the save attempts, failed ones too, out of the fixture recorder's log in the order
    // they were logged. A test that attaches another recorder will not find its saves here.
    std::vector<ProtocolSaved> Saves() const {
        std::vector<ProtocolSaved> saves;
        for (const LoggedEvent& logged : recorder.Log().events) {
            if (const auto* save = std::get_if<ProtocolSaved>(&logged.event)) saves.push_back(*save);
        }
        return saves;
    }

    fs::path folder;
    SessionRecorder recorder{StoreConnection{}};  // in memory, as with a store that cannot be used
};

TEST_F(SaveProtocolTest, KeySevenBeepsThenSavesThroughTheDialogAndConfirms) {
    OpenStudy(std::vector<int>(2000, 0));
    AnswerOneCell();
    // Typed without an extension; the save adds ".xls".
    const fs::path path = folder / "протокол";
    ModalBoxWatcher boxes(SaveAs(path.string()));
    const size_t beeps = ManualAudio::Beeps().size();
    Key(Qt::Key_7);
    // Two boxes: the save dialog, then the confirmation.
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
    // 3 x 9600 + 11364 = 40164 samples, enough for the queued blocks and the whole pip to play out
    // before the next keys.
    Play(3 * kStreamBlockSamples + 11364);
    Key(Qt::Key_4);
    Key(Qt::Key_4);
    Key(Qt::Key_6);
    EXPECT_FALSE(view->m_bSaved);
}

TEST_F(SaveProtocolTest, CancelledDialogWritesNothingAndKeepsTheFlag) {
    OpenStudy(std::vector<int>(2000, 0));
    AnswerOneCell();
    // Rejecting the dialog is the same as pressing Cancel.
    ModalBoxWatcher boxes([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    Command(ID_FILE_SAVE);
    ASSERT_TRUE(boxes.WaitForBoxes(1));
    EXPECT_FALSE(view->m_bSaved);
    EXPECT_TRUE(fs::is_empty(folder));
    const size_t before = ManualAudio::Beeps().size();
    Command(ID_FILE_SAVE_AS);  // button 7 and the menu save without a beep
    // The count runs on from the first command, so 2 means one new dialog.
    ASSERT_TRUE(boxes.WaitForBoxes(2));
    EXPECT_TRUE(BeepsSince(before).empty());
}

TEST_F(SaveProtocolTest, UnderARussianLocaleNumbersKeepTheirFullStop) {
    // Copied into a string, because a later setlocale may overwrite the buffer that the returned
    // pointer refers to.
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
    // Restored before Expected() runs: the file was written under the Russian locale and the text
    // it is compared with is built under the previous one, so equality shows that the locale plays
    // no part.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(bytes, Expected());
    EXPECT_NE(bytes.find("125.000000\t250.000000"), std::string::npos);
    // Commas in prose are allowed; one straight after a digit is not. The test for comma > 0 keeps
    // the index from wrapping below 0, and the cast is needed because Windows-1251 Cyrillic bytes
    // can be negative as char, which isdigit does not accept.
    for (size_t comma = bytes.find(','); comma != std::string::npos; comma = bytes.find(',', comma + 1)) {
        EXPECT_FALSE(comma > 0 && std::isdigit(static_cast<unsigned char>(bytes[comma - 1]))) << "a decimal comma";
    }
    // The window formatted this status while the Russian locale was in force, so the full stop is
    // checked on screen too.
    EXPECT_NE(view->m_txtRangeStatus.GetWindowText().find("42.58"), std::string::npos);
}

// The read-only file makes the write fail. This needs an ordinary user, since permission bits do
// not hold root back.
TEST_F(SaveProtocolTest, AFailedWriteNamesTheFileKeepsTheEarlierOneAndTheFlagClear) {
    OpenStudy(std::vector<int>(2000, 0));
    AnswerOneCell();
    const fs::path earlier = folder / "earlier.xls";
    std::ofstream(earlier) << "earlier protocol";
    ::chmod(earlier.c_str(), 0444);
    ModalBoxWatcher boxes(SaveAs(earlier.string()));  // the dialog's own overwrite question gets OK too
    Command(ID_FILE_SAVE);
    // The save dialog, its overwrite question, then the failure.
    ASSERT_TRUE(boxes.WaitForBoxes(3));
    const std::string message = boxes.Boxes().back().text.toStdString();
    // rfind with position 0 can match only at the start, so this checks how the message begins;
    // the file and the reason are looked for separately.
    EXPECT_EQ(message.rfind("Не удалось открыть и записать результаты исследования в указанный Вами файл.\n"
                            "Попробуйте записать его в другое место.",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find(earlier.string()), std::string::npos);
    EXPECT_NE(message.find("Permission denied"), std::string::npos);
    EXPECT_EQ(ReadBytes(earlier), "earlier protocol");
    EXPECT_FALSE(view->m_bSaved);
    // A failed attempt is logged too, with its path and reason.
    ASSERT_EQ(Saves().size(), 1u);
    EXPECT_EQ(Saves()[0].path, earlier.string());
    EXPECT_FALSE(Saves()[0].ok);
    EXPECT_NE(Saves()[0].reason.find("Permission denied"), std::string::npos) << Saves()[0].reason;
    EXPECT_FALSE(fs::exists(folder / "earlier.trials.csv"));  // no companions without their protocol
}

// The store beside the protocols: a participant who types its name (the dialog offers it) or its
// journal's gets the failure's box, and the store keeps every byte.
TEST_F(SaveProtocolTest, TheSessionStoreIsNeverSavedOver) {
    const fs::path store = folder / "sessions.sqlite";
    SessionRecorder onDisk{SqliteFile(store.string())};
    TheStudySession().recorder = &onDisk;
    OpenStudy(std::vector<int>(2000, 0));
    AnswerOneCell();
    // Brings the recorded events to disk, so that both files have their contents before they are
    // read.
    onDisk.Flush();
    // Each file keeps its kind (the failed save goes into the store as it should): SQLite's header,
    // the journal's magic number.
    const std::pair<const char*, std::string> files[] = {{"sessions.sqlite", std::string("SQLite format 3\0", 16)},
                                                         {"sessions.sqlite-wal", "\x37\x7f\x06"}};
    for (const auto& [name, head] : files) {
        // Checked before the save as well, so that the later comparison cannot pass on a file that
        // never had this header.
        ASSERT_EQ(ReadBytes(folder / name).substr(0, head.size()), head) << name;
        ModalBoxWatcher boxes(SaveAs((folder / name).string()));
        Command(ID_FILE_SAVE);
        ASSERT_TRUE(boxes.WaitForBoxes(3)) << name;  // the dialog's overwrite question, then the failure
        EXPECT_NE(boxes.Boxes().back().text.toStdString().find("В этом файле программа хранит ход исследований"),
                  std::string::npos)
            << boxes.Boxes().back().text.toStdString();
        EXPECT_EQ(ReadBytes(folder / name).substr(0, head.size()), head) << name << " was replaced";
        EXPECT_FALSE(view->m_bSaved);
    }
    // The study is closed while onDisk still exists. The fixture's recorder is then put back,
    // because onDisk is destroyed when this test returns, before TearDown runs.
    CloseStudy();
    TheStudySession().recorder = &recorder;
}

// Every save writes the trials, the session's facts and the workbook beside the protocol, each
// holding the session as it stands at that save.
TEST_F(SaveProtocolTest, EverySaveWritesTheThreeCompanionsBesideTheProtocol) {
    OpenStudy(std::vector<int>(2000, 0));
    AnswerOneCell();
    // The index of the first matched cell. If none matched, the search ends at kCellCount and the
    // next assertion stops the test before the array is read out of range.
    const int cell = static_cast<int>(std::find_if(std::begin(view->m_Cells), std::end(view->m_Cells),
                                                   [](const ResultCell& c) { return c.nStatus == CELL_MATCHED; }) -
                                      std::begin(view->m_Cells));
    ASSERT_LT(cell, kCellCount);
    const double matched = view->m_Cells[cell].dValue;
    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE(save);
        ModalBoxWatcher boxes(SaveAs((folder / "протокол").string()));
        Key(Qt::Key_7);
        // The first save shows the dialog and the confirmation; the second finds the file already
        // there and adds the overwrite question.
        ASSERT_TRUE(boxes.WaitForBoxes(save == 1 ? 2 : 3));  // the second save asks before replacing
        EXPECT_EQ(boxes.Boxes().back().text.toStdString().rfind("Передайте, пожалуйста, файл", 0), 0u);
        EXPECT_EQ(ReadBytes(folder / "протокол.xls"), Expected());
        EXPECT_TRUE(view->m_bSaved);

        const std::string csv = ReadBytes(folder / "протокол.trials.csv");
        EXPECT_EQ(csv.rfind("cell,freq_index,dur_index,carrier_hz,", 0), 0u) << csv.substr(0, 80);
        // One header line and 64 rows.
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 65);
        // The line break and the comma pin down the whole first field: for cell 3, "\n3," matches
        // neither row 13 nor row 30.
        const std::string row = std::string("\n").append(std::to_string(cell)).append(",");
        const size_t at = csv.find(row);
        ASSERT_NE(at, std::string::npos);
        // Takes the row without its line ends: with the line break at 100 and the next carriage
        // return at 150, 49 characters from 101.
        const std::string line = csv.substr(at + 1, csv.find('\r', at) - at - 1);
        EXPECT_NE(line.find(",matched,0,"), std::string::npos) << line;
        char shortest[32];
        // to_chars without a precision gives the shortest digits that read back as the same
        // double, whatever the locale. The commas on both sides make the match a whole field, so a
        // rounded value fails.
        const std::string hz =
            std::string(",").append(shortest, std::to_chars(shortest, shortest + 32, matched).ptr).append(",");
        EXPECT_NE(line.find(hz), std::string::npos) << line << " lacks " << hz;

        // Text that does not parse gives an empty object, so the checks below fail instead of
        // crashing.
        const QJsonObject json =
            QJsonDocument::fromJson(QByteArray::fromStdString(ReadBytes(folder / "протокол.session.json"))).object();
        EXPECT_EQ(json["session_id"].toString().toStdString(), recorder.SessionId());
        EXPECT_EQ(json["seed"].toInt(), 7);
        EXPECT_EQ(json["audio_backend"].toString(), QStringLiteral("manual"));
        EXPECT_EQ(json["researcher_address"].toString(), QStringLiteral("ivanov@example.org"));
        EXPECT_EQ(json["sweeps"].toArray().size(), 2);
        // The count includes the save in progress, so the save has to be logged before the session
        // file is written.
        EXPECT_EQ(json["protocol_saves"].toArray().size(), save);
        EXPECT_EQ(json["protocol_saves"].toArray().last().toObject()["path"].toString().toStdString(),
                  (folder / "протокол.xls").string());

        EXPECT_EQ(ReadBytes(folder / "протокол.xlsx").substr(0, 2), "PK");  // a zip: the workbook
        ASSERT_EQ(Saves().size(), static_cast<size_t>(save));
        EXPECT_TRUE(Saves().back().ok);
    }
}

// A companion that cannot be written is said like a protocol that cannot, naming the file and
// the reason; the protocol stays saved and the other companions are written.
TEST_F(SaveProtocolTest, AFailedCompanionIsReportedAndTheProtocolStaysSaved) {
    OpenStudy(std::vector<int>(2000, 0));
    AnswerOneCell();
    fs::create_directory(folder / "p.session.json");  // a folder where the file would go
    ModalBoxWatcher boxes(SaveAs((folder / "p.xls").string()));
    Command(ID_FILE_SAVE);
    // The save dialog, the companion's failure, then the usual confirmation. No overwrite question
    // comes, as p.xls is new.
    ASSERT_TRUE(boxes.WaitForBoxes(3));
    const std::string message = boxes.Boxes()[1].text.toStdString();
    EXPECT_EQ(message.rfind("Протокол сохранён, но не удалось записать файлы, которые сохраняются вместе с ним:\n\n" +
                                (folder / "p.session.json").string() + "\n",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("Is a directory"), std::string::npos) << message;
    // The message lists only what failed, so a companion that was written must not appear.
    EXPECT_EQ(message.find("p.trials.csv"), std::string::npos) << message;
    EXPECT_EQ(boxes.Boxes()[2].text.toStdString().rfind("Передайте, пожалуйста, файл", 0), 0u);
    EXPECT_EQ(ReadBytes(folder / "p.xls"), Expected());
    EXPECT_TRUE(view->m_bSaved);
    EXPECT_TRUE(fs::is_directory(folder / "p.session.json"));
    // One failed companion does not keep the others from being written.
    EXPECT_FALSE(ReadBytes(folder / "p.trials.csv").empty());
    EXPECT_FALSE(ReadBytes(folder / "p.xlsx").empty());
}

}  // namespace
