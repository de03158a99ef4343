// SPDX-License-Identifier: GPL-3.0-or-later
#include "JoinDigests.h"
#include "Hash.h"

#include "platform/Language.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <utility>
#include <variant>

EChecksumMismatch::EChecksumMismatch(const std::string& name, std::string path)
    : platform::Exception(ChecksumMismatchText(name), std::move(path)), name_(name)
{
}

std::string ChecksumMismatchText(std::string_view name)
{
    return platform::withName(platform::translated("PLAVE", "%1 のﾁｪｯｸｻﾑが一致しません"), name);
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

// What a hashing thread is handed, in the order of the join's bytes.
struct Filled // a lent buffer handed back with `size` bytes
{
    std::size_t buffer;
    std::size_t size;
};
struct Zeros // a hole
{
    std::uint64_t count;
};
struct PartBegins
{
    std::size_t input;
};
struct PartEnds
{
};
using Task = std::variant<Filled, Zeros, PartBegins, PartEnds>;

// The handlers of std::visit, one for each kind of task.
template <class... Handlers> struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};
// Said for clang, which deduces no aggregate's arguments by itself before version 17.
template <class... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

// The digests one thread makes: each part's, or the whole's.
struct Lane
{
    // The lane's thread's, and the join's once the lane is idle at the end:
    std::vector<Hash> hashes;
    std::size_t input = 0; // the part hashed
    // Under the engine's mutex:
    std::deque<Task> tasks;
    std::uint64_t hashed = 0; // buffers hashed
    bool busy = false;
    std::exception_ptr failure;
    // Told when the lane is handed a task or a lane fails: the lane's own, so that a
    // lane is not woken for another's work.
    std::condition_variable_any woken;

    bool idle() const { return tasks.empty() && !busy; }
};

} // namespace

struct JoinDigests::State
{
    // Enough buffers that one is read and written while others wait to be hashed, and
    // that one thread may run a few ahead of the other while the copy waits for neither;
    // small enough that a buffer is still in the processors' caches when it is hashed.
    static constexpr std::size_t bufferCount = 8;
    static constexpr std::size_t bufferSize = 256 * 1024;

    explicit State(const JoinChecks& checks);

    char* bufferAt(std::size_t index) { return buffers.get() + index * bufferSize; }

    // A lane's thread: takes its tasks in the order they were posted, until the join
    // ends (`stopped`) or a lane fails; what is left then is dropped.
    void run(Lane& lane, std::stop_token stopped)
    {
        std::unique_lock lock(mutex);
        for (;;) {
            lane.woken.wait(lock, stopped, [&] { return !lane.tasks.empty() || failed(); });
            if (stopped.stop_requested() || failed())
                return;
            const Task task = lane.tasks.front();
            lane.tasks.pop_front();
            lane.busy = true;
            lock.unlock();
            std::exception_ptr failure;
            try {
                perform(lane, task);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            lane.busy = false;
            lane.hashed += std::holds_alternative<Filled>(task);
            lane.failure = failure;
            progressed.notify_one();
            if (failure)
                for (Lane* other : running)
                    other->woken.notify_one();
        }
    }

    void perform(Lane& lane, const Task& task)
    {
        std::visit(Overloaded{
                       [&](const Filled& filled) {
                           const std::string_view bytes(bufferAt(filled.buffer), filled.size);
                           for (Hash& hash : lane.hashes)
                               hash.add(bytes);
                       },
                       [&](const Zeros& zeros) {
                           for (Hash& hash : lane.hashes)
                               hash.addZeros(zeros.count);
                       },
                       [&](const PartBegins& begins) {
                           lane.input = begins.input;
                           lane.hashes.clear();
                           for (const ExpectedDigest& expected : partExpected(lane.input))
                               want(lane.hashes, expected.kind);
                       },
                       [&](const PartEnds&) { compare(lane.hashes, partExpected(lane.input)); },
                   },
                   task);
    }

    const std::vector<ExpectedDigest>& partExpected(std::size_t input) const
    {
        static const std::vector<ExpectedDigest> none;
        return input < partsExpected.size() ? partsExpected[input] : none;
    }

    // Under `mutex`: whether a lane has failed, which stops both.
    bool failed() const
    {
        return std::any_of(running.begin(), running.end(),
                           [](const Lane* lane) { return lane->failure != nullptr; });
    }

    // Under `mutex`: raises a lane's failure, the parts' before the whole's, so that a
    // part that mismatches is named whatever the whole's lane did meanwhile.
    void raiseFailure() const
    {
        for (const Lane* lane : running)
            if (lane->failure)
                std::rethrow_exception(lane->failure);
    }

    // Waits, on the join's side, until `ready` holds; raises a lane's failure.
    template <class Ready> void waitUntil(const Ready& ready)
    {
        std::unique_lock lock(mutex);
        progressed.wait(lock, [&] { return ready() || failed(); });
        raiseFailure();
    }

    // Hands `task` to `lanes` (the running ones among them); raises a lane's failure.
    void post(std::initializer_list<Lane*> lanes, const Task& task)
    {
        {
            const std::lock_guard lock(mutex);
            raiseFailure();
            for (Lane* lane : lanes)
                if (std::find(running.begin(), running.end(), lane) != running.end())
                    lane->tasks.push_back(task);
        }
        for (Lane* lane : lanes)
            lane->woken.notify_one();
    }

    // Under `mutex`: the buffers that every lane has hashed.
    std::uint64_t hashedByAll() const
    {
        std::uint64_t least = handedBack;
        for (const Lane* lane : running)
            least = std::min(least, lane->hashed);
        return least;
    }

    std::vector<std::vector<ExpectedDigest>> partsExpected; // by input
    std::vector<ExpectedDigest> wholeExpected;
    const std::optional<HashKind> report;
    const std::unique_ptr<char[]> buffers =
        std::make_unique_for_overwrite<char[]>(bufferCount * bufferSize);
    std::uint64_t handedBack = 0;    // the join's: buffers handed back filled
    std::optional<std::size_t> lent; // the join's: the buffer lent, until it is handed back

    std::mutex mutex;
    // Told when a lane has done a task: what the join waits for.
    std::condition_variable progressed;
    Lane parts, whole;
    std::vector<Lane*> running; // the lanes that have a thread, the parts' first
    // Started last; stopped and joined first, before what they use goes.
    std::vector<std::jthread> threads;
};

JoinDigests::State::State(const JoinChecks& checks) : report(checks.report)
{
    for (const ExpectedDigest& expected : checks.expected) {
        if (!expected.part) {
            wholeExpected.push_back(expected);
            want(whole.hashes, expected.kind);
            continue;
        }
        if (*expected.part >= partsExpected.size())
            partsExpected.resize(*expected.part + 1);
        partsExpected[*expected.part].push_back(expected);
    }
    if (report)
        want(whole.hashes, *report);
    if (!partsExpected.empty())
        running.push_back(&parts);
    if (!whole.hashes.empty())
        running.push_back(&whole);
    for (Lane* lane : running)
        threads.emplace_back([this, lane](std::stop_token stopped) { run(*lane, stopped); });
}

JoinDigests::JoinDigests(const JoinChecks& checks)
{
    if (!checks.expected.empty() || checks.report)
        state_ = std::make_unique<State>(checks);
}

JoinDigests::~JoinDigests() = default;

void JoinDigests::beginPart(std::size_t index)
{
    if (state_)
        state_->post({&state_->parts}, PartBegins{index});
}

std::span<char> JoinDigests::lend()
{
    State& state = *state_;
    state.waitUntil([&] { return state.handedBack - state.hashedByAll() < State::bufferCount; });
    state.lent = state.handedBack % State::bufferCount;
    return {state.bufferAt(*state.lent), State::bufferSize};
}

void JoinDigests::take(std::string_view filled)
{
    State& state = *state_;
    const std::optional<std::size_t> lent = std::exchange(state.lent, std::nullopt);
    if (!lent || filled.data() != state.bufferAt(*lent) || filled.size() > State::bufferSize)
        throw std::logic_error("JoinDigests: handed back a buffer it did not lend");
    if (filled.empty())
        return;
    state.post({&state.parts, &state.whole}, Filled{*lent, filled.size()});
    ++state.handedBack;
}

void JoinDigests::takeZeros(std::uint64_t count)
{
    if (state_)
        state_->post({&state_->parts, &state_->whole}, Zeros{count});
}

void JoinDigests::endPart()
{
    if (state_)
        state_->post({&state_->parts}, PartEnds{});
}

std::optional<std::string> JoinDigests::endWhole()
{
    if (!state_)
        return std::nullopt;
    State& state = *state_;
    state.waitUntil([&] { return state.parts.idle() && state.whole.idle(); });
    // Every part has been compared; the lanes wait for tasks that do not come, so the
    // whole's hashes are the join's now.
    std::optional<std::string> reported;
    for (const auto& [kind, digest] : compare(state.whole.hashes, state.wholeExpected))
        if (state.report == kind)
            reported = digest;
    return reported;
}
