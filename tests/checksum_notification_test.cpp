// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's word on a join whose checksums matched (joiner/ChecksumNotification.h):
// its arguments, and the notification as a session bus of the tests' own carries it
// (ctest runs the ChecksumNotificationOnTheBus tests under dbus-run-session).
#include "JoinerWindow.h"

#include "joiner/ChecksumNotification.h"

#include <QMessageBox>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// Checks the desktop notification that a checked join sends when every checksum matched. It checks
// it first as the eight values ChecksumsMatchedNotification builds, then as the Notify call that
// reaches a session bus. The bus tests use the JoinerOnTheBus fixture: they drop parts into the
// joiner window, join them, and read the call back through a BusMonitor filtered by
// `notifications`, parsed line by line with notifyCalls. One more test reruns itself in a child
// process whose bus address leads nowhere, so the matching join there must end with no
// notification and no message box.
TEST(ChecksumNotification, TheArgumentsNameTheOutputAndTheChecksumFilesInTheirOrder)
{
    // Each case gives the output path and the checksum files as passed in, and the summary and
    // body expected back. The summary is the output's last path element. The body is a fixed
    // prefix followed by the checksum files' last elements, joined by ", ". Only the body escapes
    // &, < and >, and names that do not print are quoted as a shell quotes them.
    struct Case
    {
        const char* what;
        std::string output;
        std::vector<std::string> files;
        QString summary;
        QString body;
    } cases[] = {
        {"one file",
         "/w/disk.img",
         {"/w/disk.img.md5"},
         "disk.img",
         "ﾁｪｯｸｻﾑが一致しました: disk.img.md5"},
        {"two, in the order read",
         "out",
         {"/w/v.sfv", "/w/SHA256SUMS"},
         "out",
         "ﾁｪｯｸｻﾑが一致しました: v.sfv, SHA256SUMS"},
        {"markup in a name is written as text",
         "/w/<b>&",
         {"/w/a&b<c>.md5"},
         "<b>&",
         "ﾁｪｯｸｻﾑが一致しました: a&amp;b&lt;c&gt;.md5"},
        {"a name that does not print",
         "/w/bad\nname",
         {"/w/x\ty.sfv"},
         "'bad'$'\\n''name'",
         "ﾁｪｯｸｻﾑが一致しました: 'x'$'\\t''y.sfv'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QVariantList arguments =
            ChecksumsMatchedNotification("org.talveronkit.Plave", c.output, c.files);
        // The eight values follow the order Notify takes: application name, replaces id, icon,
        // summary, body, actions, hints and expire timeout.
        ASSERT_EQ(arguments.size(), 8);
        EXPECT_EQ(arguments[0], QVariant(QStringLiteral("PLAVE")));
        // The type is checked apart from the value because a QVariant goes onto D-Bus by its type:
        // an int would be sent as int32 and the call would no longer fit Notify's signature.
        EXPECT_EQ(arguments[1].metaType(), QMetaType::fromType<std::uint32_t>());
        // A replaces id of 0 asks the server for a new notification rather than replacing an
        // earlier one.
        EXPECT_EQ(arguments[1].toUInt(), 0u);
        EXPECT_EQ(arguments[2], QVariant(QStringLiteral("org.talveronkit.Plave")));
        EXPECT_EQ(arguments[3], QVariant(c.summary));
        EXPECT_EQ(arguments[4], QVariant(c.body));
        EXPECT_EQ(arguments[5], QVariant(QStringList()));
        // The desktop-entry hint carries the same application id that is passed as the icon.
        EXPECT_EQ(arguments[6], QVariant(QVariantMap{{"desktop-entry", "org.talveronkit.Plave"}}));
        EXPECT_EQ(arguments[7].metaType(), QMetaType::fromType<std::int32_t>());
        // An expire timeout of -1 leaves the timeout to the notification server.
        EXPECT_EQ(arguments[7].toInt(), -1);
    }
}

// The arguments of each Notify call in dbus-monitor's output, a line each, as it prints
// them but for their indent and alignment.
std::vector<std::string> notifyCalls(const std::string& log)
{
    std::vector<std::string> calls;
    std::istringstream lines(log);
    std::string line;
    // Each unindented header line sets this flag, so only lines under a Notify method call are
    // kept; a signal or reply in between ends the run of kept lines.
    bool inCall = false;
    while (std::getline(lines, line)) {
        // npos means an empty or all-blank line, which is skipped; 0 means a header line.
        const size_t indent = line.find_first_not_of(' ');
        if (indent == 0) {
            // A header that begins with "method call " and holds ";
            // interface=org.freedesktop.Notifications; member=Notify" opens a new, empty entry,
            // and the indented lines below it fill that entry.
            inCall = line.starts_with("method call ") &&
                     line.find("; interface=org.freedesktop.Notifications; member=Notify") !=
                         std::string::npos;
            if (inCall)
                calls.emplace_back();
        } else if (inCall && indent != std::string::npos) {
            // Blanks that only align the output count as one.
            std::string argument;
            // For example, "   string \"PLAVE\"" becomes "string \"PLAVE\"", and "   variant
            // string \"x\"" becomes "variant string \"x\"".
            for (const char c : line.substr(indent))
                if (c != ' ' || !argument.ends_with(' '))
                    argument += c;
            // calls.back() exists here, because inCall only becomes true after an entry has been
            // added.
            calls.back() += argument + "\n";
        }
    }
    return calls;
}

// The match rule BusMonitor is started with, so its log holds only Notify method calls on the
// notification interface.
const char* const notifications =
    "type='method_call',interface='org.freedesktop.Notifications',member='Notify'";

// These tests watch a session bus of their own too.
class ChecksumNotificationOnTheBus : public JoinerOnTheBus
{
};

// Three joins run under one monitor; only the third, where every check matches, may produce a
// Notify call. logUntil waits for that call's last argument, int32 -1, before the log is parsed.
TEST_F(ChecksumNotificationOnTheBus, ACheckedJoinWhoseChecksAllMatchIsToldOnTheSessionBus)
{
    // A set whose name holds markup, with a checksum file named after it and a sums file.
    const std::string one = pattern(700, 1), two = pattern(300, 2);
    writeFile(dir.file("a&b<c>.001"), one);
    writeFile(dir.file("a&b<c>.002"), two);
    drop({dir.file("a&b<c>.001"), dir.file("a&b<c>.002")});
    const std::string md5 = hexDigest(HashKind::md5, one) + "  a&b<c>.001\n" +
                            hexDigest(HashKind::md5, two) + "  a&b<c>.002\n";
    const std::string sums = hexDigest(HashKind::sha256, one + two) + "  a&b<c>\n";
    BusMonitor monitor(notifications);
    // Each box is closed as soon as it opens, so no join waits on it, and its text is recorded in
    // seen.
    MessageBoxes boxes([](QMessageBox* b) { b->close(); });

    // Without a checksum file, or with one that does not match, nothing is told.
    joinInto(dir.file("unchecked"));
    // The entry for .001 holds the digest of .002's bytes, so the check fails: the join raises a
    // box and writes no output.
    writeFile(dir.file("a&b<c>.md5"), hexDigest(HashKind::md5, two) + "  a&b<c>.001\n");
    joinInto(dir.file("mismatch"));
    // Only one box so far, because the unchecked join raised none.
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "a&b<c>.001 のﾁｪｯｸｻﾑが一致しません.");

    writeFile(dir.file("a&b<c>.md5"), md5);
    // Now two checks apply: the parts' md5 in the set's own .md5, and the whole's sha256 under the
    // stem a&b<c> in SHA256SUMS. Both files then appear in the body, escaped, in the order they
    // were read.
    writeFile(dir.file("SHA256SUMS"), sums);
    joinInto(dir.file("out<&>"));
    // Still one box: the join whose checks all matched adds none.
    EXPECT_EQ(boxes.seen.size(), 1u);
    EXPECT_TRUE(readFile(dir.file("out<&>")) == one + two);
    EXPECT_EQ(notifyCalls(monitor.logUntil("int32 -1")),
              std::vector<std::string>{"string \"PLAVE\"\n"
                                       "uint32 0\n"
                                       "string \"org.talveronkit.Plave\"\n"
                                       "string \"out<&>\"\n"
                                       "string \"ﾁｪｯｸｻﾑが一致しました: a&amp;b&lt;c&gt;.md5, "
                                       "SHA256SUMS\"\n"
                                       "array [\n"
                                       "]\n"
                                       "array [\n"
                                       "dict entry(\n"
                                       "string \"desktop-entry\"\n"
                                       "variant string \"org.talveronkit.Plave\"\n"
                                       ")\n"
                                       "]\n"
                                       "int32 -1\n"});
    // No "mismatch" file is listed, because the failed join left nothing behind.
    EXPECT_EQ(listFolder(dir.path()), (Names{"a&b<c>.001", "a&b<c>.002", "a&b<c>.md5", "SHA256SUMS",
                                             "unchecked", "out<&>"}));
}

TEST_F(ChecksumNotificationOnTheBus, WithoutASessionBusAMatchingJoinEndsSilently)
{
    // In the parent the test only starts the child and passes or fails with it. In the child the
    // variable equals noBus, so the body below runs.
    if (qgetenv("DBUS_SESSION_BUS_ADDRESS") != noBus) {
        // In a process of its own, which has never reached a bus.
        expectPassesInAChild(
            "ChecksumNotificationOnTheBus.WithoutASessionBusAMatchingJoinEndsSilently",
            {"DBUS_SESSION_BUS_ADDRESS=" + noBus.toStdString()});
        return;
    }
    const std::string one = pattern(100, 3), two = pattern(50, 4);
    writeFile(dir.file("v.001"), one);
    writeFile(dir.file("v.002"), two);
    // The .sha1 file holds the whole's digest under the stem "v", so the join is checked and
    // matches, which is exactly the case that sends a notification.
    writeFile(dir.file("v.sha1"), hexDigest(HashKind::sha1, one + two) + "  v\n");
    drop({dir.file("v.001"), dir.file("v.002")});
    MessageBoxes boxes;
    joinInto(dir.file("out"));
    // No box appears: a notification that cannot be sent is not reported to the user.
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_TRUE(readFile(dir.file("out")) == one + two);
    EXPECT_EQ(listFolder(dir.path()), (Names{"v.001", "v.002", "v.sha1", "out"}));
}

} // namespace
