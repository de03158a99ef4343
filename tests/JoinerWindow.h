// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture of the tests of PLAVE's window, and that of the tests which watch what the
// window tells the desktop on a session bus of their own (task_bar_test.cpp,
// checksum_notification_test.cpp): ctest runs those under dbus-run-session.
#pragma once

#include "JoinerTestSupport.h"
#include "TestSupport.h"

#include "joiner/Unit1.h"
#include "platform/Application.h"

#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// Answers the next save dialog as answerFileDialog() does: chooses `path`, or cancels
// when `path` is empty.
void answerSaveDialog(const std::string& path, testing_support::FileDialogSeen* seen = nullptr);

// A window of its own for each test, with a scratch folder.
class JoinerWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::application()->setTitle(QStringLiteral("PLAVE"));
        form_ = std::make_unique<TMainForm>();
        form_->FormCreate(form_.get());
    }
    void TearDown() override
    {
        EXPECT_EQ(testing_support::cancelPendingModals(), 0)
            << "a dialog that was to be answered never showed";
        platform::application()->setOnMessage({});
        form_.reset();
    }

    TMainForm& form() { return *form_; }

    void drop(const Entries& paths)
    {
        platform::postDrop(form_.get(), paths);
        QApplication::processEvents();
    }
    Entries entries()
    {
        Entries texts;
        for (int i = 0; i < form().ListBox_Files->count(); ++i)
            texts.push_back(form().ListBox_Files->item(i)->text().toStdString());
        return texts;
    }
    int selected()
    {
        const auto items = form().ListBox_Files->selectedItems();
        return items.isEmpty() ? -1 : form().ListBox_Files->row(items.first());
    }
    void select(int index) { form().ListBox_Files->setCurrentRow(index); }

    // Clicks Button1, answering the save dialog with `output`.
    void joinInto(const std::string& output)
    {
        answerSaveDialog(output);
        form().Button1->click();
    }

    testing_support::TempDir dir;

private:
    std::unique_ptr<TMainForm> form_;
};

// A slow disk: five bytes every 5 ms; its `failAt`-th copy (counting from 1) fails with
// EIO, none when 0. Use it under a platform::SysCallsOverride.
void slowCopy(int failAt = 0);

// ---- On a session bus of the tests' own -------------------------------------------

// The address of a session bus that is not there, for a test run again without a bus.
inline const QByteArray noBus = "unix:path=/nonexistent";

// The window as PLAVE's main() makes it, for the tests that watch the session bus, each
// under a guard of 30 s.
class JoinerOnTheBus : public JoinerWindow
{
protected:
    void SetUp() override
    {
        JoinerWindow::SetUp();
        // As PLAVE's main() does.
        QGuiApplication::setDesktopFileName(QStringLiteral("org.talveronkit.Plave"));
    }
    void TearDown() override
    {
        QGuiApplication::setDesktopFileName({});
        JoinerWindow::TearDown();
    }

private:
    testing_support::HangGuard guard_{30};
};

// dbus-monitor watching the messages that `rule` matches on the session bus from the
// constructor's return, ended by its PID.
class BusMonitor
{
public:
    explicit BusMonitor(const char* rule);
    ~BusMonitor();
    BusMonitor(const BusMonitor&) = delete;
    BusMonitor& operator=(const BusMonitor&) = delete;

    // What it printed once it has printed `text`, or within five seconds when it does not.
    std::string logUntil(const char* text);

private:
    bool running();
    bool contains(const char* text) const;

    testing_support::TempDir folder_;
    const std::string log_ = folder_.file("monitor");
    pid_t pid_ = -1;
    bool ended_ = false;
};
