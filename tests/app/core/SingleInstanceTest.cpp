/*
 * Checks that two SingleInstance objects with the same name and folder exclude each other: the
 * second Acquire fails while the first object lives, and a third succeeds once the first is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUuid>

#include "TempDir.h"
#include "app/core/SingleInstance.h"

namespace {

TEST(SingleInstance, SecondCopyIsRefusedUntilTheFirstEnds) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    std::unique_ptr<QCoreApplication> app;
    // A QCoreApplication is made only when none exists, because another test in the same process
    // may already have made one.
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

    nv::test::TempDir dir;
    // A fresh random name keeps each run apart from any other holder.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto first = std::make_unique<nv::SingleInstance>(name, dir.path());
    ASSERT_TRUE(first->Acquire());
    nv::SingleInstance second(name, dir.path());
    EXPECT_FALSE(second.Acquire());
    first.reset();
    nv::SingleInstance third(name, dir.path());
    EXPECT_TRUE(third.Acquire());
}

}  // namespace
