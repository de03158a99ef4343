// SPDX-License-Identifier: GPL-3.0-or-later
// What the file layer's tests share (files_test.cpp, copy_engine_test.cpp): a join and an
// index written as the programs write them, and observers of a copy.
#pragma once

#include "platform/Files.h"
#include "platform/OutputFile.h"
#include "platform/TextFiles.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

inline constexpr off_t MiB = 1 << 20;

// Writes `inputs`, in order, to `output` as PLAVE writes a join: each input looked at
// first, then copied with append(), the output completed after the last. Returns false
// when `observer` stopped it.
inline bool copyInto(const std::string& output, platform::Links links,
                     const std::vector<std::string>& inputs,
                     platform::CopyObserver* observer = nullptr, platform::ByteTap* tap = nullptr)
{
    const platform::OutputTarget target(output, links);
    for (const std::string& input : inputs)
        platform::lookAtInput(input);
    platform::OutputFile out(target);
    for (const std::string& input : inputs) {
        platform::InputFile in(input);
        if (!out.append(in, observer, tap))
            return false;
        in.close();
    }
    out.commit();
    return true;
}

// Takes every byte copied, as a checksum of the copy does: lends two buffers in turn and
// keeps what it is handed, holes as zeros. Tells whether each buffer came back, and
// came back alone, before the next was lent.
struct HandOver : platform::ByteTap
{
    std::span<char> lend() override
    {
        inLentBuffer = inLentBuffer && !lent;
        turn = 1 - turn;
        lent = &buffers[turn];
        return *lent;
    }
    void take(std::string_view filled) override
    {
        inLentBuffer =
            inLentBuffer && lent && filled.data() == lent->data() && filled.size() <= lent->size();
        lent = nullptr;
        taken = filled;
        seen += filled;
    }
    void takeZeros(std::uint64_t count) override { seen.append(count, '\0'); }

    std::array<std::array<char, 8192>, 2> buffers{};
    int turn = 0;
    std::array<char, 8192>* lent = nullptr;
    std::string_view taken; // the bytes handed back last
    std::string seen;
    bool inLentBuffer = true;
};

// Copies the lines of the text file `list` to `output` as BRASKEL writes an index: the
// list is opened first and closed before the output is completed.
inline void writeLines(const std::string& output, platform::Links links, const std::string& list)
{
    platform::TextReader reader(list);
    platform::TextWriter writer(platform::OutputTarget(output, links));
    while (!reader.atEnd())
        writer.writeLine(reader.readLine());
    reader.close();
    writer.commit();
}

// Records what a copy's observer hears, and stops the copy after `allowed` ranges.
struct Recorder : platform::CopyObserver
{
    struct Range
    {
        std::uint64_t offset, length;
        bool hole;
        bool operator==(const Range&) const = default;
    };

    bool copied(std::uint64_t offset, std::uint64_t length) override
    {
        ranges.push_back({offset, length, false});
        return ranges.size() < allowed;
    }
    bool skipped(std::uint64_t offset, std::uint64_t length) override
    {
        ranges.push_back({offset, length, true});
        return ranges.size() < allowed;
    }

    // What the ranges say the input holds: each range where the previous one ended,
    // holes as zeros. Returns the input's bytes as far as told, "(gap at N)" at a gap.
    std::string bytesSeen(const std::string& input) const
    {
        std::string seen;
        for (const Range& r : ranges) {
            if (r.offset != seen.size())
                return "(gap at " + std::to_string(seen.size()) + ")";
            if (r.hole)
                seen.append(r.length, '\0');
            else
                seen += input.substr(r.offset, r.length);
        }
        return seen;
    }

    size_t allowed = SIZE_MAX;
    std::vector<Range> ranges;
};
