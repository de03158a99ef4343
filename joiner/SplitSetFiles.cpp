// SPDX-License-Identifier: GPL-3.0-or-later
#include "SplitSetFiles.h"
#include "Hash.h"

#include "platform/Files.h"
#include "platform/Language.h"
#include "platform/Text.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {

// The names of what stands in the folder of `path`; none where it cannot be read.
std::vector<std::string> namesBeside(std::string_view path)
{
    return platform::namesInFolder(platform::folderOf(path)).value_or(std::vector<std::string>());
}

} // namespace

EChecksumMismatch::EChecksumMismatch(const std::string& name, std::string path)
    : platform::Exception(ChecksumMismatchText(name), std::move(path)), name_(name)
{
}

std::string ChecksumMismatchText(std::string_view name)
{
    return platform::translated("PLAVE", "%1 のﾁｪｯｸｻﾑが一致しません")
        .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))
        .toStdString();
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

    explicit State(JoinChecks& checks) : checks(checks) {}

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
            if (partIndex < checks.parts.size())
                for (const ExpectedDigest& expected : checks.parts[partIndex])
                    want(part, expected.kind);
            break;
        case Task::Kind::endPart:
            if (partIndex < checks.parts.size())
                compare(part, checks.parts[partIndex]);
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

    JoinChecks& checks;
    std::vector<Hash> whole;   // the thread's until it is idle at the end
    std::vector<Hash> part;    // the thread's
    std::size_t partIndex = 0; // the thread's
    const std::unique_ptr<char[]> buffers =
        std::make_unique_for_overwrite<char[]>(bufferCount * bufferSize);
    std::uint64_t handedBack = 0; // the join's: buffers handed back filled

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

JoinDigests::JoinDigests(JoinChecks* checks)
{
    if (!checks)
        return;
    const bool partsChecked =
        std::any_of(checks->parts.begin(), checks->parts.end(),
                    [](const std::vector<ExpectedDigest>& entries) { return !entries.empty(); });
    if (!partsChecked && checks->whole.empty() && !checks->report)
        return;
    state_ = std::make_unique<State>(*checks);
    for (const ExpectedDigest& expected : checks->whole)
        want(state_->whole, expected.kind);
    if (checks->report)
        want(state_->whole, *checks->report);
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

std::span<char> JoinDigests::lendBuffer()
{
    State& state = *state_;
    state.waitUntil([&] { return state.handedBack - state.hashed < State::bufferCount; });
    return {state.bufferAt(state.handedBack % State::bufferCount), State::bufferSize};
}

void JoinDigests::add(std::string_view bytes)
{
    State& state = *state_;
    state.post({State::Task::Kind::bytes, bytes.size(), state.handedBack % State::bufferCount});
    ++state.handedBack;
}

void JoinDigests::addZeros(std::uint64_t count)
{
    if (state_)
        state_->post({State::Task::Kind::zeros, count});
}

void JoinDigests::endPart()
{
    if (state_)
        state_->post({State::Task::Kind::endPart});
}

void JoinDigests::endWhole()
{
    if (!state_)
        return;
    State& state = *state_;
    state.waitUntil([&] { return state.tasks.empty() && !state.busy; });
    const auto made = compare(state.whole, state.checks.whole);
    for (const auto& [kind, digest] : made)
        if (state.checks.report == kind)
            state.checks.reported = digest;
}

SplitSetFiles LookAtSplitSet(const std::vector<std::string>& inputs)
{
    SplitSetFiles files;
    // The folder is read only for a list that can be parts.
    if (inputs.empty() || !MayBeSplitPart(inputs.front()))
        return files;
    const std::vector<std::string> names = namesBeside(inputs.front());
    files.set = ListedSplitSet(inputs, names);
    if (!files.set)
        return files;
    const SplitSet& set = *files.set;
    const std::string& folder = set.naming.folder();
    const std::string setName = set.naming.setName();

    JoinChecks& checks = files.checks;
    checks.parts.resize(inputs.size());
    // The inputs by name, for the entries of sums files of thousands of lines; a part
    // may be listed more than once.
    std::unordered_multimap<std::string_view, std::size_t> inputsNamed;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        inputsNamed.emplace(platform::namePart(inputs[i]), i);
    std::string crcPath;
    std::optional<std::uint64_t> crcSize;
    // The files with entries for a part, and those with entries for the whole only.
    std::vector<std::pair<std::string, bool>> applying;
    for (const ChecksumFile& file : ChecksumFilesFor(setName, names)) {
        const std::string path = folder + file.name;
        std::optional<std::string> bytes;
        try {
            bytes = platform::readWholeFile(path, checksumFileLimit);
        } catch (const platform::EInOutError&) {
            // The set's own checksum file is never passed over unread; another may be
            // anyone's.
            if (file.named)
                throw;
        }
        if (!bytes)
            continue;
        const ChecksumFormat& format = file.format;
        if (format.layout == ChecksumFormat::Layout::crc) {
            crcPath = path;
            if (const std::optional<CrcRecord> record = ReadCrcRecord(*bytes))
                crcSize = record->size;
        }
        bool forWhole = false, forPart = false;
        for (const ChecksumEntry& entry : ReadChecksumFile(format, *bytes)) {
            if (NamesFile(entry.name, setName)) {
                checks.whole.push_back({entry.kind, entry.digest, entry.name, path});
                forWhole = true;
            }
            for (auto [at, end] = inputsNamed.equal_range(FileNamed(entry.name)); at != end; ++at) {
                const std::size_t i = at->second;
                checks.parts[i].push_back({entry.kind, entry.digest, entry.name, inputs[i]});
                forPart = true;
            }
        }
        if (forWhole || forPart)
            applying.emplace_back(path, forPart);
    }

    std::vector<std::optional<std::uint64_t>> sizes;
    for (const std::string& input : inputs)
        sizes.push_back(platform::sizeOf(input));
    files.findings = CheckSplitSet(set, inputs, sizes, crcPath, crcSize);
    if (!files.findings.empty())
        checks.whole.clear();
    for (const auto& [path, forPart] : applying)
        if (forPart || files.findings.empty())
            checks.files.push_back(path);
    return files;
}

std::vector<std::string> DroppedFiles(const std::string& path)
{
    // The folder is read only for a name that can begin a set.
    if (MayBeginSplitSet(path))
        if (const std::optional<SplitSet> set = FindSplitSet(path, namesBeside(path)))
            return set->foundPaths();
    return {path};
}
