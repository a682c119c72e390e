#pragma once
// Who receives the protocol: a settings file in the user's configuration folder, overridden by
// the command line.

#include "record/StudyEnvironment.h"

#include <QCommandLineParser>

#include <string>

void AddResearcherOptions(QCommandLineParser& parser);

// The settings file's path, for --help and the README.
std::string ResearcherSettingsPath();

ResearcherContact LoadResearcherContact(const QCommandLineParser& parser);
