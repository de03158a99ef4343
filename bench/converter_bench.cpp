// Fills the converter's box with a generated code list, about half of it codes and the
// rest comments, blank and malformed lines, then times the load of the text into the
// box and the conversion run on it, round by round in the same process, and prints the
// medians and their ratio. Then times ConvertCodeLine alone over the same lines.
//
//   converter_bench [LINES] [ROUNDS]     (default: 100000 lines, 5 rounds)
#include "converter/Unit1.h"

#include "platform/Application.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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

} // namespace

int main(int argc, char* argv[])
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (count < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: converter_bench [LINES] [ROUNDS]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application application(argc, argv);

    const std::vector<std::string> lines = generate(count);
    std::string joined;
    for (const std::string& line : lines)
        joined += line + "\n";
    const QString text = QString::fromUtf8(joined);

    TForm1 form;
    form.show();
    QApplication::processEvents();

    // Each side includes the layout and painting that follow it.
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
    const double load = median(loads);
    const double run = median(runs);
    std::printf("box: %d lines, %d converted, %d rounds\n", count, converted, rounds);
    std::printf("  load (setPlainText) median %.3f s\n", load);
    std::printf("  run  (Button1Click) median %.3f s\n", run);
    std::printf("  run / load          %.2f\n", run / load);

    // The rule alone, over the same lines until at least half a second has passed.
    size_t done = 0, codes = 0;
    const auto start = Clock::now();
    do {
        for (const std::string& line : lines)
            codes += ConvertCodeLine(line).has_value();
        done += lines.size();
    } while (secondsSince(start) < 0.5);
    const double seconds = secondsSince(start);
    std::printf("ConvertCodeLine: %zu lines in %.3f s, %.1f million lines/s (%zu codes)\n", done,
                seconds, done / seconds / 1e6, codes);
    return 0;
}
