#pragma once
// Who receives the protocol: a settings file in the user's configuration folder, overridden by
// the command line.

#include "record/StudyEnvironment.h"

#include <QCommandLineParser>
#include <QSettings>

#include <string>

void AddResearcherOptions(QCommandLineParser& parser);

// The settings file, which the session's settings share; its path, for --help and the README.
QSettings ResearcherSettingsFile();
std::string ResearcherSettingsPath();

ResearcherContact LoadResearcherContact(const QCommandLineParser& parser);
