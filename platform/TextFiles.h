// SPDX-License-Identifier: GPL-3.0-or-later
// Text files of 8-bit bytes: the line reader of code lists and a line writer with
// CR LF line ends. No byte is ever converted.
#pragma once

#include "Files.h"
#include "OutputFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Reads a file line by line. A line ends at CR, CR LF or Ctrl-Z; an LF on its own is an
// ordinary byte. Ctrl-Z ends the input wherever it stands, and a final line end gives
// no empty last line. Lines of any length are delivered whole, or cut to a limit; only
// the line in hand is held in memory.
class TextReader
{
public:
    static constexpr size_t wholeLines = ~size_t(0);

    // With a `lineLimit`, delivers each line cut to its first lineLimit bytes, so that
    // memory stays flat however long a line is; line ends, Ctrl-Z and the count of lines
    // stay those of the whole lines.
    explicit TextReader(const std::string& path, size_t lineLimit = wholeLines);

    const InputFile& file() const { return file_; }
    // True when the next byte is Ctrl-Z or the end of the file.
    bool atEnd()
    {
        if (pos_ < ctrlZ_ && !skipLF_)
            return false;
        return atEndSlow();
    }

    // The next line without its line end. Call only when !atEnd(). The view stays valid
    // until the next call on this reader.
    std::string_view readLine()
    {
        // Code lists are mostly short lines that lie whole in the buffer: keep that
        // case inline and cheap.
        const size_t cr = nextCR();
        if (cr == noCR)
            return readLineSlow();
        const size_t start = pos_;
        endLineAt(cr);
        return {buffer_.get() + start, std::min(cr - start, lineLimit_)};
    }

    void close() { file_.close(); }

    // Whether the bytes read so far hold an LF but no CR: a file written with LF line
    // ends, all of whose lines this reader takes as one.
    bool lfWithoutCR() const { return sawLF_ && !sawCR_; }

private:
    static constexpr size_t noCR = ~size_t(0);
    static constexpr size_t block = 64;

    // The offset of the next CR before Ctrl-Z or the buffer's end, or noCR. The CRs
    // are found a 64-byte block at a time and handed out from a bit mask, so a line
    // costs a few instructions however short it is.
    size_t nextCR()
    {
        while (crBits_ == 0) {
            blockBase_ += block;
            if (blockBase_ >= ctrlZ_)
                return noCR;
            crBits_ = crMask(blockBase_);
        }
        const size_t cr = blockBase_ + static_cast<size_t>(__builtin_ctzll(crBits_));
        crBits_ &= crBits_ - 1;
        return cr;
    }

    // Consumes the line end whose CR stands at `cr`, and the LF after it.
    void endLineAt(size_t cr)
    {
        pos_ = cr + 1;
        if (pos_ < end_)
            pos_ += buffer_[pos_] == '\n';
        else
            skipLF_ = true;
    }

    uint64_t crMask(size_t base) const;
    bool fill();
    bool atEndSlow();
    std::string_view readLineSlow();
    void keep(const char* bytes, size_t count);

    InputFile file_;
    size_t lineLimit_;
    std::unique_ptr<char[]> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    size_t ctrlZ_ = 0;     // offset of the first Ctrl-Z in the buffer, or end_
    size_t blockBase_ = 0; // the block whose unread CRs crBits_ holds
    uint64_t crBits_ = 0;
    bool eof_ = false;
    bool skipLF_ = false; // a CR ended the last buffer; an LF at the next start belongs to it
    bool sawCR_ = false;
    bool sawLF_ = false;
    std::string line_;
};

// Writes lines, each followed by CR LF, to an output that is completed on commit().
class TextWriter
{
public:
    explicit TextWriter(const OutputTarget& target);

    void writeLine(std::string_view line);
    // Writes out what is held back and completes the output. The file is not forced to
    // disk first: an index can always be made again from its list.
    void commit();

private:
    void flush();

    OutputFile file_;
    std::string buffer_;
};

} // namespace platform
