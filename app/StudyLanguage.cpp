/*
 * Picks the participant's language and swaps the translators to match. ReadStudyLanguage looks at
 * the option, then the settings file, then falls back to Russian. InstallStudyLanguage sets the
 * default locale and exchanges the contents of two static slots, one for Qt's own texts and one
 * for the program's, through Uninstall and Install. It needs an existing QCoreApplication, with
 * which the translators are registered.
 */
#include "app/StudyLanguage.h"

#include "app/ResearcherSettings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

const QCommandLineOption kLanguageOption(QStringList{"language"},
                                         "The language of the participant's screen: ru (the default) or en. "
                                         "The protocol is written in Russian whatever the language.",
                                         "ru|en");
const char kLanguageKey[] = "study/language";

std::optional<StudyLanguage> LanguageNamed(const QString& name) {
    // The match is exact: EN or English is refused.
    if (name == QLatin1String("ru")) return StudyLanguage::Russian;
    if (name == QLatin1String("en")) return StudyLanguage::English;
    return std::nullopt;
}

// The translators live for the whole run, as QCoreApplication keeps only pointers to them.
std::unique_ptr<QTranslator>& QtTranslator() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}
std::unique_ptr<QTranslator>& OwnTranslator() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

void Uninstall(std::unique_ptr<QTranslator>& translator) {
    // An empty slot, as on the first call, needs nothing; a filled one is taken out of the
    // application before its translator is destroyed.
    if (translator) QCoreApplication::removeTranslator(translator.get());
    translator.reset();
}

// The slot is filled only after a successful load, so a failure leaves it as Uninstall left it.
// problem may be null.
bool Install(std::unique_ptr<QTranslator>& slot, const QString& file, std::string* problem) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file)) {
        if (problem) *problem = "cannot load the translation " + file.toStdString();
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    // Moving the pointer does not move the translator, so the address the application holds stays
    // valid.
    slot = std::move(translator);
    return true;
}

}  // namespace

void AddLanguageOption(QCommandLineParser& parser) { parser.addOption(kLanguageOption); }

std::optional<StudyLanguage> ReadStudyLanguage(const QCommandLineParser& parser, std::string* error) {
    if (parser.isSet(kLanguageOption)) {
        const std::optional<StudyLanguage> language = LanguageNamed(parser.value(kLanguageOption));
        if (!language && error) {
            *error = "--language must be ru or en, not \"" + parser.value(kLanguageOption).toStdString() + "\"";
        }
        // A bad option ends here with none: it does not fall back to the setting.
        return language;
    }
    const QSettings settings = ResearcherSettingsFile();
    if (!settings.contains(kLanguageKey)) return StudyLanguage::Russian;
    // Only the setting is trimmed; the option has to match as given.
    const QString value = settings.value(kLanguageKey).toString().trimmed();
    const std::optional<StudyLanguage> language = LanguageNamed(value);
    if (!language && error) {
        *error = settings.fileName().toStdString() + ": [study] language must be ru or en, not \"" +
                 value.toStdString() + "\"";
    }
    return language;
}

bool InstallStudyLanguage(StudyLanguage language, std::string* problem) {
    // Qt's dialogs take dates, sizes and the files' types (the MIME database's comments) from the
    // default locale; the protocol formats its numbers itself.
    QLocale::setDefault(language == StudyLanguage::English ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                           : QLocale(QLocale::Russian, QLocale::Russia));
    // Both go, whichever language follows: Qt's Russian catalogue would otherwise stay in use
    // after a change to English.
    Uninstall(QtTranslator());
    Uninstall(OwnTranslator());
    bool ok = true;
    if (language == StudyLanguage::Russian) {
        // Qt's own dialogs and buttons; its texts are written in English.
        const QString qt = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm");
        // Qt asks the translator installed last first, so the program's catalogue goes in after
        // Qt's. As ok stands behind the second call, that load runs even when this one failed; if
        // both fail, problem names the second file.
        ok = Install(QtTranslator(), qt, problem);
        // The window's own English texts: the menus, the About box, a new document's title.
        ok = Install(OwnTranslator(), QStringLiteral(":/sonivex/translations/sonivex_ru.qm"), problem) && ok;
    } else {
        ok = Install(OwnTranslator(), QStringLiteral(":/sonivex/translations/sonivex_en.qm"), problem);
    }
    return ok;
}
