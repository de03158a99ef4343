// SPDX-License-Identifier: GPL-3.0-or-later
// The join as a whole, on real files: what it promises the file at the output's name,
// the other files in its folder and a split set's checksums, when one call of the file
// layer fails anywhere in it.
#include "FuzzEntries.h"
#include "Require.h"

#include "joiner/Hash.h"
#include "joiner/Unit1.h"
#include "platform/Exceptions.h"
#include "platform/SysCallFaults.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Stops the run where the entry cannot make or look at its own files: that breaks no
// promise of the join's, but must not pass unseen.
void need(bool done, const char* what)
{
    if (!done) {
        std::fprintf(stderr, "fuzz entry: cannot %s (errno %d)\n", what, errno);
        std::abort();
    }
}

// The fuzz input, read from the front; past its end every value is 0.
class Decoder
{
public:
    explicit Decoder(std::string_view bytes) : rest_(bytes) {}

    unsigned byte()
    {
        if (rest_.empty())
            return 0;
        const auto value = static_cast<unsigned char>(rest_.front());
        rest_.remove_prefix(1);
        return value;
    }
    unsigned below(unsigned count) { return byte() % count; }
    unsigned word()
    {
        const unsigned low = byte();
        return low | byte() << 8;
    }

private:
    std::string_view rest_;
};

// What stands at the output's name before the join.
enum class Existing { none, regular, link, hardLinked, dangling };

// The checksum file that comes with the inputs, and how it writes its digests: GNU or
// BSD lines, a digest alone (of the whole), .sfv lines, a .crc record (of the whole), or
// GNU lines in a sums file not named after the set.
enum class Sums { none, right, wrong };
enum class Layout { gnu, bsd, alone, sfv, crc, otherSums };

// The errors a failing call is given. The file layer makes an interrupted call again,
// so EINTR must never fail a join. It waits on every file it reads or writes (what it
// opens without waiting is made to wait before any I/O), so EAGAIN can only be a fault,
// and fails the join as EIO does.
constexpr int faultErrors[] = {EIO, ENOSPC, EINTR, EAGAIN};

const std::vector<platform::Fault>& systemCalls()
{
    static const std::vector<platform::Fault> calls = platform::everyCall();
    return calls;
}

// One input: runs of bytes, each after a hole, then a final hole up to `length`.
struct Input
{
    std::string name;
    std::vector<std::pair<off_t, std::string>> runs; // where each begins, and its bytes
    off_t length = 0;

    // What reading it gives: its holes read as zeros.
    std::string bytes() const
    {
        std::string all(static_cast<size_t>(length), '\0');
        for (const auto& [at, run] : runs)
            all.replace(static_cast<size_t>(at), run.size(), run);
        return all;
    }
};

struct FailingCall
{
    std::size_t call; // in systemCalls()
    int use;
    int err;
};

struct Plan
{
    Existing existing = Existing::none;
    bool asSet = false;
    Sums sums = Sums::none;
    bool whole = false;
    Layout layout = Layout::gnu;
    HashKind kind = HashKind::md5; // of GNU, BSD and lone digests
    unsigned wrongEntry = 0;
    unsigned wrongBit = 0;
    std::optional<HashKind> report;
    std::optional<FailingCall> fault;
    std::vector<Input> inputs;
};

// The output's name, and the name of the set whose parts the inputs may be.
constexpr const char* outputName = "data.bin";
// The inputs' names where they are no set.
constexpr const char* plainNames[] = {"alpha", "bravo", "charlie", "delta"};
// What a link at the output's name points at; the other name of a hard-linked output.
constexpr const char* linkTargetName = "target.bin";
constexpr const char* danglingTargetName = "nowhere.bin";
constexpr const char* otherLinkName = "other.bin";

Plan decode(std::string_view bytes)
{
    static constexpr HashKind sumsKinds[] = {HashKind::md5, HashKind::sha1, HashKind::sha256,
                                             HashKind::sha512};
    static constexpr HashKind reportKinds[] = {HashKind::crc32, HashKind::md5, HashKind::sha1,
                                               HashKind::sha256};
    Decoder in(bytes);
    Plan plan;
    plan.existing = static_cast<Existing>(in.below(5));
    plan.asSet = in.below(2) != 0;
    plan.sums = static_cast<Sums>(in.below(3));
    plan.whole = in.below(2) != 0;
    plan.layout = static_cast<Layout>(in.below(6));
    plan.kind = sumsKinds[in.below(4)];
    plan.wrongEntry = in.byte();
    plan.wrongBit = in.byte();
    if (const unsigned report = in.below(5))
        plan.report = reportKinds[report - 1];
    const unsigned call = in.byte();
    const int use = 1 + static_cast<int>(in.below(64));
    const int err = faultErrors[in.below(4)];
    if (call != 0)
        plan.fault = FailingCall{(call - 1) % systemCalls().size(), use, err};
    const unsigned count = 1 + in.below(4);
    for (unsigned i = 0; i < count; ++i) {
        Input input;
        input.name =
            plan.asSet ? outputName + std::string(".00") + std::to_string(i + 1) : plainNames[i];
        const unsigned pattern = in.byte();
        const unsigned runs = in.below(4);
        for (unsigned r = 0; r < runs; ++r) {
            const off_t at = input.length + static_cast<off_t>(in.byte()) * 32;
            std::string run(in.word() % 4097, '\0');
            for (size_t b = 0; b < run.size(); ++b)
                run[b] = static_cast<char>('!' + (pattern + 7 * r + b) % 94);
            input.length = at + static_cast<off_t>(run.size());
            input.runs.emplace_back(at, std::move(run));
        }
        input.length += static_cast<off_t>(in.byte()) * 32;
        plan.inputs.push_back(std::move(input));
    }
    return plan;
}

std::string digestOf(HashKind kind, std::string_view bytes)
{
    Hash hash(kind);
    hash.add(bytes);
    return hash.digest();
}

// One entry of the checksum file: the whole's or a part's.
struct SumsEntry
{
    bool whole;
    std::size_t part; // the input it is for
    std::string name; // as the file writes it
    HashKind kind;
    std::string digest;
};

// The entries the checksum file holds, one of them made wrong where the plan says.
std::vector<SumsEntry> sumsEntries(const Plan& plan, const std::string& joined)
{
    std::vector<SumsEntry> entries;
    if (plan.sums == Sums::none)
        return entries;
    const HashKind kind =
        plan.layout == Layout::sfv || plan.layout == Layout::crc ? HashKind::crc32 : plan.kind;
    if (plan.whole || plan.layout == Layout::alone || plan.layout == Layout::crc) {
        entries.push_back({true, 0, outputName, kind, digestOf(kind, joined)});
    } else {
        for (std::size_t i = 0; i < plan.inputs.size(); ++i)
            entries.push_back(
                {false, i, plan.inputs[i].name, kind, digestOf(kind, plan.inputs[i].bytes())});
    }
    if (plan.sums == Sums::wrong) {
        std::string& digest = entries[plan.wrongEntry % entries.size()].digest;
        const unsigned bit = plan.wrongBit % (8 * digest.size());
        digest[bit / 8] = static_cast<char>(digest[bit / 8] ^ (1 << bit % 8));
    }
    return entries;
}

// The checksum file's name and bytes.
std::pair<std::string, std::string>
sumsFile(const Plan& plan, const std::vector<SumsEntry>& entries, std::size_t total)
{
    struct KindName
    {
        HashKind kind;
        const char* extension;
        const char* tag; // in BSD lines and the names of sums files
    };
    static constexpr KindName names[] = {{HashKind::md5, "md5", "MD5"},
                                         {HashKind::sha1, "sha1", "SHA1"},
                                         {HashKind::sha256, "sha256", "SHA256"},
                                         {HashKind::sha512, "sha512", "SHA512"}};
    const KindName& kind = *std::find_if(std::begin(names), std::end(names),
                                         [&](const KindName& k) { return k.kind == plan.kind; });
    const std::string named = std::string(outputName) + "." + kind.extension;
    std::string bytes;
    switch (plan.layout) {
    case Layout::gnu:
    case Layout::otherSums:
        for (const SumsEntry& entry : entries)
            bytes += HexDigest(entry.digest) + "  " + entry.name + "\n";
        return {plan.layout == Layout::gnu ? named : std::string(kind.tag) + "SUMS", bytes};
    case Layout::bsd:
        for (const SumsEntry& entry : entries)
            bytes +=
                std::string(kind.tag) + " (" + entry.name + ") = " + HexDigest(entry.digest) + "\n";
        return {named, bytes};
    case Layout::alone:
        return {named, HexDigest(entries.front().digest) + "\n"};
    case Layout::sfv:
        bytes = "; made by the fuzzer\n";
        for (const SumsEntry& entry : entries)
            bytes += entry.name + " " + HexDigest(entry.digest) + "\n";
        return {std::string(outputName) + ".sfv", bytes};
    case Layout::crc:
        return {std::string(outputName) + ".crc",
                "filename=" + std::string(outputName) + "\nsize=" + std::to_string(total) +
                    "\ncrc32=" + HexDigest(entries.front().digest) + "\n"};
    }
    return {};
}

// A scratch folder for one join, in memory where /dev/shm exists (a disk is slow at
// making and removing files), removed with what it holds: files and links only, which is
// all a join makes.
class Scratch
{
public:
    Scratch()
    {
        const char* base = std::getenv("TMPDIR");
        std::string folder = base && *base ? base : "/tmp";
        if (::access("/dev/shm", W_OK | X_OK) == 0)
            folder = "/dev/shm";
        path_ = folder + "/kit-join-fuzz.XXXXXX";
        need(::mkdtemp(path_.data()) != nullptr, "make a scratch folder");
    }
    ~Scratch()
    {
        if (DIR* folder = ::opendir(path_.c_str())) {
            while (const dirent* entry = ::readdir(folder)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    ::unlink(file(name).c_str());
            }
            ::closedir(folder);
        }
        ::rmdir(path_.c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        need(n > 0 || errno == EINTR, "write a file");
        bytes.remove_prefix(n > 0 ? static_cast<size_t>(n) : 0);
    }
}

// Makes the file `input` describes at `path`: each run written after a seek past the
// end, the final hole made by a truncation.
void makeFile(const std::string& path, const Input& input)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    need(fd >= 0, "make a file");
    for (const auto& [at, run] : input.runs) {
        need(::lseek(fd, at, SEEK_SET) == at, "seek in a file");
        writeAll(fd, run);
    }
    need(::ftruncate(fd, input.length) == 0, "end a file in a hole");
    need(::close(fd) == 0, "close a file");
}

// Makes the regular file an existing output is: its own bytes, a mode of its own and,
// where the file system takes one, a user.* attribute.
void makeOldOutput(const std::string& path)
{
    Input old;
    old.runs = {{0, "the old output, to be kept\n"}};
    old.length = static_cast<off_t>(old.runs.front().second.size());
    makeFile(path, old);
    need(::chmod(path.c_str(), 0640) == 0, "give the old output its mode");
    static constexpr char origin[] = "https://example.org/data.bin";
    if (::setxattr(path.c_str(), "user.xdg.origin.url", origin, sizeof origin - 1, 0) != 0)
        need(errno == ENOTSUP, "give the old output an attribute");
}

// What stands at a name, as the promises compare it.
struct Standing
{
    mode_t mode = 0;
    ino_t inode = 0;
    nlink_t links = 0;
    std::string content;                           // a file's bytes, a link's target
    std::map<std::string, std::string> attributes; // extended attributes, as listed
    bool operator==(const Standing&) const = default;
};
using Folder = std::map<std::string, Standing>;

std::string bytesOf(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    need(fd >= 0, "open a file to read it");
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        need(n >= 0 || errno == EINTR, "read a file");
        if (n == 0)
            break;
        bytes.append(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    }
    ::close(fd);
    return bytes;
}

std::map<std::string, std::string> attributesOf(const std::string& path)
{
    std::map<std::string, std::string> attributes;
    const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
    if (size <= 0) {
        need(size == 0 || errno == ENOTSUP, "list a file's attributes");
        return attributes;
    }
    std::string names(static_cast<size_t>(size), '\0');
    need(::llistxattr(path.c_str(), names.data(), names.size()) == size,
         "list a file's attributes");
    for (size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        const ssize_t length = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
        need(length >= 0, "read a file's attribute");
        std::string value(static_cast<size_t>(length), '\0');
        need(::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size()) == length,
             "read a file's attribute");
        attributes.emplace(name, value);
    }
    return attributes;
}

Folder lookAtFolder(const Scratch& scratch)
{
    Folder folder;
    DIR* dir = ::opendir(scratch.path().c_str());
    need(dir != nullptr, "read the scratch folder");
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = scratch.file(name);
        struct stat status;
        need(::lstat(path.c_str(), &status) == 0, "look at a file");
        Standing& standing = folder[name];
        standing.mode = status.st_mode;
        standing.inode = status.st_ino;
        standing.links = status.st_nlink;
        if (S_ISLNK(status.st_mode)) {
            std::string target(4096, '\0');
            const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
            need(length >= 0, "read a link");
            target.resize(static_cast<size_t>(length));
            standing.content = target;
        } else {
            require(S_ISREG(status.st_mode), "a join makes nothing but files and links");
            standing.content = bytesOf(path);
        }
        standing.attributes = attributesOf(path);
    }
    ::closedir(dir);
    return folder;
}

std::set<std::string> namesOf(const Folder& folder)
{
    std::set<std::string> names;
    for (const auto& [name, standing] : folder)
        names.insert(name);
    return names;
}

// How the join ended, and what the fault did.
struct Run
{
    enum class Ending { joined, mismatch, failed } ending = Ending::failed;
    std::string mismatchName;
    bool looked = false; // LookAtSplitSet returned
    SplitSetFiles split;
    std::optional<JoinResult> joined;
    // Whether the fault struck with an error that may fail a join (not EINTR): while the
    // split set was looked at, and at all.
    bool faultInLook = false;
    bool faulted = false;
    bool interrupted = false; // an EINTR struck
};

// Joins as plave -o does: the split set looked at, its findings passed over (as
// --force-parts does), its checksums checked, the digest `report` asks for made.
Run join(const Plan& plan, const std::vector<std::string>& inputs, const std::string& output)
{
    Run run;
    const platform::SysCallsOverride restore;
    std::shared_ptr<const int> uses;
    if (plan.fault)
        uses = systemCalls()[plan.fault->call].arm(plan.fault->err, plan.fault->use);
    const auto struck = [&] {
        return uses && *uses >= plan.fault->use;
    };
    const bool stops = plan.fault && plan.fault->err != EINTR;
    try {
        run.split = LookAtSplitSet(inputs);
        run.looked = true;
        run.faultInLook = stops && struck();
        run.split.checks.report = plan.report;
        run.joined = JoinFiles(inputs, output, {}, run.split.checks);
        run.ending = Run::Ending::joined;
    } catch (const EChecksumMismatch& mismatch) {
        run.ending = Run::Ending::mismatch;
        run.mismatchName = mismatch.name();
    } catch (const platform::EInOutError&) {
        run.ending = Run::Ending::failed;
    }
    run.faulted = stops && struck();
    run.interrupted = !stops && struck();
    if (!run.looked)
        run.faultInLook = run.faulted;
    return run;
}

// Whether the join was to check `entry`.
bool checks(const JoinChecks& checks, const SumsEntry& entry)
{
    const std::optional<std::size_t> part =
        entry.whole ? std::nullopt : std::optional<std::size_t>(entry.part);
    return std::any_of(checks.expected.begin(), checks.expected.end(),
                       [&](const ExpectedDigest& e) {
                           return e.part == part && e.kind == entry.kind &&
                                  e.digest == entry.digest && e.name == entry.name;
                       });
}

bool isPrefix(std::string_view bytes, std::string_view of)
{
    return of.substr(0, bytes.size()) == bytes;
}

} // namespace

void FuzzJoin(std::string_view bytes)
{
    const Plan plan = decode(bytes);
    const Scratch scratch;
    std::vector<std::string> inputs;
    std::string joined; // what the output is to hold
    for (const Input& input : plan.inputs) {
        makeFile(scratch.file(input.name), input);
        inputs.push_back(scratch.file(input.name));
        joined += input.bytes();
    }
    const std::vector<SumsEntry> entries = sumsEntries(plan, joined);
    std::string sumsPath;
    if (!entries.empty()) {
        const auto [name, sums] = sumsFile(plan, entries, joined.size());
        Input file;
        file.runs = {{0, sums}};
        file.length = static_cast<off_t>(sums.size());
        sumsPath = scratch.file(name);
        makeFile(sumsPath, file);
    }
    const std::string output = scratch.file(outputName);
    std::string written = outputName; // the file the join writes, by name
    switch (plan.existing) {
    case Existing::none:
        break;
    case Existing::regular:
        makeOldOutput(output);
        break;
    case Existing::link:
        makeOldOutput(scratch.file(linkTargetName));
        need(::symlink(linkTargetName, output.c_str()) == 0, "make a link");
        written = linkTargetName;
        break;
    case Existing::hardLinked:
        makeOldOutput(output);
        need(::link(output.c_str(), scratch.file(otherLinkName).c_str()) == 0, "make a hard link");
        break;
    case Existing::dangling:
        need(::symlink(danglingTargetName, output.c_str()) == 0, "make a link");
        written.clear();
        break;
    }
    const Folder before = lookAtFolder(scratch);

    const Run run = join(plan, inputs, output);

    const Folder after = lookAtFolder(scratch);
    using Ending = Run::Ending;
    const bool refused = plan.existing == Existing::dangling;

    // The checksums. Where the look at the set saw no fault, it found every entry that
    // applies; one that a fault hid (a folder that cannot be read tells nothing) is not
    // checked.
    if (run.looked && !run.faultInLook && plan.asSet && plan.inputs.size() >= 2 &&
        !entries.empty()) {
        require(run.split.set.has_value(), "the parts of one set are found as one");
        for (const SumsEntry& entry : entries)
            require(checks(run.split.checks, entry) == (!entry.whole || run.split.findings.empty()),
                    "each part's entry is checked, and the whole's unless the list has findings");
    }
    const SumsEntry* wrong =
        plan.sums == Sums::wrong ? &entries[plan.wrongEntry % entries.size()] : nullptr;
    const bool wrongChecked = wrong && run.looked && checks(run.split.checks, *wrong);
    switch (run.ending) {
    case Ending::joined:
        require(!refused, "a dangling link at the output's name is refused");
        require(!wrongChecked, "a wrong checksum never passes");
        break;
    case Ending::mismatch:
        require(wrongChecked && run.mismatchName == wrong->name,
                "a mismatch is a wrong checksum's, named as its file names it");
        break;
    case Ending::failed:
        require(refused || run.faulted || !run.interrupted, "an EINTR alone never fails a join");
        require(refused || run.faulted, "a join fails only for an injected fault");
        break;
    }
    if (!refused && !run.faulted)
        require(run.ending == (wrongChecked ? Ending::mismatch : Ending::joined),
                "without a fault, a join fails as a mismatch exactly when a checksum is wrong");
    if (run.ending == Ending::joined) {
        require(run.joined.has_value(), "a join that is not cancelled has a result");
        require(run.joined->digest ==
                    (plan.report ? std::optional(digestOf(*plan.report, joined)) : std::nullopt),
                "the digest reported is the output's, and only where one was asked for");
        const bool anyChecked =
            std::any_of(entries.begin(), entries.end(),
                        [&](const SumsEntry& e) { return checks(run.split.checks, e); });
        require(run.joined->checksumFiles ==
                    (anyChecked ? std::vector<std::string>{sumsPath} : std::vector<std::string>()),
                "the checksum files told are the one whose entries were compared");
    }

    // The folder: nothing left but what was there, and the output where a new one was
    // joined; nothing but the written file changed.
    std::set<std::string> names = namesOf(before);
    if (plan.existing == Existing::none && run.ending == Ending::joined)
        names.insert(outputName);
    require(namesOf(after) == names, "nothing else is left in the folder");
    if (plan.existing == Existing::link || plan.existing == Existing::dangling)
        require(after.at(outputName) == before.at(outputName), "a link stays a link");
    for (const auto& [name, standing] : before)
        if (name != written && name != otherLinkName)
            require(after.at(name) == standing,
                    "the inputs and every other file stay as they were");

    // The file written.
    if (written.empty())
        return;
    if (plan.existing == Existing::none) {
        if (run.ending == Ending::joined)
            require(S_ISREG(after.at(written).mode) && after.at(written).content == joined,
                    "a joined output holds the inputs' bytes, holes as zeros");
        return;
    }
    const Standing& old = before.at(written);
    const Standing& now = after.at(written);
    require(S_ISREG(now.mode) && now.mode == old.mode && now.attributes == old.attributes,
            "an existing output keeps its mode and attributes");
    if (plan.existing == Existing::hardLinked) {
        require(now.inode == old.inode && after.at(otherLinkName) == now,
                "a file with other names is written in place, under every name");
    }
    if (run.ending == Ending::joined) {
        require(now.content == joined, "a joined output holds the inputs' bytes, holes as zeros");
        return;
    }
    require(now.inode == old.inode, "a failed join leaves the output's file in its place");
    // A file is written in place where it has other names, or where its attributes could
    // not be given to a new file.
    static const std::set<std::string> attributeCalls = {"flistxattr", "fgetxattr", "fsetxattr",
                                                         "fremovexattr"};
    const bool inPlace =
        plan.existing == Existing::hardLinked ||
        (run.faulted && attributeCalls.contains(systemCalls()[plan.fault->call].call));
    if (inPlace)
        require(now.content == old.content || isPrefix(now.content, joined),
                "an output written in place holds a prefix of the inputs' bytes");
    else
        require(now.content == old.content, "a replaced output keeps its bytes after a failure");
}
