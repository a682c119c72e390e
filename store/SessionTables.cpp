/*
 * Flattens a session's event log into typed fields: a table with one row per cell, and a list of
 * name and value pairs. Both take cell statuses from ReduceSession and carrier values from
 * StudyGrid, then walk the log's events for the details they add. A value the session never
 * produced stays an empty field, so a writer can tell it from zero. The small text helpers turn
 * times, numbers and CSV cells into strings.
 */
#include "store/SessionTables.h"

#include "store/ResumeState.h"
#include "store/StoredWords.h"
#include "record/StudyRecord.h"

#include <QDateTime>

#include <charconv>
#include <map>
#include <string_view>

std::string IsoTime(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

std::string CsvText(const std::string& raw) {
    // A spreadsheet takes a cell that opens with one of these for a formula; an apostrophe before
    // it makes the cell plain text.
    const bool formulaLike = !raw.empty() && std::string_view("=+-@\t\r").find(raw.front()) != std::string_view::npos;
    // The apostrophe goes in before the test for quoting, so it ends up inside the quotes: -5
    // becomes '-5, and =A1,B1 becomes "'=A1,B1".
    std::string text = formulaLike ? "'" + raw : raw;
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string NumberText(double value) {
    // The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308,
    // so the conversion cannot run out of room. to_chars writes no terminating zero, so the text's
    // end comes from result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

namespace {

// What the log says about one trial. The pointers borrow events inside the log, so the log must
// outlive this and stay unchanged meanwhile.
struct TrialFacts {
    const TrialPresented* presented = nullptr;
    const TrialAnswered* answer = nullptr;
    std::vector<int64_t> pips, toneOn, toneOff;
    int sliderMoves = 0;
};

// Times relative to `from`, parted by spaces: 1500 and 1750 from 1000 give "500 750". No times
// give an empty text.
std::string Offsets(const std::vector<int64_t>& times, int64_t from) {
    std::string text;
    for (int64_t t : times) {
        if (!text.empty()) text += ' ';
        text += std::to_string(t - from);
    }
    return text;
}

}  // namespace

Table TrialTable(const SessionLog& log) {
    Table table;
    table.header = {"cell",         "freq_index", "dur_index",    "carrier_hz",       "sigma_ms",
                    "pip_samples",  "status",     "order_index",  "presented_at",     "start_note",
                    "start_cent",   "pip_plays",  "pip_times_ms", "tone_on_times_ms", "tone_off_times_ms",
                    "slider_moves", "final_note", "final_cent",   "matched_hz",       "semitones",
                    "response_ms",  "answered_at"};

    // Events are gathered by order index, so a pip or slider move finds its trial wherever it
    // stands in the log. A second presentation or answer with the same index replaces the first,
    // while pips, switches and moves add up.
    std::map<int, TrialFacts> byOrder;
    for (const LoggedEvent& logged : log.events) {
        const SessionEvent& e = logged.event;
        if (const auto* t = std::get_if<TrialPresented>(&e)) byOrder[t->orderIndex].presented = t;
        if (const auto* a = std::get_if<TrialAnswered>(&e)) byOrder[a->orderIndex].answer = a;
        if (const auto* p = std::get_if<PipPlayed>(&e)) byOrder[p->orderIndex].pips.push_back(p->atMs);
        if (const auto* s = std::get_if<ToneSwitched>(&e)) {
            (s->on ? byOrder[s->orderIndex].toneOn : byOrder[s->orderIndex].toneOff).push_back(s->atMs);
        }
        if (const auto* m = std::get_if<SliderMoved>(&e)) byOrder[m->orderIndex].sliderMoves += 1;
    }
    std::map<int, const TrialFacts*> byCell;  // the last trial of each cell
    // The map runs in ascending order index, so a cell presented again ends with its latest trial.
    // Entries without a presentation are skipped, which is what lets the row code below
    // dereference `presented` unchecked. The addresses stay valid because byOrder is not changed
    // after this.
    for (const auto& [order, facts] : byOrder) {
        if (facts.presented) byCell[facts.presented->cell] = &facts;
    }

    const ResumeState state = ReduceSession(log);
    const StudyRecord grid = StudyGrid();
    for (int cell = 0; cell < kCellCount; ++cell) {
        // The inverse of frequency index * kGridSize + duration index: with a grid size of 8, cell
        // 19 has frequency 2 and duration 3.
        const int f = cell / kGridSize, d = cell % kGridSize;
        std::vector<Field> row = {double(cell),
                                  double(f),
                                  double(d),
                                  grid.m_dPipHz[f],
                                  grid.m_dPipSigma[d] * 1000.0,
                                  double(grid.m_nPipSamples[d]),
                                  std::string(CellStatusText(state.cells[cell].nStatus))};
        // Pads the row with empty fields to the header's width, so a cell without a trial still
        // has every column. The numbers 7 to 21 below are positions in the header, so a column
        // added or moved there must be moved here too.
        row.resize(table.header.size());
        const auto found = byCell.find(cell);
        if (found != byCell.end()) {
            const TrialFacts& t = *found->second;
            const TrialPresented& p = *t.presented;
            row[7] = double(p.orderIndex);
            row[8] = IsoTime(p.atMs);
            row[9] = double(p.startNote);
            row[10] = double(p.startCent);
            row[11] = double(t.pips.size());
            row[12] = Offsets(t.pips, p.atMs);
            row[13] = Offsets(t.toneOn, p.atMs);
            row[14] = Offsets(t.toneOff, p.atMs);
            row[15] = double(t.sliderMoves);
            if (t.answer) {
                const TrialAnswered& a = *t.answer;
                row[16] = double(a.finalNote);
                row[17] = double(a.finalCent);
                // An answer without a match keeps its final slider position but leaves matched_hz
                // and semitones empty.
                if (a.matched) {
                    row[18] = a.matchedHz;
                    row[19] = a.semitones;
                }
                if (a.responseMs) row[20] = double(*a.responseMs);
                row[21] = IsoTime(a.atMs);
            }
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

std::vector<std::pair<std::string, Field>> SessionFactList(const SessionLog& log) {
    const SessionStart& s = log.start;
    const ResumeState state = ReduceSession(log);
    const StudyRecord grid = StudyGrid();
    auto optionalNumber = [](const std::optional<double>& v) { return v ? Field(*v) : Field(); };
    // A fact without a value keeps its place with an empty field, so these names and their order
    // are the same for every session. The end time and underruns need a logged end, the limits
    // need at least one measurement, and the means need the exclusion to be done.
    std::vector<std::pair<std::string, Field>> facts = {
        {"session_id", s.id},
        {"program_version", s.programVersion},
        {"started_at", IsoTime(s.startedAtMs)},
        {"ended_at", log.end ? Field(IsoTime(log.end->atMs)) : Field()},
        {"state", std::string(StateText(log.state))},
        {"seed", double(s.seed)},
        {"participant", s.participant},
        {"researcher_name_dative", s.researcherNameDative},
        {"researcher_address", s.researcherAddress},
        {"audio_backend", s.audioBackend},
        {"device_name", s.deviceName},
        {"host_api", s.hostApi},
        {"reported_latency_ms", optionalNumber(s.reportedLatencyMs)},
        {"underruns", log.end ? Field(double(log.end->underruns)) : Field()},
        {"low_limit_hz", state.lowCount > 0 ? Field(state.lowLimitHz[0]) : Field()},
        {"high_limit_hz", state.highCount > 0 ? Field(state.highLimitHz[0]) : Field()},
        {"mean_low_hz", state.exclusionDone ? Field(state.meanLowHz) : Field()},
        {"mean_high_hz", state.exclusionDone ? Field(state.meanHighHz) : Field()},
    };
    std::string excluded;
    int counts[5] = {};
    // The status itself is the index, so it must lie within 0 to 4; a further status needs a
    // larger array.
    for (int cell = 0; cell < kCellCount; ++cell) counts[state.cells[cell].nStatus] += 1;
    for (int f = 0; f < kGridSize; ++f) {
        // The first duration's cell stands for the whole carrier, which holds as long as exclusion
        // covers all durations of a frequency together.
        if (state.cells[CellIndex(f, 0)].nStatus == CELL_EXCLUDED) {
            if (!excluded.empty()) excluded += ' ';
            excluded += NumberText(grid.m_dPipHz[f]);
        }
    }
    int resumes = 0, saves = 0;
    // Keyed by name: a fact recorded twice keeps its later value, and the facts come out sorted by
    // name rather than in log order.
    std::map<std::string, Field> recorded;
    for (const LoggedEvent& logged : log.events) {
        if (std::holds_alternative<SessionResumed>(logged.event)) ++resumes;
        if (std::holds_alternative<ProtocolSaved>(logged.event)) ++saves;
        if (const auto* fact = std::get_if<SessionFact>(&logged.event)) {
            recorded[fact->name] = fact->number ? Field(*fact->number) : Field(fact->text);
        }
    }
    facts.insert(facts.end(), {{"excluded_carriers_hz", excluded},
                               {"cells_matched", double(counts[CELL_MATCHED])},
                               {"cells_refused", double(counts[CELL_REFUSED])},
                               {"cells_excluded", double(counts[CELL_EXCLUDED])},
                               {"cells_untested", double(counts[CELL_UNTESTED])},
                               {"resumes", double(resumes)},
                               {"protocol_saves", double(saves)}});
    // The prefix keeps a recorded name apart from the fixed ones above: a recorded "seed" becomes
    // "facts.seed".
    for (auto& [name, value] : recorded) facts.emplace_back("facts." + name, value);
    return facts;
}
