#include "TextFiles.h"

#include <cstring>

namespace platform {

namespace {

constexpr size_t readerBufferSize = 256 * 1024;
constexpr size_t writerBufferSize = 64 * 1024;
constexpr char ctrlZ = 0x1A;

} // namespace

TextReader::TextReader(const std::string& path)
    : file_(path), buffer_(new char[readerBufferSize])
{
}

bool TextReader::fill()
{
    pos_ = 0;
    end_ = eof_ ? 0 : file_.read(buffer_.get(), readerBufferSize);
    if (end_ == 0)
        eof_ = true;
    const void* z = std::memchr(buffer_.get(), ctrlZ, end_);
    ctrlZ_ = z ? static_cast<const char*>(z) - buffer_.get() : end_;
    return end_ > 0;
}

bool TextReader::atEnd()
{
    for (;;) {
        if (pos_ == end_ && !fill())
            return true;
        if (skipLF_) {
            skipLF_ = false;
            if (buffer_[pos_] == '\n' && pos_ != ctrlZ_) {
                ++pos_;
                continue;
            }
        }
        return pos_ == ctrlZ_;
    }
}

std::string_view TextReader::readLine()
{
    line_.clear();
    for (;;) {
        char* const start = buffer_.get() + pos_;
        const size_t limit = ctrlZ_ - pos_; // bytes before Ctrl-Z or the buffer's end
        if (const void* cr = std::memchr(start, '\r', limit)) {
            const size_t length = static_cast<const char*>(cr) - start;
            pos_ += length + 1;
            if (pos_ < end_) {
                if (buffer_[pos_] == '\n')
                    ++pos_;
            } else {
                skipLF_ = true;
            }
            if (line_.empty())
                return {start, length};
            line_.append(start, length);
            return line_;
        }
        pos_ += limit;
        if (pos_ < end_) { // stopped at Ctrl-Z: the line ends here, Ctrl-Z stays unread
            if (line_.empty())
                return {start, limit};
            line_.append(start, limit);
            return line_;
        }
        line_.append(start, limit);
        if (!fill())
            return line_;
    }
}

TextWriter::TextWriter(const std::string& path) : file_(path)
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
