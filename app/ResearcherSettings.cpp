#include "app/ResearcherSettings.h"

#include "platform/wave/SoundSettings.h"

namespace {

const QCommandLineOption kNameOption(QStringList{"researcher-name"},
                                     "The researcher's full name in the dative case, as the confirmation "
                                     "after a save names them (followed directly by \"по адресу:\").",
                                     "NAME");
const QCommandLineOption kAddressOption(QStringList{"researcher-address"},
                                        "The researcher's contact address, shown after a save.", "ADDRESS");

const char kNameKey[] = "researcher/name_dative";
const char kAddressKey[] = "researcher/address";

// Unquoted commas turn a value into a list, and the spaces after them are dropped: the prose of a
// name or a postal address gets them back instead of coming out empty.
std::string ContactText(const QSettings& settings, const char* key, const std::string& fallback) {
    if (!settings.contains(key)) return fallback;
    return settings.value(key).toStringList().join(QStringLiteral(", ")).toStdString();
}

}  // namespace

// The file the sound settings read the level ceiling from.
QSettings ResearcherSettingsFile() {
    return QSettings(QString::fromStdString(ResearcherSettingsFilePath()), QSettings::IniFormat);
}

void AddResearcherOptions(QCommandLineParser& parser) {
    parser.addOption(kNameOption);
    parser.addOption(kAddressOption);
}

std::string ResearcherSettingsPath() { return ResearcherSettingsFile().fileName().toStdString(); }

ResearcherContact LoadResearcherContact(const QCommandLineParser& parser) {
    ResearcherContact contact;
    QSettings settings = ResearcherSettingsFile();
    contact.nameDative = ContactText(settings, kNameKey, contact.nameDative);
    contact.address = ContactText(settings, kAddressKey, contact.address);
    if (parser.isSet(kNameOption)) contact.nameDative = parser.value(kNameOption).toStdString();
    if (parser.isSet(kAddressOption)) contact.address = parser.value(kAddressOption).toStdString();
    return contact;
}
