// SPDX-License-Identifier: GPL-3.0-or-later
// The checks a join makes of the bytes it writes: the digests its checksum files expect
// of the parts and of the whole, the mismatch it raises, and the engine that makes the
// digests as the bytes are written.
#pragma once

#include "Checksums.h"

#include "platform/CopyObserver.h"
#include "platform/Exceptions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A digest that a part, or the whole of a join, must come out with.
struct ExpectedDigest
{
    HashKind kind;
    std::string digest; // its bytes
    std::string name;   // as the checksum file writes it, its "\" escapes undone
    std::string path;   // what a mismatch names: the part's path, the checksum file's for
                        // the whole
    std::string file;   // the checksum file that gives it
    std::optional<std::size_t> part = std::nullopt; // the input it is for; nothing for the whole
};

// A part, or the whole of a join, whose digest is not what its checksum file says. Its
// path is the part's, or the checksum file's for the whole.
class EChecksumMismatch : public platform::Exception
{
public:
    EChecksumMismatch(const std::string& name, std::string path);
    // The name the checksum file gives it, "\" escapes undone.
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// The text of a mismatch, with `name` (as it is to be shown) in its place.
std::string ChecksumMismatchText(std::string_view name);

// What a join checks while it copies.
struct JoinChecks
{
    // The entries of checksum files that apply, in the order the files were read.
    std::vector<ExpectedDigest> expected;
    // The kind of the whole's digest wanted besides.
    std::optional<HashKind> report;
};

// The checksum files that give the entries of `checks`, each once, in the order they
// were read.
std::vector<std::string> ChecksumFilesOf(const JoinChecks& checks);

// The digests a join makes of the bytes it writes, as it writes them (holes as zeros),
// beside the copy, compared with its checks: each part's when its last byte is hashed,
// the whole's at the end. The parts' digests are made on one thread and the whole's on
// another, from the same buffers, which this lends to the copy a few in turn: a buffer is
// lent again once both have hashed it, so that reading and writing one goes on while
// others are hashed. Where only one of the two is wanted, one thread runs. A mismatch
// raises EChecksumMismatch, and a failure of a hash its own exception, at the first call
// after it; either stops both threads. Where a part and the whole both mismatch, the part
// is named: the whole is compared only once every part has been.
class JoinDigests : public platform::ByteTap
{
public:
    // Makes the digests `checks` asks for: each entry's kind once for each part and once
    // for the whole, where `report` asks for the whole's digest too.
    explicit JoinDigests(const JoinChecks& checks);
    // Stops the hashing and waits for its threads; what was not hashed yet is dropped.
    ~JoinDigests() override;
    JoinDigests(const JoinDigests&) = delete;
    JoinDigests& operator=(const JoinDigests&) = delete;

    // Whether any digest is made: without one, nothing here runs or waits, and the
    // join's bytes are not to be handed here (lend() and take() are only for a tap
    // that is wanted).
    bool wanted() const { return state_ != nullptr; }
    // The input `index` of the join is the one copied from now on.
    void beginPart(std::size_t index);
    // A buffer to read the next bytes into, lent until take() hands it back; waits while
    // every buffer is still being hashed by one thread or the other.
    std::span<char> lend() override;
    // The buffer lend() gave last, `filled` from its start with the join's next bytes.
    // Raises std::logic_error for any other, which would have the wrong bytes hashed.
    void take(std::string_view filled) override;
    // `count` zeros are the join's next bytes: a hole.
    void takeZeros(std::uint64_t count) override;
    // The current input ends: its digest is compared once its last byte is hashed.
    void endPart();
    // Waits until every byte is hashed, then compares the whole's digest. Returns the
    // one `report` asks for.
    std::optional<std::string> endWhole();

private:
    struct State; // shared with the hashing threads
    std::unique_ptr<State> state_;
};
