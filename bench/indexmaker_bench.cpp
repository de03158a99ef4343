// Scans a generated code list of 256 MiB or more with each scanner and runs
// `grep -n` for the header marker on the same file in the same run, alternating, and
// prints the medians, their ratio and each side's peak memory.
//
//   indexmaker_bench [FOLDER] [MiB]     (default: a folder under $TMPDIR or /tmp, 256)
#include "indexmaker/Unit1.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run
{
    double seconds;
    long peakKiB;
};

// Runs `child` in a forked process and measures its wall time and peak memory.
Run measure(const std::function<void()>& child)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        child();
        ::_exit(0);
    }
    int status = 0;
    struct rusage usage
    {
    };
    ::wait4(pid, &status, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        std::fprintf(stderr, "child failed (status %d)\n", status);
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Short CR LF lines, one in eight a header line opening an entry; in quoted-title
// layout each entry is closed by ".end".
void generate(const std::string& path, size_t bytes, bool quoted)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::vector<char> buffer(1 << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    size_t written = 0;
    for (unsigned entry = 0; written < bytes; ++entry) {
        char line[64];
        int n = quoted ? std::snprintf(line, sizeof line, "\"Infinite Money %06u\"\r\n", entry)
                       : std::snprintf(line, sizeof line, "#Infinite Money %06u#\r\n", entry);
        std::fwrite(line, 1, static_cast<size_t>(n), f);
        written += static_cast<size_t>(n);
        for (int i = 0; i < 7; ++i) {
            n = quoted && i == 6 ? std::snprintf(line, sizeof line, ".end\r\n")
                                 : std::snprintf(line, sizeof line, "7E%04X%02X FF\r\n",
                                                 (entry * 7 + i) & 0xFFFF, i);
            std::fwrite(line, 1, static_cast<size_t>(n), f);
            written += static_cast<size_t>(n);
        }
    }
    if (std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// Times `scanner` and grep alternately. "new" runs start with no earlier index or grep
// output; "replacing" runs overwrite them, which costs both sides the file system's
// flush of the replaced file.
void compare(const char* name, const std::string& folder, const std::string& list,
             const char* pattern, void (*scanner)(const std::string&))
{
    const std::string index = folder + "/TALVERON.TXT", out = folder + "/grep.out";
    std::vector<double> scanNew, grepNew, scanReplacing, grepReplacing;
    long scanPeak = 0, grepPeak = 0;
    const auto runScan = [&] {
        return measure([&] { scanner(list); });
    };
    const auto runGrep = [&] {
        return measure([&] {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::execlp("grep", "grep", "-n", pattern, list.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        });
    };
    for (int round = 0; round < 5; ++round) {
        ::unlink(index.c_str());
        ::unlink(out.c_str());
        for (auto* times : {&scanNew, &scanReplacing}) {
            const Run run = runScan();
            times->push_back(run.seconds);
            scanPeak = std::max(scanPeak, run.peakKiB);
        }
        for (auto* times : {&grepNew, &grepReplacing}) {
            const Run run = runGrep();
            times->push_back(run.seconds);
            grepPeak = std::max(grepPeak, run.peakKiB);
        }
    }
    const double sn = median(scanNew), gn = median(grepNew);
    const double sr = median(scanReplacing), gr = median(grepReplacing);
    std::printf("%s, medians of 5:\n"
                "  new output:       scan %.3f s   grep -n '%s' %.3f s   grep/scan %.2f\n"
                "  replacing output: scan %.3f s   grep -n '%s' %.3f s   grep/scan %.2f\n"
                "  peak memory:      scan %ld KiB   grep %ld KiB\n",
                name, sn, pattern, gn, gn / sn, sr, pattern, gr, gr / sr, scanPeak, grepPeak);
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    if (argc > 1) {
        folder = argv[1];
    } else {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/indexmaker-bench.XXXXXX";
        if (!::mkdtemp(folder.data())) {
            std::perror("mkdtemp");
            return 1;
        }
    }
    const size_t mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 256;
    const std::string marked = folder + "/marked.txt", quoted = folder + "/quoted.txt";
    generate(marked, mib << 20, false);
    generate(quoted, mib << 20, true);
    std::printf("code lists of %zu MiB in %s\n", mib, folder.c_str());

    compare("header-marked", folder, marked, "^#", ScanHeaderMarkedList);
    compare("quoted-title", folder, quoted, "^\"", ScanQuotedTitleList);

    for (const char* name : {"/marked.txt", "/quoted.txt", "/grep.out", "/TALVERON.TXT"})
        ::unlink((folder + name).c_str());
    if (argc <= 1)
        ::rmdir(folder.c_str());
}
