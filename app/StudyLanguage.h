#pragma once
// The one language of everything on the participant's screen: the study's own texts, the
// templates, the menus and Qt's own dialogs. Russian is the language the texts are written in;
// English comes from the program's translation. The protocol file is never translated.

#include <QCommandLineParser>

#include <optional>
#include <string>

enum class StudyLanguage { Russian, English };

void AddLanguageOption(QCommandLineParser& parser);

// --language, else [study] language= of the settings file, else Russian. A value other than
// "ru" or "en" leaves nothing and says which option or setting held it in `error`.
std::optional<StudyLanguage> ReadStudyLanguage(const QCommandLineParser& parser, std::string* error);

// Replaces the translations an earlier call installed with those of `language`. A catalogue
// that cannot be loaded is said in `problem` (one line); the texts then stay as written.
bool InstallStudyLanguage(StudyLanguage language, std::string* problem);
