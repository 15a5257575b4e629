// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A failing comparison prints texts as they read, Russian included. Qt Test 6.4 prints a QString
// with every non-ASCII letter as \uXXXX, and a std::string not at all. Every test file gets this
// header first (-include, tests/CMakeLists.txt), so each one sees the same toString.

#include <QTest>
#include <string>

template <>
inline char* QTest::toString(const std::string& text) {
    return toPrettyUnicode(QString::fromStdString(text));
}
