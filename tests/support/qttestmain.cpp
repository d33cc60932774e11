// main() for the tests of Qt code: the application object exists before any test runs.
#include <gtest/gtest.h>

#include "platform/qt/application.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    tavrel::TavrelApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
