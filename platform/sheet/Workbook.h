#pragma once
// A spreadsheet workbook read cell by cell, standing in for the spreadsheet application that
// opens a workbook and reads the values of its active sheet. The file is opened read-only and
// never written; it stays open until the workbook goes. Rows and columns count from 1, as the
// sheet's Cells do.

#include <memory>
#include <string>

namespace qzn::sheet {

// NoValue: a cell that holds something (a formula) whose value cannot be read, such as an error
// result; it is not empty, and its text is empty.
enum class CellKind { Empty, Number, Text, Date, DateTime, Time, Boolean, NoValue };

struct Cell {
    bool empty() const { return kind == CellKind::Empty || (kind != CellKind::NoValue && text.empty()); }
    CellKind kind = CellKind::Empty;
    // The value as text: numbers in their shortest form that reads back the same, integers
    // without a decimal point ("12", "3.5", "1E+20"); dates "yyyy-mm-dd", date-times
    // "yyyy-mm-dd hh:mm:ss", times "hh:mm:ss"; texts as stored; "TRUE" and "FALSE".
    std::string text;
    // The cell holds a formula; kind and text are the result the spreadsheet computed last.
    bool formula = false;
};

class Workbook {
public:
    // Opens a ".xls" workbook (BIFF 2 to 8) and reads its first sheet. On failure: null, with the
    // reason in error (a number and a description, as the spreadsheet application reports).
    static std::unique_ptr<Workbook> open(const std::string& path, std::string& error);

    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // The used rows and columns of the first sheet (0 when it is empty).
    unsigned rows() const { return m_rows; }
    unsigned columns() const { return m_columns; }
    // Reads a cell; a cell outside the used range is empty. False when the cell cannot be read
    // (a damaged file), with the reason in error.
    bool read(unsigned row, unsigned column, Cell& cell, std::string& error) const;

private:
    Workbook() = default;
    struct Data;
    std::unique_ptr<Data> m_data;
    unsigned m_rows = 0;
    unsigned m_columns = 0;
};

// A number as the import shows it: integers without a decimal point, others in the shortest form
// (up to 15 significant digits) with "E+"/"E-" exponents for very large or small values.
std::string numberText(double value);

} // namespace qzn::sheet
