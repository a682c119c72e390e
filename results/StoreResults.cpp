/*
 * Converts one participant's results between the form used for reporting, the form in which the
 * store keeps an imported protocol, and the event log of a recorded session. LoadResults chooses
 * the way by the summary's state: imported sessions pass through ResultsOfImported, the others
 * through ResultsOfSession. The latter takes answers and limits from ReduceSession, then walks the
 * events itself for response times, trial order and resumes, and looks up the remaining session
 * details by name through Facts. ImportedOf is the opposite direction; ResultsOfImported undoes it
 * except for the hash and the two timestamps, which the results do not carry.
 */
#include "results/StoreResults.h"

#include "record/CFormat.h"
#include "record/StudyRecord.h"
#include "store/ResumeState.h"
#include "store/SessionFactNames.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <charconv>
#include <cmath>
#include <map>

namespace {

// Untested breaks out to share the last return with values outside the enumeration. Without a
// default label, a compiler can still warn when a new answer is not handled.
int StatusOf(CellAnswer answer) {
    switch (answer) {
        case CellAnswer::Matched: return CELL_MATCHED;
        case CellAnswer::Refused: return CELL_REFUSED;
        case CellAnswer::Excluded: return CELL_EXCLUDED;
        case CellAnswer::Untested: break;
    }
    return CELL_UNTESTED;
}

// Undoes StatusOf for its four codes. Any other integer reads as Untested, so an unknown status is
// not counted as an answer.
CellAnswer AnswerOf(int status) {
    switch (status) {
        case CELL_MATCHED: return CellAnswer::Matched;
        case CELL_REFUSED: return CellAnswer::Refused;
        case CELL_EXCLUDED: return CellAnswer::Excluded;
        default: return CellAnswer::Untested;
    }
}

// That day at 00:00 UTC; 0 when the text is no date.
int64_t DayStartMs(const std::string& date) {
    const QDate day = QDate::fromString(QString::fromStdString(date), QStringLiteral("yyyy.MM.dd"));
    return day.isValid() ? QDateTime(day, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch() : 0;
}

// An index of the log's facts by name. It keeps pointers into log.events, so the log must outlive
// it and its events must stay unchanged meanwhile.
class Facts {
public:
    explicit Facts(const SessionLog& log) {
        // Events are taken in log order and a later fact overwrites an earlier one of the same
        // name, so the last value counts.
        for (const LoggedEvent& logged : log.events)
            if (const auto* fact = std::get_if<SessionFact>(&logged.event)) m_facts[fact->name] = fact;
    }
    // The fact's own number wins; otherwise its text must be a number from end to end. "48000"
    // gives 48000, while "48000 Hz" gives nothing because parsing stops at the space. from_chars
    // ignores the locale, so the decimal sign is a full stop.
    std::optional<double> Number(const char* name) const {
        const SessionFact* fact = Find(name);
        if (fact == nullptr) return std::nullopt;
        if (fact->number) return fact->number;
        double value = 0.0;
        const std::string& text = fact->text;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return value;
    }
    std::optional<int> Count(const char* name) const {
        const auto number = Number(name);
        // from_chars accepts "inf" and "nan", which have no integer to round to, so they count as
        // absent. Finite values round to the nearest, halves away from zero: 2.5 becomes 3.
        if (!number || !std::isfinite(*number)) return std::nullopt;
        return static_cast<int>(std::lround(*number));
    }
    std::optional<std::string> Text(const char* name) const {
        const SessionFact* fact = Find(name);
        // An empty text is treated like a fact that was not logged.
        if (fact == nullptr || fact->text.empty()) return std::nullopt;
        return fact->text;
    }

private:
    const SessionFact* Find(const char* name) const {
        const auto found = m_facts.find(name);
        return found == m_facts.end() ? nullptr : found->second;
    }
    std::map<std::string, const SessionFact*> m_facts;
};

// A grid value as the protocol's lists print it ("%f") and the reader reads it back.
double AsPrinted(double value) {
    // "%f" keeps six decimals, so 12.56637061 comes back as 12.566371. Should the text fail to
    // parse, `printed` still holds the unrounded value it started with.
    const std::string text = CFormat("%f", value);
    double printed = value;
    std::from_chars(text.data(), text.data() + text.size(), printed);
    return printed;
}

}  // namespace

std::string ProtocolDay(int64_t ms) {
    // The day depends on the machine's time zone: 23:30 UTC is already the next day at UTC+3.
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy.MM.dd")).toStdString();
}

ImportedProtocol ImportedOf(const ParticipantResults& r, const std::string& sha256, int64_t importedAtMs) {
    ImportedProtocol p;
    p.sessionId = r.sessionId;
    p.sha256 = sha256;
    p.sourcePath = r.origin;
    p.participant = r.participant;
    p.date = r.date;
    // A protocol names a day but no time, so the start is fixed at midnight UTC, the same on every
    // machine. The text itself is kept in p.date.
    p.startedAtMs = DayStartMs(r.date);
    p.importedAtMs = importedAtMs;
    p.lowLimitHz = r.lowLimitHz;
    p.highLimitHz = r.highLimitHz;
    p.carrierHz = r.carrierHz;
    p.widthMs = r.widthMs;
    for (int cell = 0; cell < kCellCount; ++cell) {
        const ResultsCell& c = r.cells[static_cast<size_t>(cell)];
        p.cells[static_cast<size_t>(cell)] = {StatusOf(c.answer), c.matchedHz, c.semitones};
    }
    return p;
}

ParticipantResults ResultsOfImported(const ImportedProtocol& p) {
    ParticipantResults r;
    r.participant = p.participant;
    r.sessionId = p.sessionId;
    r.source = ResultsSource::ProtocolFile;
    r.origin = p.sourcePath;
    r.date = p.date;
    r.lowLimitHz = p.lowLimitHz;
    r.highLimitHz = p.highLimitHz;
    r.carrierHz = p.carrierHz;
    r.widthMs = p.widthMs;
    for (int cell = 0; cell < kCellCount; ++cell) {
        const ImportedCell& c = p.cells[static_cast<size_t>(cell)];
        // The stored cell has no response time, so the field is left empty rather than zero.
        r.cells[static_cast<size_t>(cell)] = {AnswerOf(c.status), c.matchedHz, c.semitones, std::nullopt};
    }
    return r;
}

ParticipantResults ResultsOfSession(const SessionLog& log, const std::string& origin) {
    ParticipantResults r;
    r.participant = log.start.participant;
    r.sessionId = log.start.id;
    r.source = ResultsSource::Session;
    r.origin = origin;
    r.date = ProtocolDay(log.start.startedAtMs);

    const ResumeState state = ReduceSession(log);
    // Until the exclusion is made the limits keep their defaults.
    if (state.exclusionDone) {
        r.lowLimitHz = state.meanLowHz;
        r.highLimitHz = state.meanHighHz;
    }
    const StudyRecord grid = StudyGrid();
    // The grid as a protocol prints it, so that sessions and protocol files fall into the same
    // widths and carriers of a pooled table.
    for (int i = 0; i < kGridSize; ++i) {
        r.carrierHz[static_cast<size_t>(i)] = AsPrinted(grid.m_dPipHz[i]);
        // The scaling to milliseconds comes before the printing, so the six decimals apply to the
        // millisecond figure: 0.0123456789 gives 12.345679, not 12.346.
        r.widthMs[static_cast<size_t>(i)] = AsPrinted(grid.m_dPipSigma[i] * 1000.0);
    }
    std::map<int, const TrialAnswered*> answers;  // the last answer of each cell
    int resumes = 0;
    for (const LoggedEvent& logged : log.events) {
        if (const auto* a = std::get_if<TrialAnswered>(&logged.event)) answers[a->cell] = a;
        if (std::holds_alternative<SessionResumed>(logged.event)) ++resumes;
    }
    for (int cell = 0; cell < kCellCount; ++cell) {
        ResultsCell& out = r.cells[static_cast<size_t>(cell)];
        const ResultCell& in = state.cells[cell];
        // The reduced state decides the answer; the last TrialAnswered only adds its time and
        // order below.
        out.answer = AnswerOf(in.nStatus);
        const auto found = answers.find(cell);
        const TrialAnswered* answer = found == answers.end() ? nullptr : found->second;
        if (out.answer == CellAnswer::Matched) {
            out.matchedHz = in.dValue;
            // cell / kGridSize is the carrier's index, since the cells of one carrier are numbered
            // in a row. The interval is measured from the unrounded grid, not from the printed
            // r.carrierHz.
            out.semitones = Semitones(in.dValue, grid.m_dPipHz[cell / kGridSize]);
        }
        // A cell that ended excluded or untested gets no time and no order, even if the log holds
        // an answer for it.
        if (answer && (out.answer == CellAnswer::Matched || out.answer == CellAnswer::Refused)) {
            if (answer->responseMs) out.responseMs = static_cast<double>(*answer->responseMs);
            r.orderIndex[static_cast<size_t>(cell)] = answer->orderIndex;
        }
    }

    SessionQuality& q = r.quality;
    const Facts facts(log);
    if (!log.start.deviceName.empty()) q.device = log.start.deviceName;
    if (log.end) q.underruns = log.end->underruns;
    q.resumes = resumes;
    r.booth = facts.Text(fact_names::kBooth).value_or("");
    q.breaks = facts.Count(fact_names::kBreaks);
    q.gaps = facts.Count(fact_names::kGaps);
    q.sink = facts.Text(fact_names::kSink);
    q.sinkRateHz = facts.Number(fact_names::kSinkRateHz);
    q.serverLatencyMs = facts.Number(fact_names::kServerLatencyMs);
    q.calibrationDbSpl = facts.Number(fact_names::kCalibrationDbSpl);
    q.calibrationDate = facts.Text(fact_names::kCalibrationDate);
    q.pipPeakDbSpl = facts.Number(fact_names::kPipPeakDbSpl);
    q.tonePeakDbSpl = facts.Number(fact_names::kTonePeakDbSpl);
    return r;
}

// *results is written only on success and *error only on failure. `origin` is used for recorded
// sessions alone, as an imported protocol brings its own source path.
bool LoadResults(SessionStore& store, const SessionSummary& summary, const std::string& origin,
                 ParticipantResults* results, std::string* error) {
    if (summary.state == SessionState::Imported) {
        const std::optional<ImportedProtocol> imported = store.LoadImported(summary.id);
        if (!imported) {
            *error = store.Reason();
            return false;
        }
        *results = ResultsOfImported(*imported);
        return true;
    }
    const std::optional<SessionLog> log = store.LoadSession(summary.id);
    if (!log) {
        *error = store.Reason();
        return false;
    }
    *results = ResultsOfSession(*log, origin);
    return true;
}
