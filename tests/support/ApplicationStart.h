#pragma once
// The whole program started from its folder, as a user starts it, against a sensor on the
// loopback.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "app/Application.h"
#include "app/LinkBar.h"
#include "app/MainWindow.h"
#include "core/Settings.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace kvor::test {

// Waits until the sensor thread has carried out everything posted to it so far, loops and
// sequences included, and the window shows what that showed (three rounds: a result may post
// further work). A marker that finds itself inside another task's wait posts itself again.
inline void Settle(app::Application& app) {
    for (int round = 0; round < 3; ++round) {
        auto done = std::make_shared<bool>(false);
        auto marker = std::make_shared<std::function<void()>>();
        *marker = [&app, done, marker] {
            if (app.TaskDepth() > 1) {
                app.Post(*marker);
                return;
            }
            app.Relay().OnWindow([done] { *done = true; });
        };
        app.Post([marker] { (*marker)(); });
        KVOR_WAIT_TRUE(*done, 30000);
        *marker = nullptr;  // breaks the cycle
    }
}

// Writes `settings`, pointed at the sensor's TCP port on the loopback with the window at its
// design size, into `dir` and starts the program from there into `app`. A fatal failure when
// the sensor is not identified or the window never becomes active.
inline void StartApplication(const TempDir& dir, core::SettingsFile settings, int port,
                             std::unique_ptr<app::Application>& app) {
    settings.ipAddress = "127.0.0.1";
    settings.portNumberText = std::to_string(port);
    settings.width = 780;
    settings.height = 548;
    ASSERT_TRUE(WriteSettingsFile(dir.File("MX-Scope.ini"), settings));
    app = std::make_unique<app::Application>(QString::fromStdString(dir.Path().string()));
    app->Start();
    ASSERT_NO_FATAL_FAILURE(Settle(*app));
    ASSERT_EQ(app->Sys().conn.familyServed, 1) << app->Window().StatusLine()->text().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app->Window()));
}

// The window shows a lost link by itself, with nothing running and nobody clicking: the bar
// at once, then the status line.
inline void ExpectLinkLossShown(app::MainWindow& w) {
    ASSERT_TRUE(QTest::qWaitFor([&w] { return w.Bar()->isVisible(); }, 5000))
        << "nothing shown; status line: " << w.StatusLine()->text().toStdString();
    EXPECT_TRUE(w.Bar()->Text()->text().startsWith("connection lost at "));
    EXPECT_TRUE(QTest::qWaitFor(
        [&w] { return w.StatusLine()->text().startsWith("Sensor connection lost at "); }, 1000))
        << w.StatusLine()->text().toStdString();
}

}  // namespace kvor::test
