/*
 * Checks TZFVolumeNumberInfo, the descriptor for one volume of a multi-volume set. It covers the
 * kind and number its setters produce, how IsFirst and IsLast read them, and when two descriptors
 * count as the same volume. Small Steps helpers build each descriptor from a fresh one, so the
 * cases can be written as data.
 */
#include "zipengine/volumes/volume_info.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace zipengine {
namespace {

// A descriptor built by a few steps from a fresh one.
using Steps = std::function<void(TZFVolumeNumberInfo&)>;

// Applies the steps to a default descriptor, which starts as vkUnknown with Number and LastNumber
// both -1.
TZFVolumeNumberInfo Make(const Steps& steps) {
    TZFVolumeNumberInfo info;
    steps(info);
    return info;
}

Steps First() {
    return [](TZFVolumeNumberInfo& i) { i.SetFirst(); };
}
// LastNumber is assigned before SetLast, which carries it into Number: Last(3) yields number 3 and
// Last() yields -1.
Steps Last(int32_t lastNumber = -1) {
    return [lastNumber](TZFVolumeNumberInfo& i) {
        i.LastNumber = lastNumber;
        i.SetLast();
    };
}
Steps Numbered(int32_t n, int32_t lastNumber = -1) {
    return [n, lastNumber](TZFVolumeNumberInfo& i) {
        i.LastNumber = lastNumber;
        i.SetNumber(n);
    };
}
Steps Fresh() {
    return [](TZFVolumeNumberInfo&) {};
}

TEST(VolumeNumberInfoTest, OperationsSetKindAndNumber) {
    struct Case {
        const char* What;
        Steps Build;
        TZFVolumeKind Kind;
        int32_t Number;
        bool IsFirst;
        bool IsLast;
    };
    // IsFirst holds for number 0 whatever the kind. IsLast holds for kind vkLast while LastNumber
    // is unknown, or when Number equals a known LastNumber. So a vkLast descriptor later given
    // number 1 with LastNumber 3 is not last.
    const Case cases[] = {
        {"fresh", Fresh(), vkUnknown, -1, false, false},
        {"first", First(), vkFirst, 0, true, false},
        {"last, last number unknown", Last(), vkLast, -1, false, true},
        {"last, last number 3", Last(3), vkLast, 3, false, true},
        {"number 3 of unknown count", Numbered(3), vkNumbered, 3, false, false},
        {"number 3 of 0..3", Numbered(3, 3), vkNumbered, 3, false, true},
        {"number 2 of 0..3", Numbered(2, 3), vkNumbered, 2, false, false},
        {"number 0 counts as first", Numbered(0), vkNumbered, 0, true, false},
        {"first of a one-volume archive is also its last", Last(0), vkLast, 0, true, true},
        {"kind last but a known last number decides",
         [](TZFVolumeNumberInfo& i) {
             i.LastNumber = 3;
             i.SetLast();
             i.Number = 1;
         },
         vkLast, 1, false, false},
        {"reset forgets everything",
         [](TZFVolumeNumberInfo& i) {
             i.LastNumber = 4;
             i.SetNumber(2);
             i.Reset();
         },
         vkUnknown, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TZFVolumeNumberInfo info = Make(c.Build);
        EXPECT_EQ(info.Kind, c.Kind);
        EXPECT_EQ(info.Number, c.Number);
        EXPECT_EQ(info.IsFirst(), c.IsFirst);
        EXPECT_EQ(info.IsLast(), c.IsLast);
    }
    EXPECT_EQ(Make(Fresh()).LastNumber, -1);
}

TEST(VolumeNumberInfoTest, SameVolume) {
    struct Case {
        const char* What;
        Steps This;
        Steps Other;
        bool Same;
    };
    // A side that is last by kind with an unknown number matches when the other side's IsLast
    // holds, so Last() matches Numbered(3, 3) but not Numbered(3), First() or a fresh one.
    // Otherwise equal numbers decide whatever the kind: First() equals number 0, number 2 equals
    // Last(2), and two fresh descriptors match.
    const Case cases[] = {
        {"both last by kind", Last(), Last(), true},
        {"last by kind against a numbered one", Last(), Numbered(3), false},
        {"last by number against last by kind", Numbered(3, 3), Last(), true},
        {"last against the first", Last(), First(), false},
        {"first against number 0", First(), Numbered(0), true},
        {"first against number 1", First(), Numbered(1), false},
        {"first against last by kind", First(), Last(), false},
        {"both unknown", Fresh(), Fresh(), true},
        {"unknown against last by kind", Fresh(), Last(), false},
        {"unknown number, same kind", [](TZFVolumeNumberInfo& i) { i.SetNumber(-1); }, Numbered(-1),
         true},
        {"same number", Numbered(2), Numbered(2), true},
        {"same number, other kind", Numbered(2), Last(2), true},
        {"other number", Numbered(2), Numbered(3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(Make(c.This).SameVolume(Make(c.Other)), c.Same);
    }
}

}  // namespace
}  // namespace zipengine
