// Text files of 8-bit bytes: the line reader of code lists and a line writer with
// CR LF line ends. No byte is ever converted.
#pragma once

#include "Files.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Reads a file line by line. A line ends at CR, CR LF or Ctrl-Z; an LF on its own is an
// ordinary byte. Ctrl-Z ends the input wherever it stands, and a final line end gives
// no empty last line. Lines of any length are delivered whole; only the line in hand
// is held in memory.
class TextReader {
public:
    explicit TextReader(const std::string& path);

    const InputFile& file() const { return file_; }
    // True when the next byte is Ctrl-Z or the end of the file.
    bool atEnd();
    // The next line without its line end. Call only when !atEnd(). The view stays valid
    // until the next call on this reader.
    std::string_view readLine();
    void close() { file_.close(); }

private:
    bool fill();

    InputFile file_;
    std::unique_ptr<char[]> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    size_t ctrlZ_ = 0; // offset of the first Ctrl-Z in the buffer, or end_
    bool eof_ = false;
    bool skipLF_ = false; // a CR ended the last buffer; an LF at the next start belongs to it
    std::string line_;
};

// Writes lines, each followed by CR LF, to a file that replaces `path` on commit().
class TextWriter {
public:
    explicit TextWriter(const std::string& path);

    void writeLine(std::string_view line);
    // Writes out what is held back and moves the file into place.
    void commit();

private:
    void flush();

    ReplacingFile file_;
    std::string buffer_;
};

} // namespace platform
