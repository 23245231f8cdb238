#include "platform/sheet/Workbook.h"

#include "platform/sheet/FormulaResults.h"

#include <freexl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qzn::sheet {

namespace {

std::string describe(int code) {
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return "文件不存在或无法读取";
    case FREEXL_INSUFFICIENT_MEMORY:
        return "内存不足";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
        return "不是 Excel 97-2003 工作簿(*.xls)";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return "文件中没有工作簿";
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
        return "工作簿中没有工作表";
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return "工作簿的字符编码无法读取";
    default:
        return "工作簿已损坏，无法读取";
    }
}

std::string failure(int code, const std::string& text) {
    return std::to_string(code) + "   " + text;
}

} // namespace

std::string numberText(double value) {
    if (std::isnan(value) || std::isinf(value))
        return {};
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return std::string(buf) == "-0" ? "0" : buf;
    }
    char buf[40];
    for (int digits = 1; digits <= 15; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*G", digits, value);
        if (std::strtod(buf, nullptr) == value)
            break;
    }
    // "1.5E+20" as the original shows it: at least two exponent digits, no leading zeros beyond.
    std::string s = buf;
    if (const auto e = s.find('E'); e != std::string::npos) {
        std::string mant = s.substr(0, e), exp = s.substr(e + 1);
        const char sign = exp[0] == '-' ? '-' : '+';
        exp = exp.substr(exp[0] == '-' || exp[0] == '+' ? 1 : 0);
        while (exp.size() > 2 && exp[0] == '0')
            exp.erase(0, 1);
        s = mant + "E" + sign + exp;
    }
    return s;
}

struct Workbook::Data {
    const void* handle = nullptr;
    FormulaCells formulas; // the reader gives formula cells as empty
    ~Data() {
        if (handle)
            freexl_close(handle);
    }
};

Workbook::~Workbook() = default;

std::unique_ptr<Workbook> Workbook::open(const std::string& path, std::string& error) {
    error.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = failure(FREEXL_FILE_NOT_FOUND, describe(FREEXL_FILE_NOT_FOUND));
        return nullptr;
    }
    // A workbook is a compound file; anything else (a text file, an ".xlsx" renamed) is told so
    // before the reader looks further.
    std::string bytes;
    {
        static const char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
            error = failure(FREEXL_INVALID_CFBF_HEADER, describe(FREEXL_INVALID_CFBF_HEADER));
            return nullptr;
        }
    }
    // freexl opens the file for reading only; nothing here writes it.
    const void* handle = nullptr;
    int rc = freexl_open(path.c_str(), &handle);
    struct Closer {
        const void*& h;
        ~Closer() {
            if (h)
                freexl_close(h);
        }
    } closer{handle};
    if (rc != FREEXL_OK) {
        error = failure(rc, describe(rc));
        return nullptr;
    }
    unsigned info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        error = failure(FREEXL_BIFF_PASSWORD, "工作簿有密码保护，请先取消密码再导入");
        return nullptr;
    }
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0) {
        error = failure(FREEXL_BIFF_ILLEGAL_SHEET_INDEX, describe(FREEXL_BIFF_ILLEGAL_SHEET_INDEX));
        return nullptr;
    }
    if ((rc = freexl_select_active_worksheet(handle, 0)) != FREEXL_OK) {
        error = failure(rc, describe(rc));
        return nullptr;
    }
    unsigned maxRow = 0;
    unsigned short maxCol = 0;
    if ((rc = freexl_worksheet_dimensions(handle, &maxRow, &maxCol)) != FREEXL_OK) {
        error = failure(rc, describe(rc));
        return nullptr;
    }
    // The results of the formula cells, which the reader does not give, from the records.
    std::string why;
    auto formulas = readFormulaResults(bytes, why);
    if (!formulas) {
        error = failure(FREEXL_CFBF_READ_ERROR, why);
        return nullptr;
    }
    std::unique_ptr<Workbook> book(new Workbook);
    book->m_data = std::make_unique<Data>();
    book->m_data->formulas = std::move(*formulas);
    book->m_data->handle = handle;
    handle = nullptr; // the workbook closes it
    book->m_rows = maxRow;
    book->m_columns = maxCol;
    return book;
}

bool Workbook::read(unsigned row, unsigned column, Cell& cell, std::string& error) const {
    cell = {};
    if (row < 1 || column < 1 || row > m_rows || column > m_columns)
        return true;
    FreeXL_CellValue v{};
    const int rc =
        freexl_get_cell_value(m_data->handle, row - 1, static_cast<unsigned short>(column - 1), &v);
    if (rc != FREEXL_OK) {
        error = failure(rc, describe(rc));
        return false;
    }
    const char* text = v.value.text_value ? v.value.text_value : "";
    switch (v.type) {
    case FREEXL_CELL_INT:
        cell = {CellKind::Number, std::to_string(v.value.int_value)};
        break;
    case FREEXL_CELL_DOUBLE:
        cell = {CellKind::Number, numberText(v.value.double_value)};
        break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        cell = {CellKind::Text, text};
        break;
    case FREEXL_CELL_DATE:
        cell = {CellKind::Date, text};
        break;
    case FREEXL_CELL_DATETIME:
        cell = {CellKind::DateTime, text};
        break;
    case FREEXL_CELL_TIME:
        cell = {CellKind::Time, text};
        break;
    default:
        if (const auto f = m_data->formulas.find({row - 1, column - 1}); f != m_data->formulas.end())
            cell = f->second;
        break;
    }
    return true;
}

} // namespace qzn::sheet
