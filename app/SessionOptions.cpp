/*
 * Turns the command line and the settings file into one checked SessionOptions. AddSessionOptions
 * registers the option objects with the parser, and ReadSessionOptions asks the same parser about
 * them, so it must run after the parser has processed the arguments. The groups are settled one
 * after another: store, participant, age limit, server, resuming. A given option hides its
 * setting, and the first bad value ends the reading with a message in error, which must not be
 * null.
 */
#include "app/SessionOptions.h"

#include "app/ResearcherSettings.h"
#include "record/TerminalText.h"
#include "store/ParticipantCode.h"
#include "store/StoreLocation.h"
#include "store/StoreMessages.h"

#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QUuid>

#include <cmath>

namespace {

const QCommandLineOption kStoreOption(QStringList{"store"},
                                      "Records every study in the session store FILE (an SQLite file) instead of "
                                      "$XDG_DATA_HOME/sonivex/sessions.sqlite.",
                                      "FILE");
const QCommandLineOption kParticipantOption(QStringList{"participant"},
                                            "The participant's code, recorded with the session (1 to 64 characters, "
                                            "no tabs or line breaks); overrides the settings' [session] participant.",
                                            "CODE");
const QCommandLineOption kResumeOption(QStringList{"resume"},
                                       "Continues the stored session ID (as the companion .session.json names it) "
                                       "without asking.",
                                       "ID");
const QCommandLineOption kNoResumeOption(QStringList{"no-resume"},
                                         "Never offers to continue an unfinished session: every start is a new one.");
const QCommandLineOption kPushToOption(QStringList{"push-to"},
                                       "Copies each finished session to the lab's PostgreSQL server URL "
                                       "(postgresql://HOST/DATABASE) and, at start, those earlier runs could not "
                                       "send; overrides the settings' [session] push_to.",
                                       "URL");

// An imported protocol's session id, as `sonivex-sessions list` shows it.
const QRegularExpression kImportedId(QStringLiteral("^protocol-[0-9a-fA-F]{16}$"));

// The part before the slash is the section of the INI file, so this is the participant key under
// [session].
const char kParticipantKey[] = "session/participant";
const char kMaxAgeKey[] = "session/resume_max_age_hours";
const char kPushToKey[] = "session/push_to";
// The limit also bounds the conversion to milliseconds: 8760 hours are 31,536,000,000 ms, too many
// for 32 bits but far inside int64_t. The number is written out again in the error message.
constexpr double kMaxAgeLimitHours = 8760.0;  // a year

// A value that holds commas comes back from the settings as a list.
QString SettingText(const QSettings& settings, const char* key) {
    // A missing key gives an empty list and so an empty text, the same as a key with no value.
    return settings.value(key).toStringList().join(QLatin1Char(','));
}

}  // namespace

void AddSessionOptions(QCommandLineParser& parser) {
    parser.addOption(kStoreOption);
    parser.addOption(kParticipantOption);
    parser.addOption(kResumeOption);
    parser.addOption(kNoResumeOption);
    parser.addOption(kPushToOption);
}

std::string SessionSettingsHelp() {
    // The keys and the default are spelled out by hand: they have to follow the key constants
    // above and resumeMaxAgeMs in SessionOptions.
    return "Its [session] section holds participant (the participant's code, unless --participant gives it), "
           "resume_max_age_hours (how many hours old an unfinished session may be and still be offered for "
           "continuing; default 24) and push_to (the lab's server, postgresql://HOST/DATABASE, that each finished "
           "session is copied to, unless --push-to gives it; none when empty or missing).";
}

std::optional<SessionOptions> ReadSessionOptions(const QCommandLineParser& parser, std::string* error) {
    SessionOptions options;
    const QSettings settings = ResearcherSettingsFile();
    const std::string file = settings.fileName().toStdString();

    options.storePath = DefaultStorePath();
    if (parser.isSet(kStoreOption)) {
        // An empty value, as an unset shell variable leaves it, is refused rather than taken as a
        // path.
        if (parser.value(kStoreOption).isEmpty()) {
            *error = "--store needs the name of a file";
            return std::nullopt;
        }
        options.storePath = parser.value(kStoreOption).toStdString();
    }

    const bool participantGiven = parser.isSet(kParticipantOption);
    const QString code = participantGiven ? parser.value(kParticipantOption) : SettingText(settings, kParticipantKey);
    // The option is checked even when empty; an empty or missing setting just leaves the session
    // without a code.
    if (participantGiven || !code.isEmpty()) {
        // A refused code may hold the very tabs or line breaks it is refused for, so the message
        // shows it through EscapeControls.
        if (const std::string problem = ParticipantCodeProblem(code.toStdString()); !problem.empty()) {
            *error = (participantGiven ? std::string("--participant") : file + ": [session] participant") +
                     " needs a code of 1 to 64 characters without tabs or line breaks; \"" +
                     EscapeControls(code.toStdString()) + "\" " + problem;
            return std::nullopt;
        }
        options.participant = code.toStdString();
    }

    if (settings.contains(kMaxAgeKey)) {
        const QString text = SettingText(settings, kMaxAgeKey);
        bool ok = false;
        const double hours = text.toDouble(&ok);  // always with a full stop, whatever the locale
        // nan parses as a number and would pass both range comparisons, so it needs isfinite. 0 is
        // refused, 8760 is still accepted.
        if (!ok || !std::isfinite(hours) || hours <= 0.0 || hours > kMaxAgeLimitHours) {
            *error = file +
                     ": [session] resume_max_age_hours needs a number of hours above 0 and at most 8760, not \"" +
                     text.toStdString() + "\"";
            return std::nullopt;
        }
        // 1.5 hours become 1.5 * 3600 * 1000 = 5,400,000 ms. Without the key the default of 24
        // hours stays.
        options.resumeMaxAgeMs = static_cast<int64_t>(std::llround(hours * 3600.0 * 1000.0));
    }

    const bool pushToGiven = parser.isSet(kPushToOption);
    const std::string pushTo =
        (pushToGiven ? parser.value(kPushToOption) : SettingText(settings, kPushToKey)).toStdString();
    if (pushToGiven || !pushTo.empty()) {
        // The URL is never repeated: a malformed one may hold a password.
        std::string problem;
        // Only whether the text can be parsed matters here: the parsed connection is dropped and
        // the text itself is kept.
        if (!ServerConnection(pushTo, &problem)) {
            *error = (pushToGiven ? std::string("--push-to") : file + ": [session] push_to") + ": " + problem;
            return std::nullopt;
        }
        options.pushTo = pushTo;
    }

    const bool resume = parser.isSet(kResumeOption);
    if (resume && parser.isSet(kNoResumeOption)) {
        *error = "--resume and --no-resume cannot be given together";
        return std::nullopt;
    }
    if (resume) {
        const QString text = parser.value(kResumeOption).trimmed();
        const QUuid id = QUuid::fromString(text);
        // Text that QUuid cannot read gives a null id and goes on to the next test. Braces and
        // capitals are evened out: {6F1C3E2A-9B7D-4C1E-8A2F-0D5B7E9C4A11} becomes
        // 6f1c3e2a-9b7d-4c1e-8a2f-0d5b7e9c4a11.
        if (!id.isNull()) {
            options.resumeId = id.toString(QUuid::WithoutBraces).toStdString();
        } else if (kImportedId.match(text).hasMatch()) {
            // The pattern wants the prefix in small letters, so lowering changes only the hex
            // digits.
            options.resumeId = text.toLower().toStdString();  // refused at start, with the reason
        } else {
            *error = "--resume needs a session id such as 6f1c3e2a-9b7d-4c1e-8a2f-0d5b7e9c4a11, not \"" +
                     parser.value(kResumeOption).toStdString() + "\"";
            return std::nullopt;
        }
    }
    options.askToResume = !resume && !parser.isSet(kNoResumeOption);
    return options;
}
