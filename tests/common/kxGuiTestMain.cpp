#include <QApplication>

#include <gtest/gtest.h>

// Widget suites run inside a QApplication; the platform (offscreen or a real X server under
// Xvfb) comes from the environment the test runner sets.
int main(int argc, char **argv)
{
    // Listing the tests (CTest's discovery) runs without the suite's environment: fall back to
    // the offscreen platform when no display is there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANG", "C.UTF-8");  // the suite's locale, whatever the developer's own is
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
