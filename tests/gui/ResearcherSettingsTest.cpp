// The researcher's name and address as the settings file and the command line give them.
#include "app/ResearcherSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Writes the given bytes as the settings file in a temporary configuration folder, points
// XDG_CONFIG_HOME at it and returns the contact loaded from that file and the parsed arguments.
// The file is closed before loading so that its bytes are on disk, and loading comes before the
// return, which deletes the folder. The test runs a table of cases through it.
ResearcherContact Load(const QByteArray& file, const QStringList& arguments = {}) {
    QTemporaryDir config;
    EXPECT_TRUE(QDir(config.path()).mkpath("sonivex"));
    QFile ini(config.filePath("sonivex/researcher.ini"));
    EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(file);
    ini.close();
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    QCommandLineParser parser;
    AddResearcherOptions(parser);
    EXPECT_TRUE(parser.parse(QStringList{"sonivex"} + arguments)) << parser.errorText().toStdString();
    const ResearcherContact contact = LoadResearcherContact(parser);
    unsetenv("XDG_CONFIG_HOME");
    return contact;
}

TEST(ResearcherSettings, TheNameAndAddressComeWholeFromTheFileUnlessTheCommandLineGivesThem) {
    // A value that neither source gives must equal the one in a default-constructed contact.
    const ResearcherContact defaults;
    // The cases fix some fine points: keys are case-sensitive (Address is not address), trailing
    // spaces survive only in quotes or on the command line, commas do not split a value, and an
    // empty address counts as given, so the default does not replace it.
    struct Case {
        const char* name;
        QByteArray file;
        QStringList arguments;
        std::string nameDative, address;
    } cases[] = {
        {"no file's values", "", {}, defaults.nameDative, defaults.address},
        {"plain values",
         "[researcher]\nname_dative=Иванову Ивану Ивановичу \nAddress=x\naddress=ivanov@example.org\n",
         {},
         "Иванову Ивану Ивановичу",
         "ivanov@example.org"},
        {"quoted, the trailing space kept",
         "[researcher]\nname_dative=\"Иванову И. И. \"\naddress=\"Москва,ул. Мира\"\n",
         {},
         "Иванову И. И. ",
         "Москва,ул. Мира"},
        {"a postal address with unquoted commas",
         "[researcher]\naddress=Москва, ул. Мира, д. 5\n",
         {},
         defaults.nameDative,
         "Москва, ул. Мира, д. 5"},
        {"an empty address", "[researcher]\naddress=\n", {}, defaults.nameDative, ""},
        {"the command line over the file",
         "[researcher]\nname_dative=A \naddress=B, C\n",
         {"--researcher-name", "Петровой ", "--researcher-address", "petrova@example.org"},
         "Петровой ",
         "petrova@example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ResearcherContact contact = Load(c.file, c.arguments);
        EXPECT_EQ(contact.nameDative, c.nameDative);
        EXPECT_EQ(contact.address, c.address);
    }
}

}  // namespace
