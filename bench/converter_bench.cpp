// SPDX-License-Identifier: GPL-3.0-or-later
// Fills the converter's box with a generated code list, about half of it codes and the
// rest comments, blank and malformed lines, then times the load of the text into the
// box and the conversion run on it, round by round in the same process, and prints the
// medians and their ratio. Then times ConvertCodeLine alone over the same lines.
//
//   converter_bench [--size LINES] [--runs N]
//
// --size is the number of lines in the box (default 100000), --runs the number of
// rounds (default 5). It reads and writes no files, so --folder is accepted and not
// used.
#include "bench/BenchSupport.h"
#include "converter/Unit1.h"

#include "platform/Application.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

#include <chrono>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const bench::Usage usage = {
    "Times the load of a generated code list into RUXMOD's box against the conversion run\n"
    "on it, round by round, and prints the medians and the ratio run/load; then times\n"
    "ConvertCodeLine alone.",
    "not used: this benchmark reads and writes no files",
    "lines in the box",
    100000,
    std::numeric_limits<int>::max(),
};

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every even line a code in one of the forms users paste; odd lines the rest.
std::vector<std::string> generate(int count)
{
    std::mt19937 random(20240611);
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(count));
    char code[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(code, sizeof code, "7%c%06X", random() % 2 ? 'E' : 'F',
                      static_cast<unsigned>(random() & 0xFFFFFF));
        switch (i % 2 ? random() % 4 : random() % 3) {
        case 0:
            lines.push_back(i % 2 ? "; 無限HP (最大値)" : code);
            break;
        case 1:
            lines.push_back(i % 2 ? "" : "  " + std::string(code) + " 所持金");
            break;
        case 2:
            lines.push_back(i % 2 ? std::string(code).insert(4, ":") : "\t" + std::string(code));
            break;
        default:
            lines.push_back(std::string(code).insert(6, " "));
            break;
        }
    }
    return lines;
}

// `rounds` rounds of the load of `text` into the box and the conversion run on it.
// Each side includes the layout and painting that follow it.
void timeBox(TForm1& form, const QString& text, int lineCount, int rounds)
{
    std::vector<double> loads, runs;
    int converted = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        form.Memo1->setPlainText(text);
        QApplication::processEvents();
        loads.push_back(secondsSince(start));

        start = Clock::now();
        form.Button1->click();
        QApplication::processEvents();
        runs.push_back(secondsSince(start));

        converted = 0;
        for (QTextBlock block = form.Memo1->document()->firstBlock(); block.isValid();
             block = block.next())
            converted += block.text().contains(QStringLiteral("    # "));
    }
    const double load = bench::median(loads);
    const double run = bench::median(runs);
    std::printf("box: %d lines, %d converted, %d rounds\n", lineCount, converted, rounds);
    std::printf("  load (setPlainText) median %.3f s\n", load);
    std::printf("  run  (Button1Click) median %.3f s\n", run);
    bench::printRatio("run", "load", run, load);
}

// The rule alone, over `lines` again and again until at least half a second has passed.
void timeRule(const std::vector<std::string>& lines)
{
    size_t done = 0, codes = 0;
    const auto start = Clock::now();
    do {
        for (const std::string& line : lines)
            codes += ConvertCodeLine(line).has_value();
        done += lines.size();
    } while (secondsSince(start) < 0.5);
    const double seconds = secondsSince(start);
    std::printf("ConvertCodeLine: %zu lines in %.3f s, %.1f million lines/s (%zu codes)\n", done,
                seconds, static_cast<double>(done) / seconds / 1e6, codes);
}

} // namespace

int main(int argc, char* argv[])
{
    const bench::Options options = bench::parseOptions(argc, argv, usage);
    const int lineCount = static_cast<int>(options.size);
    return bench::reportFailures([&] {
        // Qt is given no arguments: they are all this benchmark's own.
        int qtArgc = 1;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        platform::Application application(qtArgc, argv);

        const std::vector<std::string> lines = generate(lineCount);
        std::string joined;
        for (const std::string& line : lines)
            joined += line + "\n";

        TForm1 form;
        form.show();
        QApplication::processEvents();
        timeBox(form, QString::fromUtf8(joined), lineCount, options.runs);
        timeRule(lines);
        return 0;
    });
}
