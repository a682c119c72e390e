#include "app/SessionStartup.h"

#include "platform/window/MessageBox.h"
#include "platform/window/Wnd.h"
#include "store/SessionRecorder.h"
#include "store/StoreMessages.h"
#include "study/StudySession.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

std::string TakeUpStoredSession(SessionRecorder& recorder, const std::string& id) {
    if (!recorder.StoreAvailable()) {
        const std::string& message = recorder.OpenMessage();
        return "--resume: the session store cannot be used: " + message.substr(0, message.find('\n'));
    }
    std::optional<SessionLog> log = recorder.LoadSession(id);
    if (!log && recorder.LoadProblem().rfind("damaged in the store: ", 0) == 0)
        return "--resume: the session " + id + " cannot be continued: " + recorder.LoadProblem();
    if (!log) return "--resume: the session store " + recorder.Path() + " holds no session " + id;
    if (log->state == SessionState::Imported) {
        return "--resume: the session " + id + " is a protocol file imported into the store: it holds no events "
               "of a study to continue";
    }
    TheStudySession().resume = std::move(log);
    return {};
}

bool AskAboutStoredSession(SessionRecorder* recorder, std::optional<int64_t> maxAgeMs) {
    if (recorder == nullptr) return true;
    if (!recorder->OpenMessage().empty()) AfxMessageBox(recorder->OpenMessage(), MB_OK);
    if (!maxAgeMs) return true;
    const std::optional<ResumeCandidate> candidate = recorder->FindResumable(*maxAgeMs);
    if (!candidate) return true;
    MarkStartupMoment("resume question");
    switch (AfxMessageBox(ResumeQuestion(*candidate), MB_YESNO)) {
        case IDYES:
            if (!TakeUpStoredSession(*recorder, candidate->id).empty()) {
                // Read a moment ago, gone now: the study starts afresh and the session stays as it was.
                AfxMessageBox("Не удалось прочитать незавершённый сеанс из журнала сеансов «" + recorder->Path() +
                                  "». Исследование начнётся заново.",
                              MB_OK);
            }
            return true;
        case IDNO: recorder->MarkAbandoned(candidate->id); return true;
        default: return false;
    }
}

void MarkStartupMoment(const char* what) {
    if (std::getenv("SONIVEX_STARTUP_TIMES") == nullptr) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "sonivex: startup: %s at %.3f ms\n", what,
                 static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6);
}
