// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "platform/Exceptions.h"
#include "platform/SysCalls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <iostream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace testing_support {

namespace {

// Removes `path` and all below it, depth first; lstat keeps a symbolic link from being followed,
// so only the link goes. A path that is not there is no error, and every failure is ignored.
void removeTree(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return;
    // The folder is given back its owner's rights first, so that a test that took them away cannot
    // keep its contents from being listed and removed.
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);
        for (const std::string& name : listFolder(path))
            removeTree(path + "/" + name);
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

} // namespace

// Makes a new folder under $TMPDIR, or /tmp when that is unset or empty; Where::memory puts it in
// /dev/shm instead when that is writable.
TempDir::TempDir(Where where)
{
    const char* base = std::getenv("TMPDIR");
    std::string folder = base && *base ? base : "/tmp";
    if (where == Where::memory && ::access("/dev/shm", W_OK) == 0)
        folder = "/dev/shm";
    std::string pattern = folder + "/kit-test.XXXXXX";
    // mkdtemp fills in the six X's of `pattern` in place and makes the folder for its owner alone;
    // the chmod after it lets every user write there, such as the one runUnprivileged() switches
    // to.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    ::chmod(pattern.c_str(), 0777);
    path_ = pattern;
}

// Removes the folder with everything in it, ignoring failures.
TempDir::~TempDir()
{
    removeTree(path_);
}

// Replaces the file's contents with `bytes`. Throws when it cannot be created, when fewer bytes
// are written, or when closing fails, where buffered bytes are written last.
void writeFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot create " + path);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok)
        throw std::runtime_error("cannot write " + path);
}

// Gives "(missing)" instead of throwing when the file cannot be opened, so that a comparison in a
// test shows it; a read error ends the contents where it stopped.
std::string readFile(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "(missing)";
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// Uses lstat, so a symbolic link whose target is gone still exists.
bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The names in the folder without "." and ".."; a folder that cannot be opened gives none.
Names listFolder(const std::string& path)
{
    Names names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        ::closedir(dir);
    }
    return names;
}

// Lists the extended attributes of the path itself, not of a link's target, into a buffer of 64
// KiB holding NUL-ended names, then reads each value into a buffer of the same size.
Attributes attributesOf(const std::string& path)
{
    Attributes attributes;
    std::string names(65536, '\0');
    const ssize_t n = ::llistxattr(path.c_str(), names.data(), names.size());
    // A listing that fails gives one entry naming the errno, so the test's comparison shows it.
    if (n < 0)
        return {{"(cannot list)", std::to_string(errno)}};
    names.resize(static_cast<size_t>(n));
    // Each name ends in a NUL, so the next starts one past it: "user.a\0user.b\0" gives names at 0
    // and 7, and 14, the size, ends the loop.
    for (size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        std::string value(65536, '\0');
        const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(size >= 0 ? static_cast<size_t>(size) : 0);
        attributes[name] = size >= 0 ? value : "(cannot read)";
    }
    return attributes;
}

// Empty when the folder's file system keeps user attributes and setfacl can give a file an access
// ACL, give the folder a default ACL and take that away again; otherwise the first reason it
// cannot. The probe file is removed either way.
std::string attributesUnsupported(const std::string& folder)
{
    const std::string probe = folder + "/attribute probe";
    writeFile(probe, "");
    std::string reason;
    if (::setxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0)
        reason = std::string("its file system keeps no user attributes: ") + std::strerror(errno);
    else if (!setfacl({"-m", "u:65534:r", probe}) || !setfacl({"-d", "-m", "u:65534:r", folder}) ||
             !setfacl({"-k", folder}))
        reason = "setfacl cannot give its files ACLs (is the package acl installed?)";
    ::unlink(probe.c_str());
    return reason;
}

// Runs /usr/bin/setfacl with `arguments`; true only when it exits with 0.
bool setfacl(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"/usr/bin/setfacl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv).exitCode == 0;
}

// A name mapped to "<folder>" becomes a folder of mode 0755, any other a file holding those bytes.
// Names go in the map's order, in which "a" sorts before "a/b".
void makeTree(const std::string& folder, const Tree& tree)
{
    for (const auto& [name, what] : tree) { // a folder comes before the names in it
        const std::string path = folder + "/" + name;
        if (what == "<folder>") {
            if (::mkdir(path.c_str(), 0755) != 0)
                throw std::runtime_error("cannot make the folder " + path);
        } else {
            writeFile(path, what);
        }
    }
}

// For each case: a new folder holding `common`, then the case's own making; a case that cannot be
// made is reported skipped. Its attempt runs, as nobody when the case says so, and the result, the
// whole tree (common overlaid by the case's `after`) and the output's inode are checked.
void checkNameCases(const std::vector<NameCase>& cases, const std::string& output,
                    const Tree& common, const std::function<std::string(const TempDir&)>& attempt)
{
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        makeTree(dir.path(), common);
        if (!c.make(dir)) {
            std::cout << "[ SKIPPED  ] " << c.what << ": cannot be made as this user\n";
            continue;
        }
        const std::string path = dir.file(output);
        // 0 when the output is not there yet.
        const ino_t before = inodeOf(path);
        // A hanging attempt ends the test program by SIGALRM after 30 s.
        const HangGuard guard(30);
        const auto run = [&] {
            return attempt(dir);
        };
        EXPECT_EQ(c.asNobody ? runUnprivileged(run) : run(), c.result);
        Tree after = common;
        // An entry of the case replaces that of `common` with the same name, or adds one.
        for (const auto& [name, what] : c.after)
            after[name] = what;
        EXPECT_EQ(describeTree(dir.path()), after);
        if (c.inode == NameCase::kept) {
            EXPECT_EQ(inodeOf(path), before);
        } else if (c.inode == NameCase::replaced) {
            EXPECT_NE(inodeOf(path), before);
        }
        struct stat st;
        // A run as nobody must leave an existing output owned by root.
        if (c.asNobody && ::stat(path.c_str(), &st) == 0) {
            EXPECT_EQ(st.st_uid, 0u) << "the owner stays";
        }
    }
}

// Mode 0666, less the umask; throws when the FIFO cannot be made.
void makeFifo(const std::string& path)
{
    if (::mkfifo(path.c_str(), 0666) != 0)
        throw std::runtime_error("cannot make the FIFO " + path);
}

// sun_path must hold the path and a final NUL, which the zeroed address gives; hence a path of
// sun_path's size or more is refused.
void makeSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd); // the socket file stays
    if (!bound)
        throw std::runtime_error("cannot make the socket " + path);
}

// False instead of throwing, since making a device node usually needs privilege.
bool makeCharDevice(const std::string& path, unsigned major, unsigned minor)
{
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) == 0;
}

// Arms the process's one alarm: SIGALRM ends the process unless handled. A later guard replaces an
// earlier one's time, and any guard's destructor cancels whatever alarm is set.
HangGuard::HangGuard(unsigned seconds)
{
    ::alarm(seconds);
}

HangGuard::~HangGuard()
{
    ::alarm(0);
}

namespace {

// Adds each entry below `folder` under `prefix` + name: a file's bytes, "-> target" for a link,
// "<folder>" with its own entries under "name/", "<fifo>", "<socket>", "<char M:m>" or "<block
// M:m>". A kind not listed gets an empty string, as operator[] has made the entry.
void describeInto(std::map<std::string, std::string>& names, const std::string& folder,
                  const std::string& prefix)
{
    for (const std::string& name : listFolder(folder)) {
        const std::string path = folder + "/" + name;
        struct stat st;
        // The entry went away between the listing and lstat.
        if (::lstat(path.c_str(), &st) != 0) {
            names[prefix + name] = "(gone)";
            continue;
        }
        const std::string device =
            std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)) + ">";
        std::string& what = names[prefix + name];
        if (S_ISREG(st.st_mode)) {
            what = readFile(path);
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            // readlink writes no final NUL, so only its count is used; a failure gives an empty
            // target.
            const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
            what = "-> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            what = "<folder>";
            describeInto(names, path, prefix + name + "/");
        } else if (S_ISFIFO(st.st_mode)) {
            what = "<fifo>";
        } else if (S_ISSOCK(st.st_mode)) {
            what = "<socket>";
        } else if (S_ISCHR(st.st_mode)) {
            what = "<char " + device;
        } else if (S_ISBLK(st.st_mode)) {
            what = "<block " + device;
        }
    }
}

} // namespace

// Paths relative to `folder`, such as {"a": "<folder>", "a/b": bytes}: the shape makeTree() takes.
Tree describeTree(const std::string& folder)
{
    Tree names;
    describeInto(names, folder, "");
    return names;
}

// The inode of the path itself, not a link's target; 0 when there is none.
ino_t inodeOf(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Runs `body` in a forked child, as user and group 65534 when this process is root, and returns
// the string the child writes back through a pipe. A throw becomes "(unexpected exception)"; a
// child that could not switch users (exit 3) or write its result (exit 4) gives "(child failed
// with status N)".
std::string runUnprivileged(const std::function<std::string()>& body)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "(pipe failed)";
    const pid_t child = ::fork();
    if (child < 0)
        return "(fork failed)";
    if (child == 0) {
        ::close(channel[0]);
        if (::geteuid() == 0) {
            const uid_t nobody = 65534;
            // Groups first, then the group, then the user: once the user is nobody, the process
            // may no longer change its groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(3);
        }
        std::string result;
        try {
            result = body();
        } catch (...) {
            result = "(unexpected exception)";
        }
        // The child leaves by _exit, so that atexit handlers and static destructors it copied from
        // the test program do not run twice.
        const bool ok = ::write(channel[1], result.data(), result.size()) ==
                        static_cast<ssize_t>(result.size());
        ::_exit(ok ? 0 : 4);
    }
    ::close(channel[1]);
    // The parent has closed its own write end, so read returns end of file once the child's end
    // closes; reads interrupted by a signal are tried again.
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            result.append(buffer, static_cast<size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal or one that exits with anything but 0 counts as failed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "(child failed with status " + std::to_string(status) + ")";
    return result;
}

// Like the Launch form, with only the input and the working folder set.
Ran runProgram(const std::vector<std::string>& argv, const std::string& input,
               const std::string& folder)
{
    Launch launch;
    launch.input = input;
    launch.folder = folder;
    return runProgram(argv, launch);
}

// Forks and execs argv[0] with its standard streams redirected, then returns its exit code (-1
// when a signal ended it) and what it wrote to standard output and error. The child exits with 126
// when it cannot set up its folder or streams, 125 when cores cannot be allowed and 127 when exec
// fails.
Ran runProgram(const std::vector<std::string>& argv, const Launch& launch)
{
    TempDir streams;
    writeFile(streams.file("in"), launch.input);
    writeFile(streams.file("out"), ""); // empty where standard output goes elsewhere
    int pipeEnds[2] = {-1, -1};
    if (launch.inputPipe && ::pipe(pipeEnds) != 0)
        return {-1, {}, "(pipe failed)"};
    const pid_t child = ::fork();
    if (child == 0) {
        // Opens `path`, seeks to `offset`, puts it on `fd` and closes the first descriptor;
        // without O_TRUNC, which is not needed, as the scratch files are new or empty.
        const auto redirect = [](const std::string& path, int flags, int fd, off_t offset = 0) {
            const int opened = ::open(path.c_str(), flags, 0644);
            return opened >= 0 && ::lseek(opened, offset, SEEK_SET) >= 0 &&
                   ::dup2(opened, fd) == fd && ::close(opened) == 0;
        };
        if (!launch.folder.empty() && ::chdir(launch.folder.c_str()) != 0)
            ::_exit(126);
        bool ok = true;
        // After dup2 the child closes both original ends, so the parent holds the only write end
        // and the child sees end of file when the parent closes it.
        if (launch.inputPipe)
            ok = ::dup2(pipeEnds[0], 0) == 0 && ::close(pipeEnds[0]) == 0 &&
                 ::close(pipeEnds[1]) == 0;
        else if (!launch.inputFile.empty())
            ok = redirect(launch.inputFile, O_RDONLY, 0, launch.inputOffset);
        else
            ok = redirect(streams.file("in"), O_RDONLY, 0);
        if (launch.closedOutput)
            ok = ok && ::close(1) == 0;
        else if (!launch.outputFile.empty())
            ok = ok && redirect(launch.outputFile, O_WRONLY | O_CREAT | O_APPEND, 1);
        else
            ok = ok && redirect(streams.file("out"), O_WRONLY | O_CREAT, 1);
        ok = ok && redirect(streams.file("err"), O_WRONLY | O_CREAT, 2);
        if (!ok)
            ::_exit(126);
        // The program runs as with no desktop, without the offscreen platform that the test driver
        // sets for itself.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            ::unsetenv(name);
        // With a locale given, all four variables that choose a language are cleared first, so
        // that only the given assignments choose.
        if (!launch.locale.empty())
            for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
                ::unsetenv(name);
        // putenv keeps the pointer, not a copy: the strings belong to `launch`, which lives in the
        // child until exec.
        for (const std::string& assignment : launch.locale)
            ::putenv(const_cast<char*>(assignment.c_str()));
        for (const std::string& assignment : launch.environment)
            ::putenv(const_cast<char*>(assignment.c_str()));
        // Raises the soft core limit to the hard one; a hard limit of 0 cannot allow a core, so
        // the child exits with 125.
        if (launch.allowCore) {
            rlimit core;
            ::getrlimit(RLIMIT_CORE, &core);
            core.rlim_cur = core.rlim_max;
            if (core.rlim_cur == 0 || ::setrlimit(RLIMIT_CORE, &core) != 0)
                ::_exit(125);
        }
        std::vector<char*> args;
        // With noArguments the program gets an empty argument list, argc 0, though argv[0] still
        // names what is run.
        if (!launch.noArguments)
            for (const std::string& arg : argv)
                args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::alarm(launch.timeout); // kept across exec: a hanging program is killed by SIGALRM
        ::execv(argv[0].c_str(), args.data());
        ::_exit(127);
    }
    if (launch.inputPipe) {
        ::close(pipeEnds[0]);
        // The child reads while this writes: a program that reads no input gets a
        // broken pipe here, which is no failure of the test.
        const sighandler_t previous = std::signal(SIGPIPE, SIG_IGN);
        // Writes until all input is taken, carrying on after partial writes and interrupted ones;
        // any other failure, such as a broken pipe, stops writing.
        for (size_t done = 0; done < launch.input.size();) {
            const ssize_t n =
                ::write(pipeEnds[1], launch.input.data() + done, launch.input.size() - done);
            if (n <= 0 && errno != EINTR)
                break;
            done += n > 0 ? static_cast<size_t>(n) : 0;
        }
        ::close(pipeEnds[1]);
        std::signal(SIGPIPE, previous);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A program that the timeout's SIGALRM killed gives -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(streams.file("out")),
            readFile(streams.file("err"))};
}

// Each locale setting with whether the kit's texts are to be Japanese: the rows expect LANGUAGE to
// decide over LANG, even under LC_ALL=C, and Japanese from LANG alone.
const std::vector<LanguageRow>& languageRows()
{
    static const std::vector<LanguageRow> rows = {
        {{"LANG=ja_JP.UTF-8"}, true},
        {{"LC_ALL=C", "LANGUAGE=ja"}, true},
        {{"LANG=en_US.UTF-8", "LANGUAGE=ja"}, true},
        {{"LANG=en_US.UTF-8"}, false},
        {{"LANG=de_DE.UTF-8"}, false},
        {{"LC_ALL=C.UTF-8"}, false},
        {{"LC_ALL=C", "LANGUAGE=en"}, false},
        {{"LANG=ja_JP.UTF-8", "LANGUAGE=en"}, false},
    };
    return rows;
}

// {"LC_ALL=C", "LANGUAGE=ja"} with Japanese gives "LC_ALL=C LANGUAGE=ja: Japanese".
std::string describe(const LanguageRow& row)
{
    std::string line;
    for (const std::string& variable : row.locale)
        line += (line.empty() ? "" : " ") + variable;
    return line + (row.japanese ? ": Japanese" : ": English");
}

namespace {

// Tells a test run in a child which language its texts are to be in.
constexpr const char* expectedLanguage = "KIT_TEST_EXPECTED_LANGUAGE";

// Whether `text` holds a Japanese character: kana, a kanji, CJK punctuation or a
// half-width or full-width form.
bool holdsJapanese(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) ||
               (u >= 0xFF00 && u <= 0xFFEF);
    });
}

// In a test that runInEachLanguage() runs: whether its texts are to be Japanese. Fails
// the test when it was run otherwise.
bool expectJapanese()
{
    // An unset variable reads as empty, which fails the expectation.
    const QByteArray language = qgetenv(expectedLanguage);
    EXPECT_TRUE(language == "ja" || language == "en")
        << "run it through runInEachLanguage(), which sets " << expectedLanguage;
    return language == "ja";
}

} // namespace

// Runs this test program again through /proc/self/exe with only `test` selected, under the given
// environment and locale. It must exit with 0 and report exactly one passed test, so a filter that
// matches no test or several fails.
void expectPassesInAChild(const std::string& test, const std::vector<std::string>& environment,
                          const std::vector<std::string>& locale)
{
    Launch launch;
    launch.environment = environment;
    launch.locale = locale;
    const Ran ran = runProgram({"/proc/self/exe", "--gtest_filter=" + test}, launch);
    EXPECT_EQ(ran.exitCode, 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("[  PASSED  ] 1 test."), std::string::npos) << ran.out;
}

// One child for each row of languageRows(), each told which language to expect.
void runInEachLanguage(const std::string& test)
{
    for (const LanguageRow& row : languageRows()) {
        SCOPED_TRACE(describe(row));
        expectPassesInAChild(test, {std::string(expectedLanguage) + (row.japanese ? "=ja" : "=en")},
                             row.locale);
    }
}

// Each shown text must equal its Japanese or English form as the child was told; an English one
// must also hold no Japanese character at all.
void expectTexts(const std::vector<ShownText>& texts)
{
    const bool japanese = expectJapanese();
    for (const ShownText& text : texts) {
        SCOPED_TRACE(text.what);
        EXPECT_EQ(text.shown, japanese ? text.japanese : text.english);
        if (!japanese) {
            EXPECT_FALSE(holdsJapanese(text.shown));
        }
    }
}

// For each call of everyCall(), or each in `only` when that is not empty, and each errno in
// `errors`, makes the k-th use of the call fail, for k = 1, 2, ..., until the attempt no longer
// reaches the k-th use. `check` sees every result; the calls whose failure was reached at least
// once are returned.
std::set<std::string>
forEachFailingCall(const std::vector<int>& errors, const std::function<std::string()>& attempt,
                   const std::function<void(const std::string& result, int err)>& check,
                   const std::set<std::string>& only)
{
    std::set<std::string> used;
    for (const Fault& fault : everyCall()) {
        if (!only.empty() && !only.contains(fault.call))
            continue;
        for (const int err : errors) {
            for (int k = 1;; ++k) {
                SCOPED_TRACE(std::string(fault.call) + " failing with " + std::to_string(err) +
                             " at use " + std::to_string(k));
                std::string result;
                bool hit;
                {
                    // The override puts the calls back at the end of this scope, so that `check`
                    // runs with the real calls.
                    platform::SysCallsOverride restore;
                    const auto uses = fault.arm(err, k);
                    result = attempt();
                    // Fewer than k uses means the k-th was never reached: no higher k can be
                    // either, so the loop ends after checking this result.
                    hit = *uses >= k;
                }
                check(result, err);
                if (!hit)
                    break;
                used.insert(fault.call);
            }
        }
    }
    return used;
}

// Runs `body` in a forked child under an alarm of 30 s, ignoring what it throws, and returns the
// raw wait status, from which a caller can tell the signal that ended it.
int runKilledChild(const std::function<void()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30);
        try {
            body();
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Fixed bytes for a seed: with seed 1, byte 0 is 7 and byte 1 is (131 + 7) & 0xFF = 138. The i /
// 4093 term adds one every 4093 bytes, so the 256-byte cycle of i * 131 shifts from block to
// block.
std::string pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 4093) & 0xFF);
    return bytes;
}

// Makes a file of `length` bytes holding `regions`, with the rest left as holes by ftruncate, and
// returns the bytes it should read as, zeros between the regions. Each region is to lie within
// `length`.
std::string makeSparse(const std::string& path, off_t length,
                       const std::vector<std::pair<off_t, std::string>>& regions)
{
    std::string bytes(static_cast<size_t>(length), '\0');
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = fd >= 0 && ::ftruncate(fd, length) == 0;
    for (const auto& [at, data] : regions) {
        ok = ok && ::pwrite(fd, data.data(), data.size(), at) == static_cast<ssize_t>(data.size());
        bytes.replace(static_cast<size_t>(at), data.size(), data);
    }
    // Failures are gathered and thrown once after close, so that the descriptor is always closed.
    if (fd < 0 || ::close(fd) != 0 || !ok)
        throw std::runtime_error("cannot make " + path);
    return bytes;
}

// The bytes the file takes on disk, st_blocks being counted in units of 512, so that holes do not
// count; 0 when stat fails.
std::uint64_t allocated(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0;
}

// The message of the platform::Exception that `body` throws, or "(no failure)"; any other
// exception passes on.
std::string failureOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const platform::Exception& e) {
        return e.message();
    }
    return "(no failure)";
}

// Adds the exception's path, "(none)" when it carries none.
std::string failureAndPathOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const platform::Exception& e) {
        return e.message() + " at " + e.path().value_or("(none)");
    }
    return "(no failure)";
}

// The timer polls every 5 ms, and 2000 ticks make the ten seconds. Its name and its parent, qApp,
// let cancelPendingModals() find it.
void whenModal(std::function<void(QWidget*)> answer)
{
    // Gives up after ten seconds, so that a dialog that never came cannot be answered
    // by a later test. A user acts on a dialog once it is the active window: before, its
    // name field has no focus yet, and the dialog may still put a name of its own there.
    auto* timer = new QTimer(qApp);
    timer->setObjectName(QStringLiteral("whenModal"));
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, answer = std::move(answer), ticks = 0]() mutable {
                         QWidget* modal = QApplication::activeModalWidget();
                         // Ticks are counted only while waiting; once they run out, a modal widget
                         // that is there but not active is still answered.
                         if ((!modal || !modal->isActiveWindow()) && ++ticks < 2000)
                             return;
                         // Stopped before `answer`, which may spin the event loop, so that the
                         // timer cannot fire again inside it.
                         timer->stop();
                         timer->deleteLater();
                         if (modal)
                             answer(modal);
                     });
    timer->start();
}

// Closes a modal that is not a file dialog with a name field. `seen` gets the title, the mode, the
// folder and the preset file, empty when the name field is. No paths cancels; several are typed
// quoted and parted by spaces.
void answerFileDialog(const std::vector<std::string>& paths, FileDialogSeen* seen)
{
    whenModal([=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!dialog || !name) {
            modal->close();
            return;
        }
        if (seen)
            *seen = {dialog->windowTitle(), dialog->fileMode(), dialog->directory().absolutePath(),
                     name->text().isEmpty() ? QString() : dialog->selectedFiles().value(0)};
        if (paths.empty()) {
            dialog->reject();
            return;
        }
        QStringList names;
        for (const std::string& path : paths)
            names << QLatin1Char('"') + QString::fromStdString(path) + QLatin1Char('"');
        name->setText(paths.size() == 1 ? QString::fromStdString(paths[0]) : names.join(' '));
        // The dialog takes what is selected in its view over what is typed, and selects
        // the typed names it has listed so far, while it is still reading the folder.
        if (auto* view = modal->findChild<QAbstractItemView*>(QStringLiteral("listView")))
            view->selectionModel()->clear();
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog's own, which checks the names
    });
}

// Types `path` into the name field, waits for the completer's popup up to qWaitFor's limit and
// presses Return. `popupShown` is written later from the timer, so it must outlive the dialog.
void typeIntoFileDialog(const std::string& path, bool& popupShown)
{
    popupShown = false;
    whenModal([path, &popupShown](QWidget* modal) {
        auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QCompleter* completer = name ? name->completer() : nullptr;
        if (!completer) {
            modal->close();
            return;
        }
        name->setFocus();
        QTest::keyClicks(name, QString::fromStdString(path));
        popupShown = QTest::qWaitFor([completer] { return completer->popup()->isVisible(); });
        QTest::keyClick(modal->windowHandle(), Qt::Key_Return);
    });
}

// A widget without an accessible interface gives a text that says so.
QString accessibleText(QWidget* widget, QAccessible::Text text)
{
    const QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(text) : QStringLiteral("(no accessible interface)");
}

// Processes events after the key, so that its effect shows before the call returns.
void pressOnWindow(QWidget* window, QKeyCombination key)
{
    QTest::keyClick(window->windowHandle(), key.key(), key.keyboardModifiers());
    QApplication::processEvents();
}

// Asks again on each poll until both Qt Widgets and Qt GUI take the window as active and focused;
// false once qWaitFor gives up.
bool activateWindow(QWidget* window)
{
    window->show();
    return QTest::qWaitFor([window] {
        window->activateWindow();
        return QApplication::activeWindow() == window &&
               QGuiApplication::focusWindow() == window->windowHandle();
    });
}

// Each active timer that whenModal() left is a dialog still awaited: counts it, stops it and
// deletes it. Only direct children of qApp are looked at, as that is where they live.
int cancelPendingModals()
{
    int pending = 0;
    for (QTimer* timer :
         qApp->findChildren<QTimer*>(QStringLiteral("whenModal"), Qt::FindDirectChildrenOnly)) {
        if (timer->isActive()) {
            ++pending;
            timer->stop();
            timer->deleteLater();
        }
    }
    return pending;
}

// Every 5 ms, records the visible modal message box's title, text, icon, buttons, default and
// escape buttons, then hands it to `answer` or closes it. A box that the answer leaves open is
// recorded again on the next tick.
MessageBoxes::MessageBoxes(std::function<void(QMessageBox*)> answer)
{
    QObject::connect(&timer_, &QTimer::timeout, [this, answer = std::move(answer)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        Seen s{box->windowTitle(), box->text(), box->icon(), {}, {}, {}};
        auto buttons = box->buttons();
        // By x position within the box, so the buttons are listed left to right as shown.
        std::sort(buttons.begin(), buttons.end(), [box](auto* a, auto* b) {
            return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
        });
        for (auto* button : buttons)
            s.buttons << button->text();
        if (box->defaultButton())
            s.defaultButton = box->defaultButton()->text();
        if (box->escapeButton())
            s.escapeButton = box->escapeButton()->text();
        seen.push_back(s);
        if (answer)
            answer(box);
        else
            box->close();
    });
    timer_.start(5);
}

// Clicks every button whose text is exactly `text`; nothing when none is.
void clickButton(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            button->click();
}

namespace {

// Sends a drag enter and then a drop at the middle of `target`, as a drag would, and returns
// whether the drop was accepted.
bool dropMimeData(QWidget* target, const QMimeData& mime)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QApplication::processEvents();
    return drop.isAccepted();
}

} // namespace

// Local paths become file URLs; whether the drop was taken is not returned.
void dropFiles(QWidget* target, const QStringList& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    dropMimeData(target, mime);
}

QByteArray fileUrl(const std::string& path, const std::string& host)
{
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    return "file://" + QByteArray::fromStdString(host) + bytes.toPercentEncoding("/");
}

// The list goes as its raw bytes, so that a test can drop lists that are not well formed.
bool dropUriList(QWidget* target, const QByteArray& uriList)
{
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), uriList);
    return dropMimeData(target, mime);
}

} // namespace testing_support
