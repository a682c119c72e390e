// libxlsxwriter writes only to a file, so the workbook goes to a private temporary folder and is
// read back as bytes. Its constant-memory mode writes row by row: ten thousand participants are
// 640,000 rows.
#include "results/PooledWorkbook.h"

#include "results/PooledTable.h"
#include "results/SummaryTables.h"
#include "store/WorkbookFile.h"

#include <xlsxwriter.h>

namespace {

// Collects the errors of one worksheet's cell writes in a single flag, so WritePooled and
// WriteSummary can fill a whole sheet unchecked and return Ok() at the end. PooledWorkbook turns a
// false from either into a failed build.
class Sheet {
public:
    Sheet(lxw_worksheet* sheet) : m_sheet(sheet) {}

    // Empty text writes nothing, so the cell stays absent and its format is dropped too.
    void Text(lxw_row_t row, lxw_col_t col, const std::string& text, lxw_format* format = nullptr) {
        if (!text.empty()) Check(worksheet_write_string(m_sheet, row, col, text.c_str(), format));
    }
    void Number(lxw_row_t row, lxw_col_t col, double value, lxw_format* format = nullptr) {
        Check(worksheet_write_number(m_sheet, row, col, value, format));
    }
    // The parameter needs ::Field because the method's own name hides the type here. A field
    // holding neither a number nor a string leaves its cell blank.
    void Field(lxw_row_t row, lxw_col_t col, const ::Field& field) {
        if (const double* number = std::get_if<double>(&field))
            Number(row, col, *number);
        else if (const std::string* text = std::get_if<std::string>(&field))
            Text(row, col, *text);
    }
    // Takes row 0, so data starts at row 1. Call it before any data: constant-memory mode cannot
    // go back to an earlier row.
    void Header(const std::vector<std::string>& names, lxw_format* bold) {
        for (size_t c = 0; c < names.size(); ++c) Text(0, static_cast<lxw_col_t>(c), names[c], bold);
        worksheet_freeze_panes(m_sheet, 1, 0);
    }
    bool Ok() const { return m_ok; }

private:
    // A failure sticks: later successful writes do not clear it.
    void Check(lxw_error error) { m_ok = m_ok && error == LXW_NO_ERROR; }
    lxw_worksheet* m_sheet;
    bool m_ok = true;
};

struct Formats {
    lxw_format* bold;
    lxw_format* sixDecimals;  // the widths, as the protocol prints them
};

// The column numbers must follow the order of PooledColumns(), which supplies the header.
void WritePooledRow(Sheet& sheet, lxw_row_t row, const ParticipantResults& p, int f, int d, const Formats& formats) {
    const ResultsCell& cell = p.cells[CellIndex(f, d)];
    sheet.Text(row, 0, p.participant);
    sheet.Text(row, 1, p.sessionId);
    sheet.Text(row, 2, SourceName(p.source));
    sheet.Number(row, 3, p.carrierHz[f]);
    sheet.Number(row, 4, p.widthMs[d], formats.sixDecimals);
    sheet.Number(row, 5, CarrierCycles(p.carrierHz[f], p.widthMs[d]));
    sheet.Text(row, 6, AnswerName(cell.answer));
    // Any other answer leaves columns 7 and 8 blank; a 0 there would read as a match with no
    // shift.
    if (cell.answer == CellAnswer::Matched) {
        sheet.Number(row, 7, cell.matchedHz);
        sheet.Number(row, 8, cell.semitones);
    }
    if (cell.responseMs) sheet.Number(row, 9, *cell.responseMs);
    sheet.Number(row, 10, p.lowLimitHz);
    sheet.Number(row, 11, p.highLimitHz);
    sheet.Text(row, 12, IsoDay(p.date));
    sheet.Text(row, 13, p.booth);
    if (const auto order = p.orderIndex[CellIndex(f, d)]) sheet.Number(row, 14, *order);
}

bool WritePooled(lxw_worksheet* worksheet, const std::vector<ParticipantResults>& participants,
                 const Formats& formats) {
    Sheet sheet(worksheet);
    sheet.Header(PooledColumns(), formats.bold);
    // Rows only ascend, 64 to a participant: the second participant's cell d = 1, f = 2 lands in
    // row 1 + 64 + 8 + 2 = 75. A sheet holds 1,048,576 rows, so from 16,384 participants on the
    // last writes fail and Ok() turns false.
    lxw_row_t row = 1;
    for (const ParticipantResults& p : participants)
        for (int d = 0; d < kGridSize; ++d)
            for (int f = 0; f < kGridSize; ++f) WritePooledRow(sheet, row++, p, f, d, formats);
    return sheet.Ok();
}

bool WriteSummary(lxw_worksheet* worksheet, const ResultsSummary& summary, const Formats& formats) {
    const Table table = CellSummaryTable(summary);
    Sheet sheet(worksheet);
    sheet.Header(table.header, formats.bold);
    for (size_t r = 0; r < table.rows.size(); ++r)
        for (size_t c = 0; c < table.rows[r].size(); ++c)
            sheet.Field(static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c), table.rows[r][c]);
    return sheet.Ok();
}

}  // namespace

std::string PooledWorkbook(const std::vector<ParticipantResults>& participants, std::string* error) {
    ResultsSummary summary;
    // Summarising first means that participants who cannot be summarised end the call before any
    // workbook is begun.
    if (!SummariseResults(participants, &summary, error)) return {};
    return WorkbookBytes(
        /*constantMemory=*/true,
        [&](lxw_workbook* workbook) {
            Formats formats{workbook_add_format(workbook), workbook_add_format(workbook)};
            format_set_bold(formats.bold);
            // Changes only the display; the cell keeps the full double.
            format_set_num_format(formats.sixDecimals, "0.000000");
            lxw_worksheet* pooled = workbook_add_worksheet(workbook, "pooled");
            lxw_worksheet* cells = workbook_add_worksheet(workbook, "summary");
            return pooled && cells && WritePooled(pooled, participants, formats) &&
                   WriteSummary(cells, summary, formats);
        },
        error);
}
