#pragma once
// Waiting for the program in a test: the event loop runs until a condition holds or the time
// is up, and a condition that never held fails the test. (Qt's QTRY_ macros report to Qt's
// own test log, which a GoogleTest run never reads: the test only ended early, and passed.)
#include <gtest/gtest.h>

#include <QString>
#include <QTest>
#include <ostream>

// Texts in a failure message as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Waits up to `ms` for the condition; a fatal failure when it never held.
#define KVOR_WAIT_TRUE(condition, ms) \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, (ms))) << #condition

// Waits up to `ms` for `actual` to equal `expected`; a fatal failure showing both when not.
#define KVOR_WAIT_EQ(actual, expected, ms)                                    \
    do {                                                                     \
        const auto equal = [&] { return bool((actual) == (expected)); };     \
        static_cast<void>(QTest::qWaitFor(equal, (ms)));                     \
        ASSERT_EQ(actual, expected);                                         \
    } while (false)
