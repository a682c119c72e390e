// The study's events to the session store as they happen, through the run's one recorder: the
// session's start or its continuation, its end, the write failures told once, and the companion
// files saved beside the protocol.
#include "study/SonivexView.h"

#include "platform/files/File.h"
#include "platform/wave/WaveOut.h"
#include "record/RandomSource.h"
#include "record/StudyEnvironment.h"
#include "store/CompanionFiles.h"
#include "store/SessionPusher.h"
#include "store/SessionFactNames.h"
#include "store/SessionRecorder.h"

#include <QObject>
#include <QSysInfo>
#include <QTimer>

namespace {

// How often the recorder is asked for a write failure: it writes on its own thread and tries a
// failed write again every second.
constexpr int kStoreWatchMs = 1000;

}  // namespace

// The session begins once the device is open, so that it records the sound path; a resumed one
// goes on where its log ends, with the pick its last answer (or the exclusion) still owed.
void CSonivexView::StartRecordedSession(int seed, const SessionToResume* resumed) {
    const StudySession& session = TheStudySession();
    SessionRecorder* recorder = session.recorder;
    if (recorder == nullptr) return;
    m_bSessionRecording = true;
    m_bSessionEnded = false;
    m_nUnderrunsAtSessionStart = WaveOutUnderrunCount();
    m_nUnderrunsEarlierRuns = resumed != nullptr && resumed->log.end ? resumed->log.end->underruns : 0;
    if (!m_pStoreWatch) {
        m_pStoreWatch = std::make_unique<QTimer>();
        QObject::connect(m_pStoreWatch.get(), &QTimer::timeout, [this] { ShowStoreWriteError(); });
        m_pStoreWatch->start(kStoreWatchMs);
    }

    const WaveOutDescription output = WaveOutDescribe(m_hWaveOut);
    std::optional<double> latencyMs;
    if (output.backend == "portaudio") latencyMs = 1000.0 * WaveOutReportedLatencySeconds(m_hWaveOut);
    if (resumed != nullptr) {
        recorder->ContinueSession(resumed->log, session.programVersion);
        // This run's sound path, which need not be the first run's.
        recorder->Record(SessionFact{0, "audio_backend", output.backend, std::nullopt});
        recorder->Record(SessionFact{0, "device_name", output.deviceName, std::nullopt});
        recorder->Record(SessionFact{0, "host_api", output.hostApi, std::nullopt});
        if (latencyMs) recorder->Record(SessionFact{0, "reported_latency_ms", "ms", latencyMs});
        RecordSoundPathFacts();
        if (resumed->state.pickPending) PickNextTrial();
        return;
    }
    SessionStart start;
    start.programVersion = session.programVersion;
    start.seed = seed;
    start.draws = TheStudyEnvironment().random->DrawsSinceSeed();
    start.participant = session.participant;
    start.researcherNameDative = TheStudyEnvironment().researcher.nameDative;
    start.researcherAddress = TheStudyEnvironment().researcher.address;
    start.audioBackend = output.backend;
    start.deviceName = output.deviceName;
    start.hostApi = output.hostApi;
    start.reportedLatencyMs = latencyMs;
    recorder->BeginSession(start);
    // The booth the study ran in, for the pooled table: a continued session keeps its first.
    RecordEvent(SessionFact{0, fact_names::kBooth, QSysInfo::machineHostName().toStdString(), std::nullopt});
    RecordSoundPathFacts();
}

// The sound path as the session starts, and again as it ends: the later values (breaks, gaps,
// the server's settled latencies) replace the earlier ones.
void CSonivexView::RecordSoundPathFacts() {
    for (SessionFact& fact : SoundPathFacts()) RecordEvent(std::move(fact));
}

// At the study's finish, at a new study in the same window and when the view goes. A study left
// unfinished for a new one is given up (it stays in the store, and --resume can still take it
// up); one left by closing the program stays open, to be offered at the next start. A finished
// one goes to the lab's server with push_to set, once the recorder has written it: both wait on
// the pusher's thread, never on this one.
void CSonivexView::EndRecordedSession(bool newStudyFollows) {
    SessionRecorder* recorder = TheStudySession().recorder;
    if (!m_bSessionRecording || recorder == nullptr) return;
    const bool finished = m_nTrialsDone >= m_nTrialsTotal;
    if (!m_bSessionEnded) {
        RecordSoundPathFacts();
        const auto thisRun = static_cast<int>(WaveOutUnderrunCount() - m_nUnderrunsAtSessionStart);
        recorder->EndSession(m_nUnderrunsEarlierRuns + thisRun, finished);
        m_bSessionEnded = true;
        if (SessionPusher* pusher = TheStudySession().pusher; finished && pusher != nullptr) {
            pusher->Push({recorder->SessionId()}, [recorder] { return recorder->Flush(); });
        }
    }
    if (!newStudyFollows) return;
    if (!finished) recorder->MarkAbandoned(recorder->SessionId());
    m_bSessionRecording = false;
}

// Only queues: the recorder writes on its own thread.
void CSonivexView::RecordEvent(SessionEvent event) {
    if (m_bSessionRecording && TheStudySession().recorder != nullptr) {
        TheStudySession().recorder->Record(std::move(event));
    }
}

void CSonivexView::RecordAnswer(bool matched) {
    TrialAnswered answer;
    answer.matched = matched;
    answer.finalNote = m_sldNote.GetPos();
    answer.finalCent = m_sldCent.GetPos();
    answer.matchedHz = m_dMatchHz;
    RecordEvent(answer);
}

// After each refill of the matching tone; the recorder keeps a position only when it changed.
void CSonivexView::ReportTonePosition() {
    if (m_bSessionRecording && TheStudySession().recorder != nullptr) {
        TheStudySession().recorder->ReportSliders(m_sldNote.GetPos(), m_sldCent.GetPos());
    }
}

// A write that failed (or a store found damaged at its first write) is told once; the study
// goes on, and what was not written stays in memory for the companion files.
void CSonivexView::ShowStoreWriteError() {
    SessionRecorder* recorder = TheStudySession().recorder;
    if (recorder == nullptr || m_bStoreBoxOpen) return;
    const std::optional<std::string> message = recorder->TakeWriteError();
    if (!message) return;
    m_bStoreBoxOpen = true;
    MessageBox(*message, nullptr, MB_OK);
    m_bStoreBoxOpen = false;
}

std::string CSonivexView::WriteCompanionFiles(const std::string& protocolPath, const std::string& protocolText) {
    SessionRecorder* recorder = TheStudySession().recorder;
    if (!m_bSessionRecording || recorder == nullptr) return {};
    const SessionLog log = recorder->Log();
    std::string failures;
    const auto write = [&](const char* suffix, const std::string& bytes, std::string reason) {
        const std::string path = CompanionPath(protocolPath, suffix);
        if (reason.empty() && WriteFileReplacing(path, bytes, &reason)) return;
        failures += "\n\n" + path + "\n" + reason;
    };
    write(kTrialsSuffix, TrialsCsv(log), "");
    write(kSessionSuffix, SessionJson(log), "");
    std::string workbookError;
    const std::string workbook = SessionWorkbook(log, protocolText, &workbookError);
    write(kWorkbookSuffix, workbook, workbook.empty() ? "the workbook cannot be made: " + workbookError : "");
    return failures;
}
