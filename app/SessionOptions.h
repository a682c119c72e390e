#pragma once
// The session store's options: --store FILE, --participant CODE, --resume ID, --no-resume and
// --push-to URL, and the [session] section of the settings file (participant,
// resume_max_age_hours, push_to), which the command line overrides.

#include <QCommandLineParser>

#include <cstdint>
#include <optional>
#include <string>

struct SessionOptions {
    std::string storePath;    // --store FILE, else $XDG_DATA_HOME/sonivex/sessions.sqlite
    std::string participant;  // may be empty
    std::string resumeId;     // --resume ID: that session, taken up without asking
    bool askToResume = true;  // false with --no-resume or --resume
    int64_t resumeMaxAgeMs = 24LL * 3600 * 1000;
    std::string pushTo;  // the lab's server each finished session is copied to; empty: none
};

void AddSessionOptions(QCommandLineParser& parser);

// The options and the settings, checked; on a bad value none, and *error names the option or the
// setting and what is wrong with the value.
std::optional<SessionOptions> ReadSessionOptions(const QCommandLineParser& parser, std::string* error);

// For --help: the settings file's [session] keys.
std::string SessionSettingsHelp();
