#pragma once
// The real window over the records and a link to the fake channels, with a page's controls
// bound to their callbacks as the application object binds them.
#include <gtest/gtest.h>

#include <QTest>
#include <span>

#include "app/EventTranslator.h"
#include "app/MainWindow.h"
#include "core/System.h"
#include "link/Context.h"
#include "support/Fakes.h"

namespace kvor::test {

class WindowFixture : public ::testing::Test {
  protected:
    WindowFixture() { link.SetHost(&host); }

    // Every control of the table raises its callback on the window's context.
    void Bind(std::span<const link::Binding> table) {
        for (const link::Binding& b : table)
            translator.Bind(window.Control(b.ctl), ctx, b.callback);
    }
    // Shows the window and waits until it is on screen; a fatal failure when it never is.
    void Show() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    app::MainWindow window;
    core::System sys;
    FakePump pump;
    FakeHost host{pump};
    link::Link link{sys.conn, sys.status, sys.run, pump};
    link::Context ctx{sys, link, window, pump, host};
    app::EventTranslator translator;
};

}  // namespace kvor::test
