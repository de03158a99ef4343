// SPDX-License-Identifier: GPL-3.0-or-later
// RUXMOD: the code converter. Every line of the text box that holds a Super Famicom
// work-RAM code (7E/7F bank address and a byte, eight hexadecimal digits) is rewritten
// in place as a PS-PAR line.
#pragma once

#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace platform {
class Application;
}

// The PS-PAR line that takes the place of `line` (8-bit text without its line end), or
// nothing when the line holds no code. A code is the line, trimmed of bytes 0x20 and
// below at both ends, beginning "7E" or "7F" in either case, whose first eight
// characters (all of it when shorter) are hexadecimal digits; the rest is a comment.
// The result is 27 characters: address, value and the code itself, in upper case.
std::optional<std::string> ConvertCodeLine(std::string_view line);

// Converts a text read piece by piece with `read` (which returns 0 at the end) and
// hands the result to `write`: every line that holds a code is rewritten as above,
// every other byte passes as it is. A line ends at LF, CR LF or a lone CR, and keeps
// its end. Only the line in hand is held in memory.
void ConvertText(const std::function<size_t(char* buffer, size_t size)>& read,
                 const std::function<void(std::string_view bytes)>& write);

// Starts the window. RUXMOD takes no files.
void StartWindow(platform::Application& application, const std::vector<std::string>& files);

class TForm1 : public QWidget
{
public:
    TForm1();

    // Converts every line of the box that holds a code, as one undo step.
    void Button1Click(QObject* sender);

    QPlainTextEdit* Memo1;
    QPushButton* Button1;
};

extern TForm1* Form1;
