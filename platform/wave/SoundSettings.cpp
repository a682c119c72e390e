/*
 * Keeps two kinds of sound setting in ini files under the user's configuration folder: a
 * calibrated level with its date for each device, and one ceiling for the level. Levels read back
 * from either file pass through the same parser, so a hand-edited value meets the same syntax and
 * range rules in both. A setting that is absent is no error, while a damaged one is described in
 * the caller's string and not used. Each load or store opens the file anew, and storing a
 * calibration rewrites the whole device list.
 */
#include "platform/wave/SoundSettings.h"

#include <QDate>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

// Both ends are allowed. The range message in ParseLevelDbSpl spells these numbers out, so the two
// must change together.
constexpr double kLowestLevel = 0.0;
constexpr double kHighestLevel = 160.0;

// These names are the file format: with a changed one, settings already saved are no longer found.
// In the ceiling's key the part before the slash is the ini section.
const char kDevicesArray[] = "devices";
const char kNameKey[] = "name";
const char kLevelKey[] = "db_spl";
const char kDateKey[] = "date";
const char kCeilingKey[] = "sound/ceiling_db_spl";

QString SettingsFile(const char* name) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/sonivex/" + name;
}

// An ini value as written: QSettings splits one with a comma ("94,5") into a list.
QString Text(const QVariant& value) {
    // The pieces "94" and "5" are joined to "94,5" again, which ParseLevelDbSpl reads as 94.5.
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(',') : value.toString();
}

struct StoredEntry {
    QString name;
    QString level;
    QString date;
};

// Keeps the values as raw text, unchecked, so that StoreCalibration can write back the other
// devices' entries, even damaged ones. A file without the array gives an empty list.
std::vector<StoredEntry> ReadEntries(QSettings& settings) {
    std::vector<StoredEntry> entries;
    const int count = settings.beginReadArray(kDevicesArray);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        entries.push_back(
            {Text(settings.value(kNameKey)), Text(settings.value(kLevelKey)), Text(settings.value(kDateKey))});
    }
    settings.endArray();
    return entries;
}

// The length check holds the text to YYYY-MM-DD with nothing after it; the parse then refuses days
// that do not exist.
bool IsDate(const QString& text) { return text.size() == 10 && QDate::fromString(text, Qt::ISODate).isValid(); }

}  // namespace

std::string CalibrationFilePath() { return SettingsFile("calibration.ini").toStdString(); }

std::string ResearcherSettingsFilePath() { return SettingsFile("researcher.ini").toStdString(); }

std::optional<double> ParseLevelDbSpl(const std::string& text, std::string& error) {
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t\r\n");
    // std::from_chars skips no blanks, so they are cut off first: in " 94,5 " the first and last
    // kept positions are 1 and 4, which gives the four characters "94,5". Blank text becomes empty
    // and is refused below.
    std::string number = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    // std::from_chars knows only the point as decimal sign, whatever the locale.
    std::replace(number.begin(), number.end(), ',', '.');
    double value = 0.0;
    const char* end = number.data() + number.size();
    const auto [stop, problem] = std::from_chars(number.data(), end, value);
    // Stopping short of the end refuses "94.5 dB". The finite check is needed because "nan"
    // parses, and would pass both range comparisons below.
    if (number.empty() || problem != std::errc() || stop != end || !std::isfinite(value)) {
        error = "\"" + text + "\" is not a level in dB SPL (a number such as 94.5)";
        return std::nullopt;
    }
    if (value < kLowestLevel || value > kHighestLevel) {
        error = "\"" + text + "\" dB SPL is outside 0 to 160 dB SPL, what a sound level meter reads";
        return std::nullopt;
    }
    return value;
}

std::optional<DeviceCalibration> LoadCalibration(const std::string& device, std::string& problem) {
    QSettings settings(SettingsFile("calibration.ini"), QSettings::IniFormat);
    const std::vector<StoredEntry> entries = ReadEntries(settings);
    const QString name = QString::fromStdString(device);
    // Searched from the back, so the last of several entries for one device counts.
    const auto entry =
        std::find_if(entries.rbegin(), entries.rend(), [&](const StoredEntry& e) { return e.name == name; });
    // A device never calibrated is no problem: `problem` stays as it was.
    if (entry == entries.rend()) return std::nullopt;
    std::string why;
    const std::optional<double> level = ParseLevelDbSpl(entry->level.toStdString(), why);
    if (!level || !IsDate(entry->date)) {
        // `why` is filled only when the level is bad, so a bad level is reported ahead of a bad
        // date.
        problem = CalibrationFilePath() + ": the calibration of \"" + device + "\" is damaged (" +
                  (level ? "its date \"" + entry->date.toStdString() + "\" is not YYYY-MM-DD" : why) + ")";
        return std::nullopt;
    }
    return DeviceCalibration{*level, entry->date.toStdString()};
}

bool StoreCalibration(const std::string& device, const DeviceCalibration& calibration, std::string& error) {
    QSettings settings(SettingsFile("calibration.ini"), QSettings::IniFormat);
    std::vector<StoredEntry> entries = ReadEntries(settings);
    const QString name = QString::fromStdString(device);
    // Removes every entry of this device, duplicates included; the new one goes to the end.
    std::erase_if(entries, [&](const StoredEntry& e) { return e.name == name; });
    // Six significant digits: 94.5 is stored as "94.5", 100.1234 as "100.123". The decimal sign is
    // a point in any locale.
    entries.push_back({name, QString::number(calibration.dbSpl, 'g', 6), QString::fromStdString(calibration.date)});
    // The new list can be shorter, when duplicates were dropped; without this the old entries with
    // higher numbers would stay in the file.
    settings.remove(kDevicesArray);
    settings.beginWriteArray(kDevicesArray, static_cast<int>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        settings.setArrayIndex(static_cast<int>(i));
        settings.setValue(kNameKey, entries[i].name);
        settings.setValue(kLevelKey, entries[i].level);
        settings.setValue(kDateKey, entries[i].date);
    }
    settings.endArray();
    // QSettings delays its writing, so a failure shows in the status only after a sync.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        error = "cannot write " + CalibrationFilePath();
        return false;
    }
    return true;
}

double LoadCeilingDbSpl(std::string& problem) {
    QSettings settings(SettingsFile("researcher.ini"), QSettings::IniFormat);
    // Without a setting the default applies and nothing is reported; a value that does not parse
    // gives the default too, but with a message.
    if (!settings.contains(kCeilingKey)) return kDefaultCeilingDbSpl;
    const QString text = Text(settings.value(kCeilingKey));
    std::string why;
    if (std::optional<double> ceiling = ParseLevelDbSpl(text.toStdString(), why)) return *ceiling;
    problem = ResearcherSettingsFilePath() + ": [sound] ceiling_db_spl: " + why + "; the ceiling stays at " +
              QString::number(kDefaultCeilingDbSpl).toStdString() + " dB SPL";
    return kDefaultCeilingDbSpl;
}
