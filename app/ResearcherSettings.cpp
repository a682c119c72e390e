#include "app/ResearcherSettings.h"

#include <QStandardPaths>

namespace {

const QCommandLineOption kNameOption(QStringList{"researcher-name"},
                                     "The researcher's full name in the dative case, as the confirmation "
                                     "after a save names them (followed directly by \"по адресу:\").",
                                     "NAME");
const QCommandLineOption kAddressOption(QStringList{"researcher-address"},
                                        "The researcher's contact address, shown after a save.", "ADDRESS");

const char kNameKey[] = "researcher/name_dative";
const char kAddressKey[] = "researcher/address";

}  // namespace

QSettings ResearcherSettingsFile() {
    return QSettings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/sonivex/researcher.ini",
                     QSettings::IniFormat);
}

void AddResearcherOptions(QCommandLineParser& parser) {
    parser.addOption(kNameOption);
    parser.addOption(kAddressOption);
}

std::string ResearcherSettingsPath() { return ResearcherSettingsFile().fileName().toStdString(); }

ResearcherContact LoadResearcherContact(const QCommandLineParser& parser) {
    ResearcherContact contact;
    QSettings settings = ResearcherSettingsFile();
    contact.nameDative = settings.value(kNameKey, QString::fromStdString(contact.nameDative)).toString().toStdString();
    contact.address = settings.value(kAddressKey, QString::fromStdString(contact.address)).toString().toStdString();
    if (parser.isSet(kNameOption)) contact.nameDative = parser.value(kNameOption).toStdString();
    if (parser.isSet(kAddressOption)) contact.address = parser.value(kAddressOption).toStdString();
    return contact;
}
