// The .xlsx companion through libxlsxwriter. Version 1.1.4 writes only to a file, so the
// workbook goes to a private temporary folder and is read back as bytes.
#include "store/CompanionFiles.h"

#include "store/WorkbookFile.h"
#include "store/SessionTables.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

namespace {

// A protocol field that is wholly a number, and how many decimals it shows.
std::optional<std::pair<double, int>> ProtocolNumber(const std::string& field) {
    if (field.empty()) return std::nullopt;
    double value = 0.0;
    const char* end = field.data() + field.size();
    // from_chars ignores the locale and stops at the first character that does not fit. Requiring
    // it to reach the end keeps a field such as "12 ms" as text.
    const auto result = std::from_chars(field.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    // Counts the characters after the point: "12.50" has 5 characters with the point at 2, so it
    // shows 2 decimals, while "440" shows none. Trailing zeros thus survive in the sheet.
    const size_t point = field.find('.');
    return std::pair{value, point == std::string::npos ? 0 : static_cast<int>(field.size() - point - 1)};
}

// Writes fields into one workbook and hands out its formats, making each only once. The workbook
// owns the formats, so nothing is freed here, and a Book must not be used after its workbook is
// closed.
class Book {
public:
    Book(lxw_workbook* workbook) : m_workbook(workbook) {}

    // A number format showing exactly `decimals` places, as the protocol prints it.
    lxw_format* Decimals(int decimals) {
        auto found = m_formats.find(decimals);
        if (found != m_formats.end()) return found->second;
        lxw_format* format = workbook_add_format(m_workbook);
        // 3 decimals give the pattern "0.000"; none gives "0", without a point.
        const std::string pattern = decimals == 0 ? "0" : "0." + std::string(static_cast<size_t>(decimals), '0');
        format_set_num_format(format, pattern.c_str());
        return m_formats[decimals] = format;
    }

    lxw_format* Bold() {
        if (m_bold == nullptr) {
            m_bold = workbook_add_format(m_workbook);
            format_set_bold(m_bold);
        }
        return m_bold;
    }

    // An empty field or empty text writes nothing and counts as success, so the cell stays blank.
    // False means that libxlsxwriter refused the cell, for instance for a row beyond the sheet's
    // limit or a text that is too long.
    bool Write(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const Field& field, lxw_format* format = nullptr) {
        if (const double* number = std::get_if<double>(&field)) {
            return worksheet_write_number(sheet, row, col, *number, format) == LXW_NO_ERROR;
        }
        if (const std::string* text = std::get_if<std::string>(&field)) {
            return text->empty() || worksheet_write_string(sheet, row, col, text->c_str(), format) == LXW_NO_ERROR;
        }
        return true;
    }

    lxw_workbook* m_workbook;

private:
    std::map<int, lxw_format*> m_formats;
    lxw_format* m_bold = nullptr;
};

// The pieces of text between separators, nothing after a trailing one.
std::vector<std::string> Pieces(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    // Neighbouring separators give an empty piece, so "a\t\tb" splits into "a", "" and "b" and
    // keeps its columns. Without a further separator, find returns npos, which min cuts to the
    // text's size; the next start then lies past the end and stops the loop.
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find(separator, start), text.size());
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The protocol's lines as rows and its tab-separated fields as cells.
bool WriteProtocolSheet(Book& book, lxw_worksheet* sheet, const std::string& text) {
    lxw_row_t row = 0;
    // A blank line yields no fields but still advances the row, so sheet rows match protocol
    // lines. Empty fields likewise advance the column.
    for (const std::string& line : Pieces(text, '\n')) {
        lxw_col_t col = 0;
        for (const std::string& field : Pieces(line, '\t')) {
            const auto number = ProtocolNumber(field);
            const bool ok = number ? book.Write(sheet, row, col, number->first, book.Decimals(number->second))
                                   : book.Write(sheet, row, col, field);
            if (!ok) return false;
            ++col;
        }
        ++row;
    }
    return true;
}

// The header takes row 0, so data row r lands in sheet row r + 1. The first refused cell ends the
// work.
bool WriteTableSheet(Book& book, lxw_worksheet* sheet, const Table& table) {
    for (size_t c = 0; c < table.header.size(); ++c) {
        if (!book.Write(sheet, 0, static_cast<lxw_col_t>(c), table.header[c], book.Bold())) return false;
    }
    for (size_t r = 0; r < table.rows.size(); ++r) {
        for (size_t c = 0; c < table.rows[r].size(); ++c) {
            if (!book.Write(sheet, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c), table.rows[r][c])) {
                return false;
            }
        }
    }
    // Keeps the header row in view while the trials scroll.
    worksheet_freeze_panes(sheet, 1, 0);
    return true;
}

bool WriteFactsSheet(Book& book, lxw_worksheet* sheet, const SessionLog& log) {
    lxw_row_t row = 0;
    for (const auto& [name, value] : SessionFactList(log)) {
        if (!book.Write(sheet, row, 0, name, book.Bold()) || !book.Write(sheet, row, 1, value)) return false;
        ++row;
    }
    // Widths are in characters, not pixels; names stand in the first column and values in the
    // second.
    worksheet_set_column(sheet, 0, 0, 28, nullptr);
    worksheet_set_column(sheet, 1, 1, 40, nullptr);
    return true;
}

}  // namespace

std::string SessionWorkbook(const SessionLog& log, const std::string& protocolText, std::string* error) {
    return WorkbookBytes(
        /*constantMemory=*/false,
        [&](lxw_workbook* workbook) {
            Book book(workbook);
            // All three sheets are made before any is filled, and their order here is the order of
            // the tabs. The chain below stops at the first sheet that is null or fails to fill,
            // and the callback then returns false.
            lxw_worksheet* protocol = workbook_add_worksheet(workbook, "Протокол");
            lxw_worksheet* trials = workbook_add_worksheet(workbook, "Пробы");
            lxw_worksheet* facts = workbook_add_worksheet(workbook, "Сеанс");
            return protocol && trials && facts && WriteProtocolSheet(book, protocol, protocolText) &&
                   WriteTableSheet(book, trials, TrialTable(log)) && WriteFactsSheet(book, facts, log);
        },
        error);
}
