// SPDX-License-Identifier: GPL-3.0-or-later
// PLAVE's progress on the desktop's task bar, watched on a session bus of the tests'
// own: ctest runs these under dbus-run-session.
#include "JoinerWindow.h"

#include "platform/SysCalls.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// One launcher entry Update as dbus-monitor prints it.
struct Update
{
    std::string path;
    std::string entry;                             // the entry's URI
    std::map<std::string, std::string> properties; // name: "type value"
};

// Reads the launcher entry Updates from dbus-monitor's output.
std::vector<Update> launcherUpdates(const std::string& log)
{
    std::vector<Update> updates;
    std::istringstream lines(log);
    std::string line, key;
    bool inUpdate = false;
    const auto quoted = [](const std::string& text) {
        const size_t open = text.find('"');
        return text.substr(open + 1, text.rfind('"') - open - 1);
    };
    while (std::getline(lines, line)) {
        const size_t indent = line.find_first_not_of(' ');
        if (indent == 0) {
            inUpdate = line.find("; interface=com.canonical.Unity.LauncherEntry; member=Update") !=
                       std::string::npos;
            if (inUpdate) {
                const size_t path = line.find(" path=") + 6;
                updates.push_back({line.substr(path, line.find(';', path) - path), {}, {}});
            }
        } else if (!inUpdate || indent == std::string::npos) {
            continue;
        } else if (line.compare(indent, 8, "string \"") == 0) {
            if (updates.back().entry.empty())
                updates.back().entry = quoted(line);
            else
                key = quoted(line);
        } else if (line.compare(indent, 8, "variant ") == 0) {
            std::istringstream words(line.substr(indent + 8));
            std::string type, value;
            words >> type >> value;
            updates.back().properties[key] = type + " " + value;
        }
    }
    return updates;
}

const char* const launcherEntry = "type='signal',interface='com.canonical.Unity.LauncherEntry'";
// Checks `updates` as those of one join: PLAVE's entry shows a progress that rises by
// whole percents, to the end when `toTheEnd`, and then hides it.
void expectOneJoin(const std::vector<Update>& updates, bool toTheEnd)
{
    ASSERT_GE(updates.size(), 2u) << "no progress shown, or never hidden";
    double before = -1;
    for (size_t i = 0; i < updates.size(); ++i) {
        const Update& update = updates[i];
        SCOPED_TRACE("update " + std::to_string(i));
        EXPECT_EQ(update.path, "/org/talveronkit/Plave");
        EXPECT_EQ(update.entry, "application://org.talveronkit.Plave.desktop");
        if (i + 1 == updates.size()) {
            EXPECT_EQ(update.properties,
                      (std::map<std::string, std::string>{{"progress-visible", "boolean false"}}));
            break;
        }
        ASSERT_EQ(update.properties.size(), 2u) << "the progress was hidden before the end";
        EXPECT_EQ(update.properties.at("progress-visible"), "boolean true");
        const std::string& progress = update.properties.at("progress");
        ASSERT_EQ(progress.rfind("double ", 0), 0u) << progress;
        const double value = std::stod(progress.substr(7));
        EXPECT_GT(value, before);
        EXPECT_LE(value, 1.0);
        EXPECT_NEAR(value * 100, std::round(value * 100), 1e-6) << "not a whole percent";
        before = value;
    }
    if (toTheEnd) {
        EXPECT_EQ(updates[updates.size() - 2].properties.at("progress"), "double 1");
    }
}

// The task bar's tests all watch a session bus of their own.
class TaskBarProgress : public JoinerOnTheBus
{
};

TEST_F(TaskBarProgress, ProgressRisesByWholePercentsOnTheEntryAndIsHiddenAfterTheJoin)
{
    const std::string bytes = pattern(1000, 5);
    writeFile(dir.file("a"), bytes);
    drop({dir.file("a")});
    BusMonitor monitor(launcherEntry);
    // Too quick for the progress dialog: nothing is sent.
    joinInto(dir.file("quick"));
    ASSERT_TRUE(readFile(dir.file("quick")) == bytes);

    platform::SysCallsOverride restore;
    slowCopy();
    MessageBoxes boxes;
    joinInto(dir.file("out"));
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_TRUE(readFile(dir.file("out")) == bytes);
    expectOneJoin(launcherUpdates(monitor.logUntil("boolean false")), true);
}

TEST_F(TaskBarProgress, ProgressIsHiddenAfterAFailureAndAfterACancel)
{
    writeFile(dir.file("a"), pattern(1000, 6));
    writeFile(dir.file("out"), "old");
    drop({dir.file("a")});
    struct Case
    {
        const char* what;
        int failAt;         // the copy that fails, 0: none
        bool cancel;        // Cancel once half the join is shown
        QStringList errors; // the error boxes shown
    } cases[] = {
        {"a failure", 120, false, {"I/O ｴﾗｰ (5)."}},
        {"a Cancel", 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BusMonitor monitor(launcherEntry);
        platform::SysCallsOverride restore;
        slowCopy(c.failAt);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (c.cancel && progress && progress->value() >= progress->maximum() / 2)
                progress->findChild<QPushButton*>()->click();
        });
        poll.start(5);
        QStringList errors;
        MessageBoxes boxes([&errors](QMessageBox* b) {
            if (b->icon() == QMessageBox::NoIcon) {
                b->defaultButton()->click(); // the overwrite question: Yes
                return;
            }
            errors << b->text();
            b->close();
        });
        joinInto(dir.file("out"));
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(readFile(dir.file("out")), "old");
        EXPECT_EQ(listFolder(dir.path()), (Names{"a", "out"}));
        expectOneJoin(launcherUpdates(monitor.logUntil("boolean false")), false);
    }
}

TEST_F(TaskBarProgress, WithoutASessionBusALongJoinGoesOnAsEver)
{
    if (qgetenv("DBUS_SESSION_BUS_ADDRESS") != noBus) {
        // Again in a process of its own, which has never reached a bus: a process keeps
        // the session bus it first looked for. runProgram leaves DISPLAY unset, so no
        // bus can be started for a display either.
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        expectPassesInAChild("TaskBarProgress." + name,
                             {"DBUS_SESSION_BUS_ADDRESS=" + noBus.toStdString()});
        return;
    }
    const std::string bytes = pattern(1000, 7);
    writeFile(dir.file("a"), bytes);
    drop({dir.file("a")});
    platform::SysCallsOverride restore;
    slowCopy();
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        shown = shown || qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    });
    poll.start(5);
    MessageBoxes boxes;
    joinInto(dir.file("out"));
    EXPECT_TRUE(shown) << "the join was over before its progress showed";
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_TRUE(readFile(dir.file("out")) == bytes);
    EXPECT_EQ(listFolder(dir.path()), (Names{"a", "out"}));
}

} // namespace
