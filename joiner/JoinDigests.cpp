// SPDX-License-Identifier: GPL-3.0-or-later
#include "JoinDigests.h"
#include "Hash.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

EChecksumMismatch::EChecksumMismatch(const std::string& name, std::string path)
    : platform::Exception(ChecksumMismatchText(name), std::move(path)), name_(name)
{
}

std::string ChecksumMismatchText(std::string_view name)
{
    return std::string(name) + " のﾁｪｯｸｻﾑが一致しません";
}

std::vector<std::string> ChecksumFilesOf(const JoinChecks& checks)
{
    std::vector<std::string> files;
    for (const ExpectedDigest& expected : checks.expected)
        if (std::find(files.begin(), files.end(), expected.file) == files.end())
            files.push_back(expected.file);
    return files;
}

namespace {

// Adds a running hash of `kind` to `hashes`, unless one is there.
void want(std::vector<Hash>& hashes, HashKind kind)
{
    if (std::none_of(hashes.begin(), hashes.end(),
                     [kind](const Hash& hash) { return hash.kind() == kind; }))
        hashes.emplace_back(kind);
}

// Raises for the first of `expected` whose digest is not the one `hashes` made; returns
// what they made, each kind with its digest.
std::vector<std::pair<HashKind, std::string>> compare(std::vector<Hash>& hashes,
                                                      const std::vector<ExpectedDigest>& expected)
{
    std::vector<std::pair<HashKind, std::string>> made;
    for (Hash& hash : hashes)
        made.emplace_back(hash.kind(), hash.digest());
    for (const ExpectedDigest& e : expected)
        for (const auto& [kind, digest] : made)
            if (kind == e.kind && digest != e.digest)
                throw EChecksumMismatch(e.name, e.path);
    return made;
}

} // namespace

struct JoinDigests::State
{
    // Enough buffers that one is read and written while others wait to be hashed, and
    // small enough that a buffer is still in the processor's cache when it is hashed.
    static constexpr std::size_t bufferCount = 4;
    static constexpr std::size_t bufferSize = 256 * 1024;

    struct Task
    {
        enum class Kind { bytes, zeros, beginPart, endPart } kind;
        std::uint64_t count = 0; // the bytes in the buffer, the zeros, or the part
        std::size_t buffer = 0;
    };

    explicit State(const JoinChecks& checks) : report(checks.report)
    {
        for (const ExpectedDigest& expected : checks.expected) {
            if (!expected.part) {
                wholeExpected.push_back(expected);
                continue;
            }
            if (*expected.part >= partsExpected.size())
                partsExpected.resize(*expected.part + 1);
            partsExpected[*expected.part].push_back(expected);
        }
    }

    char* bufferAt(std::size_t index) { return buffers.get() + index * bufferSize; }

    // The hashing thread: takes the tasks in the order they were posted, until it is
    // stopped or a task fails.
    void run()
    {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping || !tasks.empty(); });
                if (stopping)
                    return;
                task = tasks.front();
                tasks.pop_front();
                busy = true;
            }
            std::exception_ptr failed;
            try {
                perform(task);
            } catch (...) {
                failed = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex);
                busy = false;
                hashed += task.kind == Task::Kind::bytes;
                failure = failed;
            }
            changed.notify_all();
            if (failed)
                return;
        }
    }

    void perform(const Task& task)
    {
        switch (task.kind) {
        case Task::Kind::bytes: {
            const std::string_view bytes(bufferAt(task.buffer), task.count);
            for (Hash& hash : part)
                hash.add(bytes);
            for (Hash& hash : whole)
                hash.add(bytes);
            break;
        }
        case Task::Kind::zeros:
            for (Hash& hash : part)
                hash.addZeros(task.count);
            for (Hash& hash : whole)
                hash.addZeros(task.count);
            break;
        case Task::Kind::beginPart:
            partIndex = task.count;
            part.clear();
            if (partIndex < partsExpected.size())
                for (const ExpectedDigest& expected : partsExpected[partIndex])
                    want(part, expected.kind);
            break;
        case Task::Kind::endPart:
            if (partIndex < partsExpected.size())
                compare(part, partsExpected[partIndex]);
            break;
        }
    }

    // Waits, on the join's side, until `ready` holds; raises the hashing's failure.
    template <class Ready> void waitUntil(const Ready& ready)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return failure || ready(); });
        if (failure)
            std::rethrow_exception(failure);
    }

    void post(const Task& task)
    {
        {
            const std::lock_guard lock(mutex);
            if (failure)
                std::rethrow_exception(failure);
            tasks.push_back(task);
        }
        changed.notify_all();
    }

    std::vector<std::vector<ExpectedDigest>> partsExpected; // by input
    std::vector<ExpectedDigest> wholeExpected;
    const std::optional<HashKind> report;
    std::vector<Hash> whole;   // the thread's until it is idle at the end
    std::vector<Hash> part;    // the thread's
    std::size_t partIndex = 0; // the thread's
    const std::unique_ptr<char[]> buffers =
        std::make_unique_for_overwrite<char[]>(bufferCount * bufferSize);
    std::uint64_t handedBack = 0; // the join's: buffers handed back filled
    char* lent = nullptr;         // the join's: the buffer lent, until it is handed back

    std::mutex mutex;
    std::condition_variable changed;
    // Under `mutex`:
    std::deque<Task> tasks;
    std::uint64_t hashed = 0; // buffers hashed
    bool busy = false;
    bool stopping = false;
    std::exception_ptr failure;

    std::thread thread; // started last, joined first
};

JoinDigests::JoinDigests(const JoinChecks& checks)
{
    if (checks.expected.empty() && !checks.report)
        return;
    state_ = std::make_unique<State>(checks);
    for (const ExpectedDigest& expected : state_->wholeExpected)
        want(state_->whole, expected.kind);
    if (checks.report)
        want(state_->whole, *checks.report);
    state_->thread = std::thread([state = state_.get()] { state->run(); });
}

JoinDigests::~JoinDigests()
{
    if (!state_)
        return;
    {
        const std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    state_->thread.join();
}

void JoinDigests::beginPart(std::size_t index)
{
    if (state_)
        state_->post({State::Task::Kind::beginPart, index});
}

std::span<char> JoinDigests::lend()
{
    State& state = *state_;
    state.waitUntil([&] { return state.handedBack - state.hashed < State::bufferCount; });
    state.lent = state.bufferAt(state.handedBack % State::bufferCount);
    return {state.lent, State::bufferSize};
}

void JoinDigests::take(std::string_view filled)
{
    State& state = *state_;
    if (filled.data() != std::exchange(state.lent, nullptr) || filled.size() > State::bufferSize)
        throw std::logic_error("JoinDigests: handed back a buffer it did not lend");
    if (filled.empty())
        return;
    state.post({State::Task::Kind::bytes, filled.size(), state.handedBack % State::bufferCount});
    ++state.handedBack;
}

void JoinDigests::takeZeros(std::uint64_t count)
{
    if (state_)
        state_->post({State::Task::Kind::zeros, count});
}

void JoinDigests::endPart()
{
    if (state_)
        state_->post({State::Task::Kind::endPart});
}

std::optional<std::string> JoinDigests::endWhole()
{
    if (!state_)
        return std::nullopt;
    State& state = *state_;
    state.waitUntil([&] { return state.tasks.empty() && !state.busy; });
    std::optional<std::string> reported;
    for (const auto& [kind, digest] : compare(state.whole, state.wholeExpected))
        if (state.report == kind)
            reported = digest;
    return reported;
}
