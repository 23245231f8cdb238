#pragma once
// Writes small ".xls" workbooks (BIFF8 in a compound file) for the import tests: one sheet of
// text, number and date cells, optionally marked as password-protected. Only what a reader needs:
// the globals (BOF, code page, FILEPASS when asked, date mode, XF records, sheet entry, shared
// strings), then the sheet (BOF, dimensions, cells, EOF). The stream is padded to at least 4096
// bytes so it lives in regular sectors (no mini stream).

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace qzn::testing {

class XlsWriter {
public:
    // Rows and columns from 1.
    void text(unsigned row, unsigned col, const std::u16string& value) {
        m_cells[{row, col}] = {Kind::Text, value, 0};
    }
    void number(unsigned row, unsigned col, double value) { m_cells[{row, col}] = {Kind::Number, {}, value}; }
    // A date as its serial day number (1900 date system), shown with the built-in date format.
    void date(unsigned row, unsigned col, double serial) { m_cells[{row, col}] = {Kind::Date, {}, serial}; }
    void passwordProtected(bool on) { m_password = on; }

    std::string bytes() const { return compoundFile(workbookStream()); }
    bool save(const std::string& path) const {
        std::ofstream out(path, std::ios::binary);
        const std::string b = bytes();
        out.write(b.data(), static_cast<std::streamsize>(b.size()));
        return static_cast<bool>(out);
    }

private:
    enum class Kind { Text, Number, Date };
    struct Value {
        Kind kind;
        std::u16string text;
        double number;
    };

    static void u16(std::string& s, std::uint16_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8));
    }
    static void u32(std::string& s, std::uint32_t v) {
        u16(s, static_cast<std::uint16_t>(v & 0xFFFF));
        u16(s, static_cast<std::uint16_t>(v >> 16));
    }
    static void f64(std::string& s, double v) {
        char b[8];
        std::memcpy(b, &v, 8);
        s.append(b, 8);
    }
    static void record(std::string& s, std::uint16_t type, const std::string& body) {
        u16(s, type);
        u16(s, static_cast<std::uint16_t>(body.size()));
        s += body;
    }
    static std::string bof(std::uint16_t kind) {
        std::string b;
        u16(b, 0x0600);
        u16(b, kind);
        u16(b, 0x0DBB);
        u16(b, 0x07CC);
        u32(b, 0);
        u32(b, 0x06);
        return b;
    }
    static std::string xf(std::uint16_t format) {
        std::string b;
        u16(b, 0);      // font
        u16(b, format); // number format (14: a built-in date)
        u16(b, 0x0001); // locked cell
        u16(b, 0x0020);
        u16(b, 0);
        u32(b, 0);
        u32(b, 0);
        u16(b, 0x20C0);
        return b;
    }
    static std::string unicode(const std::u16string& t) {
        std::string b;
        u16(b, static_cast<std::uint16_t>(t.size()));
        b.push_back(1); // UTF-16LE characters
        for (char16_t c : t)
            u16(b, static_cast<std::uint16_t>(c));
        return b;
    }

    std::string workbookStream() const {
        // Shared strings, each text cell pointing at its own entry.
        std::vector<std::u16string> strings;
        std::map<std::pair<unsigned, unsigned>, std::uint32_t> sstIndex;
        for (const auto& [at, v] : m_cells)
            if (v.kind == Kind::Text) {
                sstIndex[at] = static_cast<std::uint32_t>(strings.size());
                strings.push_back(v.text);
            }

        std::string globals;
        record(globals, 0x0809, bof(0x0005));
        if (m_password) {
            std::string fp; // RC4 encryption header: version 1.1, salt and verifier
            u16(fp, 1);
            u16(fp, 1);
            u16(fp, 1);
            fp.append(48, '\x5A');
            record(globals, 0x002F, fp);
        }
        {
            std::string cp;
            u16(cp, 0x04B0);
            record(globals, 0x0042, cp);
            std::string dm;
            u16(dm, 0);
            record(globals, 0x0022, dm);
        }
        for (int i = 0; i < 16; ++i)
            record(globals, 0x00E0, xf(0));
        record(globals, 0x00E0, xf(0));  // XF 16: general
        record(globals, 0x00E0, xf(14)); // XF 17: date
        const std::size_t boundSheetAt = globals.size();
        {
            std::string bs;
            u32(bs, 0); // sheet offset, filled in below
            bs.push_back(0);
            bs.push_back(0);
            const std::u16string name = u"Sheet1";
            bs.push_back(static_cast<char>(name.size()));
            bs.push_back(1);
            for (char16_t c : name)
                u16(bs, static_cast<std::uint16_t>(c));
            record(globals, 0x0085, bs);
        }
        {
            // SST, continued on string boundaries so that no string is split.
            std::string body;
            u32(body, static_cast<std::uint32_t>(strings.size()));
            u32(body, static_cast<std::uint32_t>(strings.size()));
            std::uint16_t type = 0x00FC;
            for (const auto& s : strings) {
                const std::string u = unicode(s);
                if (body.size() + u.size() > 8224) {
                    record(globals, type, body);
                    body.clear();
                    type = 0x003C;
                }
                body += u;
            }
            record(globals, type, body);
        }
        // Padding inside the globals (an unused string record type the readers skip), so that the
        // stream reaches 4096 bytes.
        if (globals.size() < 3000) {
            std::string pad(3000 - globals.size(), '\0');
            record(globals, 0x00EB, pad); // MSODRAWINGGROUP, ignored by readers of cells
        }
        record(globals, 0x000A, {});

        std::string sheet;
        record(sheet, 0x0809, bof(0x0010));
        unsigned maxRow = 0, maxCol = 0;
        for (const auto& [at, v] : m_cells) {
            maxRow = std::max(maxRow, at.first);
            maxCol = std::max(maxCol, at.second);
        }
        {
            std::string dim;
            u32(dim, 0);
            u32(dim, maxRow); // last row + 1, 0-based
            u16(dim, 0);
            u16(dim, static_cast<std::uint16_t>(maxCol));
            u16(dim, 0);
            record(sheet, 0x0200, dim);
        }
        for (const auto& [at, v] : m_cells) {
            std::string c;
            u16(c, static_cast<std::uint16_t>(at.first - 1));
            u16(c, static_cast<std::uint16_t>(at.second - 1));
            if (v.kind == Kind::Text) {
                u16(c, 16);
                u32(c, sstIndex.at(at));
                record(sheet, 0x00FD, c);
            } else {
                u16(c, v.kind == Kind::Date ? 17 : 16);
                f64(c, v.number);
                record(sheet, 0x0203, c);
            }
        }
        record(sheet, 0x000A, {});

        std::string stream = globals;
        const auto sheetOffset = static_cast<std::uint32_t>(stream.size());
        for (int i = 0; i < 4; ++i)
            stream[boundSheetAt + 4 + static_cast<std::size_t>(i)] =
                static_cast<char>((sheetOffset >> (8 * i)) & 0xFF);
        stream += sheet;
        return stream;
    }

    static std::string compoundFile(std::string stream) {
        constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD;
        const std::size_t streamSize = stream.size();
        stream.resize((stream.size() + 511) / 512 * 512, '\0');
        const auto n = static_cast<std::uint32_t>(stream.size() / 512);
        std::uint32_t fatSectors = 1;
        while (n + 1 + fatSectors > fatSectors * 128)
            ++fatSectors;
        const std::uint32_t dirSector = n;
        std::string header;
        header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        header.append(16, '\0');
        u16(header, 0x003E);
        u16(header, 0x0003);
        u16(header, 0xFFFE);
        u16(header, 9);
        u16(header, 6);
        header.append(6, '\0');
        u32(header, 0);
        u32(header, fatSectors);
        u32(header, dirSector);
        u32(header, 0);
        u32(header, 4096);
        u32(header, kEnd);
        u32(header, 0);
        u32(header, kEnd);
        u32(header, 0);
        for (std::uint32_t i = 0; i < 109; ++i)
            u32(header, i < fatSectors ? dirSector + 1 + i : kFree);

        std::string dir;
        auto entry = [&dir](const std::u16string& name, std::uint8_t type, std::uint32_t child,
                            std::uint32_t start, std::uint32_t size) {
            std::string e;
            for (char16_t c : name)
                u16(e, static_cast<std::uint16_t>(c));
            e.resize(64, '\0');
            u16(e, static_cast<std::uint16_t>(name.empty() ? 0 : (name.size() + 1) * 2));
            e.push_back(static_cast<char>(type));
            e.push_back(1);
            u32(e, 0xFFFFFFFF);
            u32(e, 0xFFFFFFFF);
            u32(e, child);
            e.append(16 + 4 + 16, '\0');
            u32(e, start);
            u32(e, size);
            u32(e, 0);
            dir += e;
        };
        entry(u"Root Entry", 5, 1, kEnd, 0);
        entry(u"Workbook", 2, 0xFFFFFFFF, 0, static_cast<std::uint32_t>(streamSize));
        entry(u"", 0, 0xFFFFFFFF, 0, 0);
        entry(u"", 0, 0xFFFFFFFF, 0, 0);

        std::string fat;
        for (std::uint32_t i = 0; i < n; ++i)
            u32(fat, i + 1 < n ? i + 1 : kEnd);
        u32(fat, kEnd); // the directory
        for (std::uint32_t i = 0; i < fatSectors; ++i)
            u32(fat, kFatSect);
        fat.resize(static_cast<std::size_t>(fatSectors) * 512, '\xFF');
        return header + stream + dir + fat;
    }

    std::map<std::pair<unsigned, unsigned>, Value> m_cells;
    bool m_password = false;
};

} // namespace qzn::testing
