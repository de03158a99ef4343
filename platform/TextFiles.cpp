// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextFiles.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform {

namespace {

constexpr size_t readerBufferSize = 256 * 1024;
constexpr size_t writerBufferSize = 64 * 1024;
constexpr char ctrlZ = 0x1A;

} // namespace

// The buffer has a block of slack behind it, so that crMask may read whole blocks.
TextReader::TextReader(const std::string& path, size_t lineLimit)
    : file_(path), lineLimit_(lineLimit), buffer_(new char[readerBufferSize + block]())
{
}

uint64_t TextReader::crMask(size_t base) const
{
    const char* p = buffer_.get() + base;
    uint64_t mask = 0;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        mask |= static_cast<uint64_t>(
                    static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr))))
                << (16 * i);
    }
#else
    for (size_t i = 0; i < block; ++i)
        mask |= static_cast<uint64_t>(p[i] == '\r') << i;
#endif
    // Nothing at or past Ctrl-Z or the end of the data counts.
    const size_t valid = ctrlZ_ - base;
    return valid >= block ? mask : mask & ((uint64_t(1) << valid) - 1);
}

bool TextReader::fill()
{
    pos_ = 0;
    end_ = eof_ ? 0 : file_.read(buffer_.get(), readerBufferSize);
    if (end_ == 0)
        eof_ = true;
    const void* z = std::memchr(buffer_.get(), ctrlZ, end_);
    ctrlZ_ = z ? static_cast<const char*>(z) - buffer_.get() : end_;
    // Each is looked for only until it is found: in most files, in the first line.
    sawCR_ = sawCR_ || std::memchr(buffer_.get(), '\r', ctrlZ_);
    sawLF_ = sawLF_ || std::memchr(buffer_.get(), '\n', ctrlZ_);
    blockBase_ = 0;
    crBits_ = end_ > 0 ? crMask(0) : 0;
    return end_ > 0;
}

bool TextReader::atEndSlow()
{
    for (;;) {
        if (pos_ == end_ && !fill())
            return true;
        if (skipLF_) {
            skipLF_ = false;
            if (buffer_[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        return pos_ == ctrlZ_;
    }
}

std::string_view TextReader::readLineSlow()
{
    // The line reaches Ctrl-Z or the end of the buffer, and maybe on into the next one.
    line_.clear();
    for (;;) {
        keep(buffer_.get() + pos_, ctrlZ_ - pos_);
        pos_ = ctrlZ_;
        if (pos_ < end_ || !fill()) // Ctrl-Z or the end of the file ends the line
            return line_;
        const size_t cr = nextCR();
        if (cr != noCR) {
            keep(buffer_.get(), cr);
            endLineAt(cr);
            return line_;
        }
    }
}

// Adds bytes of the line in hand, up to the limit.
void TextReader::keep(const char* bytes, size_t count)
{
    line_.append(bytes, std::min(count, lineLimit_ - line_.size()));
}

TextWriter::TextWriter(const OutputTarget& target) : file_(target, OutputFile::Sync::never)
{
    buffer_.reserve(writerBufferSize);
}

void TextWriter::writeLine(std::string_view line)
{
    if (buffer_.size() + line.size() + 2 > writerBufferSize) {
        flush();
        if (line.size() + 2 > writerBufferSize) {
            file_.write(line.data(), line.size());
            file_.write("\r\n", 2);
            return;
        }
    }
    buffer_.append(line);
    buffer_.append("\r\n", 2);
}

void TextWriter::flush()
{
    file_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void TextWriter::commit()
{
    flush();
    file_.commit();
}

} // namespace platform
