/*
 * Builds the trials CSV and the session JSON from a session's log, and the names of the files
 * saved beside the protocol. The CSV prints TrialTable row by row; the JSON joins the flat list
 * from SessionFactList with arrays gathered by walking the events in log order. The functions
 * return text or a path and write no file themselves.
 */
#include "store/CompanionFiles.h"

#include "store/SessionTables.h"
#include "store/StoredWords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::string CsvField(const Field& field) {
    if (const double* number = std::get_if<double>(&field)) return NumberText(*number);
    const std::string* text = std::get_if<std::string>(&field);
    return text == nullptr ? std::string() : CsvText(*text);
}

QJsonValue JsonValue(const Field& field) {
    if (const double* number = std::get_if<double>(&field)) return *number;
    if (const std::string* text = std::get_if<std::string>(&field)) return QString::fromStdString(*text);
    // An empty field becomes null, so its key still appears in the file.
    return QJsonValue::Null;
}

// A sweep with no stop: "interrupted" when the program's run ended under it (the session was
// taken up later), else still running as the file is written.
QJsonObject Unstopped(QJsonObject sweep, bool interrupted) {
    // Fills the same four keys that a stopped sweep gets, so readers find one shape for both. A
    // default QJsonValue is null.
    sweep["stopped_at"] = QJsonValue();
    sweep["stopped_by"] = interrupted ? QJsonValue("interrupted") : QJsonValue();
    sweep["samples_played"] = QJsonValue();
    sweep["limit_hz"] = QJsonValue();
    return sweep;
}

// Pairs starts with stops in one pass; `running` is the open sweep, and empty means none is open.
// For start A, resume, start B, stop, the array gets A as "interrupted" and then B with its own
// end.
QJsonArray Sweeps(const SessionLog& log) {
    QJsonArray sweeps;
    QJsonObject running;
    bool interrupted = false;
    for (const LoggedEvent& logged : log.events) {
        if (const auto* start = std::get_if<SweepStarted>(&logged.event)) {
            // A new start while a sweep is open means the earlier one got no stop, so it is put
            // out first to keep the order.
            if (!running.isEmpty()) sweeps.append(Unstopped(running, interrupted));
            running = QJsonObject{{"test_index", start->testIndex},
                                  {"direction", DirectionText(start->direction)},
                                  {"started_at", QString::fromStdString(IsoTime(start->atMs))}};
            // The flag speaks of the open sweep only; a resume between sweeps is forgotten here.
            interrupted = false;
        } else if (const auto* stop = std::get_if<SweepStopped>(&logged.event)) {
            running["stopped_at"] = QString::fromStdString(IsoTime(stop->atMs));
            running["stopped_by"] = SweepEndText(stop->end);
            running["samples_played"] = stop->samplesPlayed;
            // Null unless the stop stored a limit, whatever limitHz contains.
            running["limit_hz"] = stop->limitStored ? QJsonValue(stop->limitHz) : QJsonValue();
            sweeps.append(running);
            // Emptied so that the next start, or the check after the loop, does not add this sweep
            // again.
            running = {};
        } else if (std::holds_alternative<SessionResumed>(logged.event)) {
            interrupted = true;
        }
    }
    if (!running.isEmpty()) sweeps.append(Unstopped(running, interrupted));
    return sweeps;
}

}  // namespace

std::string TrialsCsv(const SessionLog& log) {
    const Table table = TrialTable(log);
    std::string csv;
    for (size_t i = 0; i < table.header.size(); ++i) {
        if (i) csv += ',';
        csv += table.header[i];
    }
    // Lines end in CR LF, as RFC 4180 has it.
    csv += "\r\n";
    for (const auto& row : table.rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i) csv += ',';
            csv += CsvField(row[i]);
        }
        csv += "\r\n";
    }
    return csv;
}

std::string SessionJson(const SessionLog& log) {
    QJsonObject root;
    QJsonObject recorded;
    for (const auto& [name, value] : SessionFactList(log)) {
        // Names that begin with "facts." lose those six characters and go into the nested object:
        // "facts.gaps" becomes "gaps" under "facts". The others stay at the top level.
        if (name.rfind("facts.", 0) == 0) {
            recorded[QString::fromStdString(name.substr(6))] = JsonValue(value);
        } else {
            root[QString::fromStdString(name)] = JsonValue(value);
        }
    }
    // Set even when empty, so the key is present in each file. QJsonObject sorts its keys, so the
    // order of these assignments does not show in the output.
    root["facts"] = recorded;
    root["sweeps"] = Sweeps(log);
    QJsonArray saves, resumes;
    for (const LoggedEvent& logged : log.events) {
        if (const auto* save = std::get_if<ProtocolSaved>(&logged.event)) {
            saves.append(QJsonObject{{"at", QString::fromStdString(IsoTime(save->atMs))},
                                     {"path", QString::fromStdString(save->path)},
                                     {"ok", save->ok},
                                     {"reason", QString::fromStdString(save->reason)}});
        } else if (const auto* resumed = std::get_if<SessionResumed>(&logged.event)) {
            resumes.append(QJsonObject{{"at", QString::fromStdString(IsoTime(resumed->atMs))},
                                       {"program_version", QString::fromStdString(resumed->programVersion)}});
        }
    }
    root["protocol_saves"] = saves;
    root["resumes"] = resumes;
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

std::string CompanionPath(const std::string& protocolPath, const char* suffix) {
    const size_t n = protocolPath.size();
    // The length test keeps the indexes from running below zero. Setting bit 0x20 lowers ASCII
    // letters, so "A.XLS" gives "A.trials.csv", whereas "A.xlsx" has no dot four from the end and
    // gives "A.xlsx.trials.csv".
    if (n >= 4 && protocolPath[n - 4] == '.' && (protocolPath[n - 3] | 0x20) == 'x' &&
        (protocolPath[n - 2] | 0x20) == 'l' && (protocolPath[n - 1] | 0x20) == 's') {
        return protocolPath.substr(0, n - 4) + suffix;
    }
    return protocolPath + suffix;
}
