// SPDX-License-Identifier: GPL-3.0-or-later
// Joins four large inputs with JoinFiles and with cat(1), alternately, and prints the
// median time of each side, their ratio and each side's peak resident memory. The
// joined file is checked against cat's by SHA-256. Then the same with `plave -o` as a
// whole process, and the start-up cost of an empty join, and `plave -o OUT --force` over an
// existing OUT against the shell's durable replacement: cat to a temporary, sync -d, mv.
// Then joins the inputs as a split set checked against its NAME.sha256, against
// `openssl dgst -sha256` of the parts, `cat | sha256sum`, `cat | tee OUT | sha256sum` and
// the unchecked join, and checked against a SHA256SUMS of the parts and the whole, against
// two `openssl dgst -sha256` of the parts started together, with OpenSSL's SHA extensions
// and without; with the peak memory of each join. Then finds a split set of 10,000
// parts among 100,000 files against ls(1) of the folder, and a set whose readings tie beside
// 64 sums files of 1 MiB against ls(1) of its folder. The processors and the load
// average are printed beside the figures, since others may share the machine. Then joins a sparse
// disk image of 4 GiB with 16 MiB of data scattered in it, against cp --sparse=always and cat, and
// prints the times, their ratios and the space each output takes on disk.
//
//   joiner_bench [--folder DIR] [--size MiB] [--runs N]
//
// A new folder below DIR (default: $TMPDIR or /tmp) receives the inputs of --size MiB
// each (default 256) and the outputs; it is removed at the end. With --size 1100 the
// output passes 4 GiB.
#include "bench/BenchSupport.h"
#include "joiner/Unit1.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::MiB;

constexpr int inputCount = 4;

const bench::Usage usage = {
    "Joins four inputs with JoinFiles and with cat(1), alternately, and prints the medians,\n"
    "the ratio join/cat and the peak memory of each; the output is checked against cat's.\n"
    "Then plave -o as a whole process against cat, and replacing an existing output\n"
    "durably against cat to a temporary, sync -d and mv. Then the inputs as a split set\n"
    "checked against NAME.sha256, against openssl dgst -sha256 of the parts and cat |\n"
    "sha256sum, and against a SHA256SUMS of the parts and the whole, against two openssl\n"
    "dgst -sha256 at once, with and without the CPU's SHA extensions. Then finding a\n"
    "split set of 10,000 parts in a folder of 100,000 files against ls of that folder, and\n"
    "a set whose readings tie beside 64 sums files of 1 MiB against ls of its folder.\n"
    "Then joins a sparse 4 GiB input against cp --sparse=always and cat, and prints the\n"
    "ratios and the space each output takes on disk.",
    "make the scratch folder below DIR (default: $TMPDIR or /tmp)",
    "MiB per input",
    256,
    std::uint64_t{1} << 30, // MiB: far past any disk, far from overflow
};

// Fills `path` with `size` bytes of a pseudo-random stream, so that no file system
// can take a shortcut over zeros or repeats.
void makeInput(const std::string& path, std::uint64_t size, std::uint64_t seed)
{
    bench::FileWriter file(path);
    std::vector<std::uint64_t> block(MiB / sizeof(std::uint64_t));
    std::uint64_t x = seed * 0x9E3779B97F4A7C15u + 1;
    for (std::uint64_t left = size; left > 0;) {
        for (auto& word : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            word = x;
        }
        const size_t n = static_cast<size_t>(std::min<std::uint64_t>(left, MiB));
        file.write({reinterpret_cast<const char*>(block.data()), n});
        left -= n;
    }
    file.close();
}

struct Files
{
    std::vector<std::string> inputs;
    std::string joined;
    std::string catted;

    // Removes both outputs and waits for the disk, so that a run starts with only the
    // inputs cached and nothing left to write back.
    void removeOutputs() const
    {
        bench::removeIfPresent(joined);
        bench::removeIfPresent(catted);
        ::sync();
    }
};

// The inputs and the names of the outputs, in `folder` once it is known to have room
// for the inputs, one output of each side and some more.
Files setUp(const bench::ScratchFolder& folder, std::uint64_t sizeMiB)
{
    const std::uint64_t size = sizeMiB * MiB;
    bench::requireFreeSpace(folder.path(), 3 * inputCount * size + 256 * MiB);
    Files files;
    for (int i = 0; i < inputCount; ++i) {
        files.inputs.push_back(folder.file("input" + std::to_string(i)));
        makeInput(files.inputs.back(), size, static_cast<std::uint64_t>(i) + 1);
    }
    files.joined = folder.file("joined");
    files.catted = folder.file("catted");
    return files;
}

bench::Run runJoin(const Files& files)
{
    return bench::timed("join", [&] { return JoinFiles(files.inputs, files.joined) ? 0 : 1; });
}

bench::Run runCat(const Files& files)
{
    std::vector<std::string> argv{"cat"};
    argv.insert(argv.end(), files.inputs.begin(), files.inputs.end());
    return bench::timedCommand(argv, files.catted);
}

struct Results
{
    bench::Series join;
    bench::Series cat;
};

// `runs` runs of each side, who goes first alternating. Each starts with only the
// inputs cached and the disk idle: a run that finds the other side's output still
// cached runs at a speed that depends on what freed that memory, not on how it copies.
Results alternate(const Files& files, int runs)
{
    Results results;
    for (int r = 0; r < runs; ++r) {
        for (int side = 0; side < 2; ++side) {
            const bool join = (r + side) % 2 == 0;
            files.removeOutputs();
            const bench::Run run = join ? runJoin(files) : runCat(files);
            (join ? results.join : results.cat).add(run);
            std::printf("run %d %-4s %7.3f s  peak %ld KiB\n", r + 1, join ? "join" : "cat",
                        run.seconds, run.peakKiB);
            std::fflush(stdout);
        }
    }
    return results;
}

void report(const Results& results, std::uint64_t sizeMiB, long floorKiB)
{
    const double join = bench::median(results.join);
    const double cat = bench::median(results.cat);
    const double total = static_cast<double>(inputCount * sizeMiB);
    std::printf("median: join %.3f s (%.0f MiB/s), cat %.3f s (%.0f MiB/s); %s\n", join,
                total / join, cat, total / cat, bench::machineLoad().c_str());
    bench::printRatio("join", "cat", join, cat);
    std::printf("peak RSS: join %ld KiB, cat %ld KiB (a forked child of this program starts at "
                "%ld KiB)\n",
                results.join.peakKiB, results.cat.peakKiB, floorKiB);
}

// `text` quoted for the shell.
std::string shellQuoted(const std::string& text)
{
    std::string result = "'";
    for (const char c : text) {
        if (c == '\'')
            result += "'\\''";
        else
            result += c;
    }
    return result + "'";
}

// `words` quoted for the shell, each after a blank.
std::string shellWords(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words) {
        line += ' ';
        line += shellQuoted(word);
    }
    return line;
}

// What `command`, run by the shell, prints on its standard output.
std::string commandOutput(const std::string& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        bench::failErrno("popen");
    std::string output;
    char block[4096];
    while (const std::size_t n = std::fread(block, 1, sizeof block, pipe))
        output.append(block, n);
    if (::pclose(pipe) != 0 || output.empty())
        bench::fail(command + " failed");
    return output;
}

// The hash that `command`, run by the shell, prints first, as sha256sum(1) prints it.
std::string sha256(const std::string& command)
{
    return commandOutput(command).substr(0, 64);
}

// Joins once more and compares the output with cat's by SHA-256. Returns true when
// they are the same.
bool sameAsCat(const Files& files)
{
    files.removeOutputs();
    runJoin(files);
    const std::string list = shellWords(files.inputs);
    const std::string joinedHash = sha256("sha256sum " + shellQuoted(files.joined));
    const std::string expectedHash = sha256("cat" + list + " | sha256sum");
    struct stat st;
    if (::stat(files.joined.c_str(), &st) != 0)
        bench::failErrno(files.joined);
    const bool same = joinedHash == expectedHash;
    std::printf("output %lld bytes, sha256 %s, cat's %s: %s\n", static_cast<long long>(st.st_size),
                joinedHash.c_str(), expectedHash.c_str(), same ? "same" : "DIFFERENT");
    return same;
}

// ---- The command line, as a whole process -------------------------------------------

// `plave -o` against cat on the same inputs, each started as a program, and the cost of
// starting the command line at all: the join of one empty file against cat of it.
void compareWholeProcess(const Files& files, int runs)
{
    std::vector<std::string> plave{PLAVE_PROGRAM, "-o", files.joined};
    plave.insert(plave.end(), files.inputs.begin(), files.inputs.end());
    std::vector<std::string> cat{"cat"};
    cat.insert(cat.end(), files.inputs.begin(), files.inputs.end());
    bench::Series join, catted;
    for (int r = 0; r < runs; ++r) {
        for (int side = 0; side < 2; ++side) {
            files.removeOutputs();
            if ((r + side) % 2 == 0)
                join.add(bench::timedCommand(plave));
            else
                catted.add(bench::timedCommand(cat, files.catted));
        }
    }
    std::printf("whole process: plave -o %.3f s, cat %.3f s\n", bench::median(join),
                bench::median(catted));
    bench::printRatio("plave -o", "cat", bench::median(join), bench::median(catted));

    const std::string emptyFile = files.joined + ".empty";
    {
        bench::FileWriter file(emptyFile);
        file.close();
    }
    bench::Series empty, nothing;
    for (int r = 0; r < 4 * runs; ++r) {
        bench::removeIfPresent(files.joined);
        empty.add(bench::timedCommand({PLAVE_PROGRAM, "-o", files.joined, emptyFile}));
        nothing.add(bench::timedCommand({"cat", emptyFile}, files.catted));
    }
    std::printf("start-up: the join of an empty file %.4f s, cat of it %.4f s; peak RSS %ld KiB\n",
                bench::median(empty), bench::median(nothing), empty.peakKiB);
    bench::printRatio("empty join", "cat", bench::median(empty), bench::median(nothing));
    bench::removeIfPresent(emptyFile);
    files.removeOutputs();
}

// `plave -o OUT --force` over an existing OUT, which it makes durable before the rename,
// against the same done by the shell: cat to a temporary, `sync -d`, mv.
void compareDurableReplace(const Files& files, int runs)
{
    std::vector<std::string> plave{PLAVE_PROGRAM, "-o", files.joined, "--force"};
    plave.insert(plave.end(), files.inputs.begin(), files.inputs.end());
    const std::string list = shellWords(files.inputs);
    const std::string temporary = shellQuoted(files.catted + ".tmp");
    const std::vector<std::string> shell{"sh", "-c",
                                         "cat" + list + " >" + temporary + " && sync -d " +
                                             temporary + " && mv " + temporary + " " +
                                             shellQuoted(files.catted)};
    bench::Series join, peer;
    for (int r = 0; r < runs; ++r) {
        for (int side = 0; side < 2; ++side) {
            // Each replaces a file that is already on disk.
            files.removeOutputs();
            for (const std::string* path : {&files.joined, &files.catted}) {
                bench::FileWriter old(*path);
                old.write("old");
                old.close();
            }
            ::sync();
            if ((r + side) % 2 == 0)
                join.add(bench::timedCommand(plave));
            else
                peer.add(bench::timedCommand(shell));
        }
    }
    std::printf("replacing durably: plave -o --force %.3f s, cat; sync -d; mv %.3f s\n",
                bench::median(join), bench::median(peer));
    bench::printRatio("plave -o --force", "cat; sync -d; mv", bench::median(join),
                      bench::median(peer));
    files.removeOutputs();
}

// ---- Checksums ------------------------------------------------------------------------

// Whether this CPU has the SHA extensions that OpenSSL's SHA-256 uses.
bool hasShaExtensions()
{
    FILE* cpuinfo = std::fopen("/proc/cpuinfo", "r");
    if (!cpuinfo)
        return false;
    char line[4096];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, cpuinfo))
        found = std::string(line).starts_with("flags") &&
                std::string(line).find(" sha_ni") != std::string::npos;
    std::fclose(cpuinfo);
    return found;
}

// The inputs as the parts of a split set joined by `plave -o`: checked against a
// NAME.sha256 of the whole, against openssl dgst -sha256 of the parts, `cat |
// sha256sum`, `cat | tee OUT | sha256sum` and the same join without a checksum file; and
// checked against a SHA256SUMS of the parts and the whole, as `sha256sum NAME NAME.0* >
// SHA256SUMS` writes it, against two openssl dgst -sha256 of the parts started together
// (the same two digests on the same cores). Then all again with OpenSSL's SHA extensions
// turned off for PLAVE and openssl.
void compareChecksums(const bench::ScratchFolder& scratch, const Files& files, int runs)
{
    const std::string folder = scratch.file("set");
    if (::mkdir(folder.c_str(), 0755) != 0)
        bench::failErrno(folder);
    std::vector<std::string> parts;
    for (size_t i = 0; i < files.inputs.size(); ++i) {
        parts.push_back(folder + "/big.bin.00" + std::to_string(i + 1));
        if (::link(files.inputs[i].c_str(), parts.back().c_str()) != 0)
            bench::failErrno(parts.back());
    }
    const std::string list = shellWords(parts);
    // The checksum files, kept beside the set and linked into it for the joins that read
    // them.
    const std::string whole = sha256("cat" + list + " | sha256sum") + "  big.bin\n";
    const std::string ofWhole = scratch.file("big.bin.sha256");
    const std::string ofAll = scratch.file("SHA256SUMS");
    {
        bench::FileWriter file(ofWhole);
        file.write(whole);
        file.close();
    }
    {
        bench::FileWriter file(ofAll);
        file.write(whole + commandOutput("cd " + shellQuoted(folder) + " && sha256sum big.bin.0*"));
        file.close();
    }
    const auto besideTheSet = [&](const std::string* sums) {
        for (const std::string* file : {&ofWhole, &ofAll}) {
            const std::string name =
                folder + "/" + std::filesystem::path(*file).filename().string();
            bench::removeIfPresent(name);
            if (file == sums && ::link(file->c_str(), name.c_str()) != 0)
                bench::failErrno(name);
        }
    };
    const std::string out = folder + "/big.bin";
    std::printf("checksums: the CPU %s SHA extensions\n", hasShaExtensions() ? "has" : "has no");
    // Each command runs with OpenSSL's SHA extensions, or without.
    const auto masked = [](bool shaExtensions, const std::vector<std::string>& command) {
        std::vector<std::string> argv{"env"};
        if (!shaExtensions)
            argv.push_back("OPENSSL_ia32cap=:~0x20000000");
        argv.insert(argv.end(), command.begin(), command.end());
        return argv;
    };
    std::vector<std::string> join{PLAVE_PROGRAM, "-o", out, "--force"};
    join.insert(join.end(), parts.begin(), parts.end());
    // OpenSSL's own command hashes the parts with the same library, masked alike.
    const std::string dgst = "openssl dgst -sha256" + list + " >/dev/null";
    const std::vector<std::string> sum{"sh", "-c", "cat" + list + " | sha256sum >/dev/null"};
    const std::vector<std::string> tee{"sh", "-c",
                                       "cat" + list + " | tee " + shellQuoted(files.catted) +
                                           " | sha256sum >/dev/null"};
    const std::vector<std::string> twoDgsts{"sh", "-c", dgst + " & " + dgst + "; wait"};
    for (const bool shaExtensions : {true, false}) {
        bench::Series checked, checkedBoth, unchecked, summed, teed, digested, digestedTwice;
        // Each side: its series, its command and the checksum file beside the set.
        const struct
        {
            bench::Series& series;
            std::vector<std::string> command;
            const std::string* sums;
        } sides[] = {
            {checked, masked(shaExtensions, join), &ofWhole},
            {checkedBoth, masked(shaExtensions, join), &ofAll},
            {unchecked, masked(shaExtensions, join), nullptr},
            {summed, sum, nullptr},
            {digested, masked(shaExtensions, {"sh", "-c", dgst}), nullptr},
            {digestedTwice, masked(shaExtensions, twoDgsts), nullptr},
            {teed, tee, nullptr},
        };
        constexpr int sideCount = std::size(sides);
        for (int r = 0; r < runs; ++r) {
            for (int side = 0; side < sideCount; ++side) {
                const auto& [series, command, sums] = sides[(r + side) % sideCount];
                bench::removeIfPresent(out);
                files.removeOutputs();
                besideTheSet(sums);
                series.add(bench::timedCommand(command));
            }
        }
        const char* context = shaExtensions ? "SHA extensions" : "no SHA extensions";
        std::printf("%s (%s): checked join %.3f s, of the parts and the whole %.3f s, "
                    "unchecked %.3f s, openssl dgst %.3f s, two openssl dgst at once %.3f s, "
                    "cat | sha256sum %.3f s, cat | tee | sha256sum %.3f s\n",
                    context, bench::machineLoad().c_str(), bench::median(checked),
                    bench::median(checkedBoth), bench::median(unchecked), bench::median(digested),
                    bench::median(digestedTwice), bench::median(summed), bench::median(teed));
        bench::printRatio("checked join", "openssl dgst -sha256", bench::median(checked),
                          bench::median(digested), context);
        bench::printRatio("checked join of the parts and the whole", "two openssl dgst -sha256",
                          bench::median(checkedBoth), bench::median(digestedTwice), context);
        bench::printRatio("checked join", "cat | sha256sum", bench::median(checked),
                          bench::median(summed), context);
        bench::printRatio("checked join", "cat | tee | sha256sum", bench::median(checked),
                          bench::median(teed), context);
        bench::printRatio("checked join", "unchecked join", bench::median(checked),
                          bench::median(unchecked), context);
        std::printf("peak RSS (%s): checked join %ld KiB, of the parts and the whole %ld KiB, "
                    "unchecked %ld KiB: %+ld KiB, %+ld KiB\n",
                    context, checked.peakKiB, checkedBoth.peakKiB, unchecked.peakKiB,
                    checked.peakKiB - unchecked.peakKiB, checkedBoth.peakKiB - unchecked.peakKiB);
    }
    bench::removeIfPresent(out);
    files.removeOutputs();
    std::filesystem::remove_all(folder);
    bench::removeIfPresent(ofWhole);
    bench::removeIfPresent(ofAll);
}

// ---- Finding a split set ------------------------------------------------------------

// Finds the set of `parts` parts that `first` begins, as a drop of it does, against ls(1)
// of its folder, `runs` times each in turn; prints the medians, told of as `what`, and
// their ratio.
void timeFindingAgainstLs(const std::string& what, const std::string& first, std::size_t parts,
                          int runs)
{
    const std::string folder = first.substr(0, first.rfind('/'));
    bench::Series find, ls;
    for (int r = 0; r < runs; ++r) {
        for (int side = 0; side < 2; ++side) {
            if ((r + side) % 2 == 0)
                find.add(bench::timed("finding " + what,
                                      [&] { return DroppedFiles(first).size() == parts ? 0 : 1; }));
            else
                ls.add(bench::timedCommand({"ls", folder}, "/dev/null"));
        }
    }
    std::printf("%s: finding it %.4f s, ls %.4f s\n", what.c_str(), bench::median(find),
                bench::median(ls));
    bench::printRatio("finding " + what, "ls", bench::median(find), bench::median(ls));
}

// Finds a set of 10,000 parts from its first part in a folder of 100,000 files, as a drop
// of that part does, against ls(1) of the same folder.
void compareSetFinding(const bench::ScratchFolder& scratch, int runs)
{
    const std::string folder = scratch.file("parts");
    if (::mkdir(folder.c_str(), 0755) != 0)
        bench::failErrno(folder);
    constexpr int parts = 10000, files = 100000;
    char name[64];
    for (int i = 0; i < files; ++i) {
        if (i < parts)
            std::snprintf(name, sizeof name, "big.iso.%05d", i + 1);
        else
            std::snprintf(name, sizeof name, "photo-%06d.jpg", i);
        bench::FileWriter(folder + "/" + name).close();
    }
    timeFindingAgainstLs("a set of " + std::to_string(parts) + " parts in a folder of " +
                             std::to_string(files) + " files",
                         folder + "/big.iso.00001", parts, runs);
    std::filesystem::remove_all(folder);
}

// Finds a set whose readings tie (split -a 3 data data: "data" and three letters, "dataa"
// and two, "dat" and four) beside 64 sums files of 1 MiB of other files, none of which
// names any of them: each is read for the tie before it falls to the fewest suffix
// characters. Against ls(1) of the same folder.
void compareTiedSetFinding(const bench::ScratchFolder& scratch, int runs)
{
    const std::string folder = scratch.file("tied");
    if (::mkdir(folder.c_str(), 0755) != 0)
        bench::failErrno(folder);
    constexpr int parts = 10000, sumsFiles = 64;
    char name[64];
    for (int i = 0; i < parts; ++i) {
        std::snprintf(name, sizeof name, "data%c%c%c", 'a' + i / 676, 'a' + i / 26 % 26,
                      'a' + i % 26);
        bench::FileWriter(folder + "/" + name).close();
    }
    const std::string digest(64, '0');
    int photo = 0;
    for (int f = 0; f < sumsFiles; ++f) {
        std::string sums;
        for (;;) {
            std::snprintf(name, sizeof name, "  photo-%06d.jpg\n", photo);
            const std::string entry = digest + name;
            if (sums.size() + entry.size() > 1024 * 1024)
                break;
            sums += entry;
            ++photo;
        }
        std::snprintf(name, sizeof name, "batch-%02d.sha256", f);
        bench::FileWriter file(folder + "/" + name);
        file.write(sums);
        file.close();
    }
    timeFindingAgainstLs("a tied set of " + std::to_string(parts) + " parts beside " +
                             std::to_string(sumsFiles) + " sums files of 1 MiB",
                         folder + "/dataaaa", parts, runs);
    std::filesystem::remove_all(folder);
}

// ---- A sparse input ----------------------------------------------------------------

constexpr std::uint64_t sparseSize = 4096 * MiB;
constexpr int sparseRegions = 64; // of 256 KiB: 16 MiB of data
constexpr std::uint64_t regionSize = 256 * 1024;

// A disk image of sparseSize bytes whose data regions lie at pseudo-random places.
void makeSparseInput(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(sparseSize)) != 0)
        bench::failErrno(path);
    std::vector<char> data(regionSize);
    std::uint64_t x = 0x9E3779B97F4A7C15u;
    const std::uint64_t slot = sparseSize / sparseRegions;
    for (int i = 0; i < sparseRegions; ++i) {
        for (char& c : data) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            c = static_cast<char>(x);
        }
        const std::uint64_t at = i * slot + (x % (slot - regionSize)) / 4096 * 4096;
        if (::pwrite(fd, data.data(), data.size(), static_cast<off_t>(at)) !=
            static_cast<ssize_t>(data.size()))
            bench::failErrno(path);
    }
    if (::close(fd) != 0)
        bench::failErrno(path);
}

std::uint64_t allocatedBytes(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        bench::failErrno(path);
    return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

// Joins the sparse input, copies it with cp --sparse=always and with cat, each `runs`
// times in turn, and reports the medians, the ratios and the outputs' allocated size.
// The join's output must have cp's bytes.
void compareSparse(const bench::ScratchFolder& folder, int runs)
{
    const std::string input = folder.file("sparse.img");
    bench::requireFreeSpace(folder.path(), sparseSize + 256 * MiB);
    makeSparseInput(input);
    const std::string joined = folder.file("sparse.joined"), copied = folder.file("sparse.cp"),
                      catted = folder.file("sparse.cat");
    const auto removeOutputs = [&] {
        for (const std::string* path : {&joined, &copied, &catted})
            bench::removeIfPresent(*path);
        ::sync();
    };
    std::printf("a sparse input of %llu MiB with %llu MiB of data, %d runs each\n",
                static_cast<unsigned long long>(sparseSize / MiB),
                static_cast<unsigned long long>(sparseRegions * regionSize / MiB), runs);
    bench::Series join, cp, cat;
    std::uint64_t joinBlocks = 0, cpBlocks = 0, catBlocks = 0;
    for (int r = 0; r < runs; ++r) {
        for (int side = 0; side < 3; ++side) {
            removeOutputs();
            switch ((r + side) % 3) {
            case 0:
                join.add(bench::timed("join", [&] { return JoinFiles({input}, joined) ? 0 : 1; }));
                joinBlocks = allocatedBytes(joined);
                break;
            case 1:
                cp.add(bench::timedCommand({"cp", "--sparse=always", input, copied}));
                cpBlocks = allocatedBytes(copied);
                break;
            default:
                cat.add(bench::timedCommand({"cat", input}, catted));
                catBlocks = allocatedBytes(catted);
                break;
            }
        }
    }
    removeOutputs();
    JoinFiles({input}, joined);
    bench::timedCommand({"cp", "--sparse=always", input, copied});
    bench::timedCommand({"cmp", joined, copied}); // fails the benchmark if they differ
    std::printf("the join's output has cp's bytes\n");
    std::printf("median: join %.3f s, cp --sparse=always %.3f s, cat %.3f s\n", bench::median(join),
                bench::median(cp), bench::median(cat));
    bench::printRatio("join", "cp", bench::median(join), bench::median(cp), "sparse");
    bench::printRatio("join", "cat", bench::median(join), bench::median(cat), "sparse");
    std::printf("allocated: join %llu KiB, cp %llu KiB, cat %llu KiB; peak RSS: join %ld KiB\n",
                static_cast<unsigned long long>(joinBlocks / 1024),
                static_cast<unsigned long long>(cpBlocks / 1024),
                static_cast<unsigned long long>(catBlocks / 1024), join.peakKiB);
    removeOutputs();
    bench::removeIfPresent(input);
}

} // namespace

int main(int argc, char* argv[])
{
    const bench::Options options = bench::parseOptions(argc, argv, usage);
    return bench::reportFailures([&] {
        const bench::ScratchFolder folder(options.folder, "joiner-bench");
        const Files files = setUp(folder, options.size);
        std::printf("%d inputs of %llu MiB in %s, %d runs each; %s\n", inputCount,
                    static_cast<unsigned long long>(options.size), folder.path().c_str(),
                    options.runs, bench::machineLoad().c_str());

        // What a forked child of this program holds before it does anything. Both peaks
        // include it: cat's because the kernel counts the forked image's peak at exec.
        const long floorKiB = bench::timed("an empty child", [] { return 0; }).peakKiB;

        const Results results = alternate(files, options.runs);
        report(results, options.size, floorKiB);
        const bool same = sameAsCat(files);
        compareWholeProcess(files, options.runs);
        compareDurableReplace(files, options.runs);
        compareChecksums(folder, files, options.runs);
        compareSetFinding(folder, options.runs);
        compareTiedSetFinding(folder, options.runs);
        for (const std::string& input : files.inputs)
            bench::removeIfPresent(input);
        files.removeOutputs();
        compareSparse(folder, options.runs);
        return same ? 0 : 1;
    });
}
