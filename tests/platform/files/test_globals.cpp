/*
 * Checks the program variables: their empty start, the limits on what they hold, access by number,
 * the reset, and how filters read numg and numo. The variables are shared by the whole process, so
 * both tests end with a reset to leave nothing behind for later ones.
 */
#include "platform/files/globals.h"

#include <gtest/gtest.h>

namespace g = norvala::globals;

namespace {

TEST(ProgramVariables, StartEmptyAndReset) {
    g::resetProgramVariables();
    EXPECT_TRUE(g::numg.isZero());
    EXPECT_TRUE(g::numo.isZero());
    EXPECT_EQ(g::datplan, 0);
    for (int i = 1; i <= 6; ++i) EXPECT_TRUE(g::ochstrukt(i)->empty());
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(g::ochpost(i)->empty());

    // numg holds every seven-digit card number.
    EXPECT_TRUE(g::numg.set(9999999));
    // A value that doesn't fit is refused and the old one stays, so numg is still 9999999
    // afterwards.
    EXPECT_FALSE(g::numg.set(10000000));
    EXPECT_EQ(g::numg.value(), 9999999);
    EXPECT_TRUE(g::numo.set(99999));
    EXPECT_FALSE(g::numo.set(100000));
    g::datplan = 730000;
    g::ochstrukt6 = "Хирургия";
    g::ochpost3 = "Врач";
    g::archivRestoreCaption = std::string(80, 'x');  // cut to 60
    EXPECT_EQ(g::archivRestoreCaption.view().size(), 60u);
    EXPECT_EQ(g::ochstrukt(6)->view(), "Хирургия");
    // The lookup gives the address of the variable itself, not a copy. Numbers start at 1, and one
    // outside the range gives a null pointer.
    EXPECT_EQ(g::ochpost(3), &g::ochpost3);
    EXPECT_EQ(g::ochstrukt(0), nullptr);
    EXPECT_EQ(g::ochstrukt(7), nullptr);
    EXPECT_EQ(g::ochpost(4), nullptr);

    g::resetProgramVariables();
    EXPECT_TRUE(g::numg.isZero());
    EXPECT_EQ(g::datplan, 0);
    EXPECT_TRUE(g::ochstrukt6.empty());
    EXPECT_TRUE(g::archivRestoreCaption.empty());
}

TEST(ProgramVariables, FilterSeesNumgAndNumoOnly) {
    g::ProgramVariableBindings b;
    EXPECT_EQ(b.resolve("numg"), g::ProgramVariableBindings::Numg);
    EXPECT_EQ(b.resolve("NUMG"), g::ProgramVariableBindings::Numg);
    EXPECT_EQ(b.resolve("NumO"), g::ProgramVariableBindings::Numo);
    // Other program variables are unknown to filters, and a name must match in full, though in
    // either case.
    EXPECT_EQ(b.resolve("datplan"), -1);
    EXPECT_EQ(b.resolve("ochpost1"), -1);
    EXPECT_EQ(b.resolve("numgx"), -1);

    g::numg.set(1234567);
    g::numo.set(42);
    auto v = b.value(b.resolve("numg"));
    EXPECT_EQ(v.kind, norvala::files::FilterValue::Kind::Number);
    EXPECT_EQ(v.number, 1234567);
    EXPECT_EQ(b.value(b.resolve("numo")).number, 42);

    // A compiled filter reads the current value at each evaluation.
    norvala::files::Filter f;
    std::string error;
    ASSERT_TRUE(f.compile("(numg=1234567 and numo=42)", b, &error)) << error;
    EXPECT_TRUE(f.evaluate(b));
    // Only numg changes: numo is still 42, but the first comparison now fails and with it the
    // whole "and".
    g::numg.set(7);
    EXPECT_FALSE(f.evaluate(b));
    g::resetProgramVariables();
}

}  // namespace
