// SPDX-License-Identifier: GPL-3.0-or-later
// Scans a generated code list with each scanner and runs `grep -n` for the header
// marker on the same file in the same run, alternating, and prints the medians, their
// ratio and each side's peak memory. Then scans a list that is one line of 4 GiB beside
// `wc -l`, which reads it in blocks, so that a scanner's memory that grew with the
// line would show.
//
//   indexmaker_bench [--folder DIR] [--size MiB] [--runs N]
//
// A new folder below DIR (default: $TMPDIR or /tmp) receives one code list of --size
// MiB (default 256) in each layout, the long line as a sparse file, the indexes and
// the peers' output; it is removed at the end.
#include "bench/BenchSupport.h"
#include "indexmaker/Unit1.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

const bench::Usage usage = {
    "Scans a code list in each layout with BRASKEL's scanner and with grep -n for the header\n"
    "marker, alternately, and prints the medians, the ratio scan/grep and the peak memory;\n"
    "then a list of one 4 GiB line, beside wc -l.",
    "make the scratch folder below DIR (default: $TMPDIR or /tmp)",
    "MiB per code list",
    256,
    std::uint64_t{1} << 30, // MiB: far past any disk, far from overflow
};

// Short CR LF lines, one in eight a header line opening an entry; in quoted-title
// layout each entry is closed by ".end".
void generate(const std::string& path, std::uint64_t bytes, bool quoted)
{
    bench::FileWriter file(path);
    char line[64];
    std::uint64_t written = 0;
    const auto put = [&](int n) {
        file.write({line, static_cast<size_t>(n)});
        written += static_cast<std::uint64_t>(n);
    };
    for (unsigned entry = 0; written < bytes; ++entry) {
        put(quoted ? std::snprintf(line, sizeof line, "\"Infinite Money %06u\"\r\n", entry)
                   : std::snprintf(line, sizeof line, "#Infinite Money %06u#\r\n", entry));
        for (int i = 0; i < 7; ++i)
            put(quoted && i == 6 ? std::snprintf(line, sizeof line, ".end\r\n")
                                 : std::snprintf(line, sizeof line, "7E%04X%02X FF\r\n",
                                                 (entry * 7 + i) & 0xFFFF, i));
    }
    file.close();
}

struct Layout
{
    const char* name;
    std::string list;
    bool quoted;
    const char* pattern; // grep's for the header lines
    ScanResult (*scanner)(const std::string&, const IndexCheck&, NoEntries);
};

// Times the layout's scanner and grep, `runs` rounds. Each round has a "new" run of
// each, with no earlier index or grep output, then a "replacing" one that overwrites
// it, which costs both sides the file system's flush of the replaced file.
void compare(const bench::ScratchFolder& folder, const Layout& layout, int runs)
{
    const std::string index = folder.file(IndexFileName), out = folder.file("grep.out");
    bench::Series scanNew, grepNew, scanReplacing, grepReplacing;
    const auto runScan = [&] {
        return bench::timed("scan", [&] {
            layout.scanner(layout.list, {}, NoEntries::emptyIndex);
            return 0;
        });
    };
    const auto runGrep = [&] {
        return bench::timedCommand({"grep", "-n", layout.pattern, layout.list}, out);
    };
    for (int round = 0; round < runs; ++round) {
        bench::removeIfPresent(index);
        bench::removeIfPresent(out);
        scanNew.add(runScan());
        scanReplacing.add(runScan());
        grepNew.add(runGrep());
        grepReplacing.add(runGrep());
    }
    const double sn = bench::median(scanNew), gn = bench::median(grepNew);
    const double sr = bench::median(scanReplacing), gr = bench::median(grepReplacing);
    std::printf("%s, medians of %d:\n"
                "  new output:       scan %.3f s   grep -n '%s' %.3f s\n"
                "  replacing output: scan %.3f s   grep -n '%s' %.3f s\n"
                "  peak memory:      scan %ld KiB   grep %ld KiB\n",
                layout.name, runs, sn, layout.pattern, gn, sr, layout.pattern, gr,
                std::max(scanNew.peakKiB, scanReplacing.peakKiB),
                std::max(grepNew.peakKiB, grepReplacing.peakKiB));
    bench::printRatio("scan", "grep", sn, gn, std::string(layout.name) + ", new output");
    bench::printRatio("scan", "grep", sr, gr, std::string(layout.name) + ", replacing output");
    std::fflush(stdout);
}

// The bytes of a small file.
std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        bench::failErrno(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr std::uint64_t longLineBytes = std::uint64_t{4} << 30;

// A header-marked list that is one line of 4 GiB: "#" and NUL bytes, in a sparse file
// that takes no room on disk. It is timed beside wc -l, alternately.
void compareLongLine(const bench::ScratchFolder& folder, int runs)
{
    const std::string list = folder.file("one-line.txt"), index = folder.file(IndexFileName),
                      out = folder.file("wc.out");
    bench::FileWriter file(list);
    file.write("#");
    file.close();
    if (::truncate(list.c_str(), static_cast<off_t>(longLineBytes)) != 0)
        bench::failErrno(list);

    // The first read of the holes fills the page cache: neither side is timed with it.
    bench::timedCommand({"wc", "-l", list}, out);
    bench::Series scan, wc;
    for (int round = 0; round < runs; ++round) {
        bench::removeIfPresent(index);
        scan.add(bench::timed("scan", [&] {
            ScanHeaderMarkedList(list);
            return 0;
        }));
        wc.add(bench::timedCommand({"wc", "-l", list}, out));
    }
    // One entry, the header on the last line: no title, count 0.
    if (contentOf(index) != std::string(48, ' ') + "| $00000001 | $00000000\r\n")
        bench::fail(index + ": not the index of one header line");
    const double s = bench::median(scan), w = bench::median(wc);
    std::printf("one line of %llu MiB, header-marked, medians of %d:\n"
                "  scan %.3f s   wc -l %.3f s\n"
                "  peak memory:      scan %ld KiB   wc %ld KiB\n",
                static_cast<unsigned long long>(longLineBytes / bench::MiB), runs, s, w,
                scan.peakKiB, wc.peakKiB);
    bench::printRatio("scan", "wc", s, w, "one 4 GiB line");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    const bench::Options options = bench::parseOptions(argc, argv, usage);
    return bench::reportFailures([&] {
        const bench::ScratchFolder folder(options.folder, "indexmaker-bench");
        const Layout layouts[] = {
            {"header-marked", folder.file("marked.txt"), false, "^#", ScanHeaderMarkedList},
            {"quoted-title", folder.file("quoted.txt"), true, "^\"", ScanQuotedTitleList},
        };
        for (const Layout& layout : layouts)
            generate(layout.list, options.size * bench::MiB, layout.quoted);
        std::printf("code lists of %llu MiB in %s\n", static_cast<unsigned long long>(options.size),
                    folder.path().c_str());

        for (const Layout& layout : layouts)
            compare(folder, layout, options.runs);
        compareLongLine(folder, options.runs);
        return 0;
    });
}
