// SPDX-License-Identifier: MIT
// A text file read line by line and split into fields: at tabs (tab mode) or at commas with
// double-quoted fields (comma mode). Fields are UTF-8.
//
//   DelimitedFileReader r;
//   r.Open(path, DelimitedFileReader::Comma); // throws plat::appfw::FileException
//   while (r.ReadLine())
//       for (int i = 0; i < r.FieldCount(); ++i) use(r.Field(i));
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qm::studio {

class DelimitedFileReader {
public:
    enum Mode { Comma = 0, Tab = 1 };
    // How the file's bytes are text: DetectMark reads FF FE as UTF-16LE and EF BB BF as UTF-8
    // (the mark is no part of the first line), anything else as Windows-1252; Ansi reads every
    // file as Windows-1252, marks included.
    enum Text { DetectMark, Ansi };
    enum class Encoding { Windows1252, Utf8, Utf16le };

    DelimitedFileReader() = default;
    ~DelimitedFileReader();
    DelimitedFileReader(const DelimitedFileReader&) = delete;
    DelimitedFileReader& operator=(const DelimitedFileReader&) = delete;

    // Opens `path` (UTF-8) for reading; any mode other than Comma (0) splits at tabs. Throws
    // plat::appfw::FileException with the system's error and the path when it cannot be opened,
    // is a folder, or its first bytes cannot be read.
    void Open(const std::string& path, int mode, Text text = DetectMark);
    // Reads the next line and splits it; false at the end of the file (or when none is open).
    // Lines end at CR LF, LF or a lone CR; a NUL ends the line's text. Malformed UTF-8 or UTF-16
    // reads as U+FFFD. Throws plat::appfw::FileException when reading fails, and with EFBIG
    // ("File too large") for a line over 8 MiB, which no real file has.
    bool ReadLine();
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    // Field `i` (0-based) of the current line; valid until the next line is read. An index
    // outside 0..FieldCount()-1 answers an empty text.
    std::string_view Field(int i) const;
    // The current line held a quoted field that the line ended before its closing quote.
    bool QuoteUnclosed() const { return m_unclosed; }
    // The text form found at Open.
    Encoding encoding() const { return m_encoding; }
    void Close();

private:
    bool fill();
    bool nextRawLine(std::size_t& begin, std::size_t& end);
    void decodeLine(const char* p, std::size_t n);
    void splitComma();
    void splitTab();

    std::FILE* m_file = nullptr;
    std::string m_path;
    int m_mode = Comma;
    Encoding m_encoding = Encoding::Windows1252;
    bool m_eof = false;
    bool m_unclosed = false;
    std::vector<char> m_buf; // raw bytes; [m_pos, m_end) not yet read
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::string m_line; // the current line as UTF-8; quoted fields are unescaped in place
    std::vector<std::string_view> m_fields;
};

} // namespace qm::studio
