#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/os/locale_setup.h"

// The tests of the core run with a core application object only: no display, no
// widget, as the core itself needs none (the linker proves it: these programs link
// zelvan_core alone).
int main(int argc, char** argv) {
    zelvan::ensureUtf8Locale();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelvan-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
