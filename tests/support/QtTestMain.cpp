// The main of test programs that need a Qt application (widgets, web pages). The environment
// (offscreen platform, the web engine's sandbox off) is set before main by the test environment.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // The web engine shares its contexts with the application's; it asks for this before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
