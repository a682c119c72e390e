/*
 * Settles before the first study whether a stored session goes on. AskAboutStoredSession reports
 * what is wrong with the store, tells of an unsaved session, looks for a candidate and asks; a yes
 * goes through TakeUpStoredSession, which also serves --resume. That one loads the log, claims the
 * session and only then hands the log to TheStudySession().resume, so an error leaves resume as it
 * was.
 */
#include "app/SessionStartup.h"

#include "platform/window/MessageBox.h"
#include "platform/window/Wnd.h"
#include "store/SessionRecorder.h"
#include "store/StoreMessages.h"
#include "study/StudySession.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <ctime>

std::string TakeUpStoredSession(SessionRecorder& recorder, const std::string& id) {
    if (!recorder.StoreAvailable()) {
        const std::string& message = recorder.OpenMessage();
        // The error takes only the first line; without a line break find gives npos and the whole
        // message stays.
        return "--resume: the session store cannot be used: " + message.substr(0, message.find('\n'));
    }
    std::optional<SessionLog> log = recorder.LoadSession(id);
    // A damaged session and a missing one both load as nothing; this prefix, which has to match
    // the recorder's wording, tells them apart. rfind from position 0 tests only the start of the
    // text.
    if (!log && recorder.LoadProblem().rfind("damaged in the store: ", 0) == 0)
        return "--resume: the session " + id + " cannot be continued: " + recorder.LoadProblem();
    if (!log) return "--resume: the session store " + recorder.Path() + " holds no session " + id;
    // Tested before the claim, so that a refused import is not claimed.
    if (log->state == SessionState::Imported) {
        return "--resume: the session " + id +
               " is a protocol file imported into the store: it holds no events "
               "of a study to continue";
    }
    std::optional<LeaseHolder> heldBy;
    // A holder in heldBy means another program has the session; without one the claim failed for
    // some other reason.
    if (!recorder.ClaimSession(id, &heldBy)) {
        if (heldBy)
            return "--resume: the session " + id + " is in use by another program (" + HolderText(*heldBy) + ")";
        return "--resume: the session store " + recorder.Path() + " cannot take the session " + id;
    }
    TheStudySession().resume = std::move(log);
    return {};
}

bool AskAboutStoredSession(SessionRecorder* recorder, std::optional<int64_t> maxAgeMs, const std::string& participant) {
    if (recorder == nullptr) return true;
    // Shown even when no question is to follow, as with --resume or --no-resume.
    if (!recorder->OpenMessage().empty()) AfxMessageBox(recorder->OpenMessage(), MB_OK);
    if (!maxAgeMs) return true;
    if (const std::optional<ResumeCandidate> unsaved = recorder->FindUnsaved(*maxAgeMs)) {
        AfxMessageBox(UnsavedSessionMessage(*unsaved), MB_OK);
    }
    // Names a session passed over because another program runs it: with a candidate it becomes a
    // note above the question, without one a line on stderr.
    std::optional<ResumeCandidate> held;
    const std::optional<ResumeCandidate> candidate = recorder->FindResumable(*maxAgeMs, participant, &held);
    if (held && !candidate) {
        std::fprintf(stderr,
                     "sonivex: the newest unfinished session %s is in use by another program (%s): it is not offered\n",
                     held->id.c_str(), HolderText(held->holder).c_str());
    }
    if (!candidate) return true;
    MarkStartupMoment("resume question");
    const std::string question = (held ? SessionInUseNote(*held) + "\n\n" : std::string()) + ResumeQuestion(*candidate);
    switch (AfxMessageBox(question, MB_YESNO)) {
        case IDYES:
            if (const std::string error = TakeUpStoredSession(*recorder, candidate->id); !error.empty()) {
                // Read a moment ago, gone or taken by another program now: the study starts afresh
                // and the session stays as it was.
                std::fprintf(stderr, "sonivex: %s\n", error.c_str());
                AfxMessageBox(QCoreApplication::translate("SessionStartup",
                                                          "Не удалось продолжить незавершённый сеанс из журнала "
                                                          "сеансов «%1». Исследование начнётся заново.")
                                  .arg(QString::fromStdString(recorder->Path()))
                                  .toStdString(),
                              MB_OK);
            }
            return true;
        case IDNO: recorder->MarkAbandoned(candidate->id); return true;
        // Neither yes nor no: the false makes InitInstance stop before it creates the window.
        default: return false;
    }
}

void TellUnsavedSession(SessionRecorder& recorder, int64_t maxAgeMs) {
    const std::optional<ResumeCandidate> unsaved = recorder.FindUnsaved(maxAgeMs);
    if (!unsaved) return;
    std::fprintf(stderr,
                 "sonivex: the last session %s ended unsaved: it was finished, but its protocol was never saved; "
                 "its files can be exported with `%s`\n",
                 unsaved->id.c_str(), ExportCommand(unsaved->id).c_str());
}

void MarkStartupMoment(const char* what) {
    // Being set is enough, even to an empty value.
    if (std::getenv("SONIVEX_STARTUP_TIMES") == nullptr) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 12 s and 345,678,900 ns print as 12345.679 ms. The clock does not start with the program, so
    // only differences between lines tell a duration.
    std::fprintf(stderr, "sonivex: startup: %s at %.3f ms\n", what,
                 static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6);
}
