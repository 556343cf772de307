/*
 * Checks TStringList and TComponent behaviour. String lists keep insertion order and find entries
 * without regard to case, including accented letters, until case sensitivity is switched on.
 * Out-of-range indexes throw EListError naming the index. Assign copies lines and refuses a
 * TComponent. An owning component destroys what it creates and rejects duplicate or malformed
 * names.
 */
#include "platform/string_list.h"

#include <gtest/gtest.h>

#include "platform/exception.h"

namespace platform {
namespace {

TEST(StringList, KeepsOrderAndFindsWithoutRegardToCase) {
    TStringList list;
    EXPECT_EQ(list.Add("TermList.cfg"), 0);
    EXPECT_EQ(list.Add("*.dat"), 1);
    EXPECT_EQ(list.Add("Résumé.txt"), 2);
    EXPECT_EQ(list.IndexOf("TERMLIST.CFG"), 0);
    EXPECT_EQ(list.IndexOf("RÉSUMÉ.TXT"), 2);
    EXPECT_EQ(list.IndexOf("missing"), -1);
    // From here on only the exact spelling matches.
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("TERMLIST.CFG"), -1);
    EXPECT_EQ(list.IndexOf("TermList.cfg"), 0);

    // Put replaces index 1 in place. Delete(0) then shifts it down to index 0, leaving two lines.
    list.Put(1, "*.bad");
    list.Delete(0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], "*.bad");
    EXPECT_THROW(list.Strings(2), EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
    try {
        list.Put(5, "x");
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (5)");
    }
}

TEST(StringList, AssignCopiesLinesAndRefusesForeignClasses) {
    TStringList source{"a", "b"};
    TStringList dest{"old"};
    dest.Assign(source);
    // Clearing the source afterwards shows that dest holds its own lines: two of them, with "old"
    // gone.
    source.Clear();
    ASSERT_EQ(dest.Count(), 2);
    EXPECT_EQ(dest[1], "b");

    TComponent component(nullptr);
    try {
        dest.Assign(component);
        FAIL() << "assigned a component to a string list";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TComponent to a TStringList");
    }
}

TEST(Component, OwnsWhatItCreatesAndChecksNames) {
    // Counts its own destructions through a reference to a counter that outlives the form.
    struct TProbe : TComponent {
        TProbe(TComponent* owner, int& destroyed) : TComponent(owner), FDestroyed(destroyed) {}
        ~TProbe() override { ++FDestroyed; }
        int& FDestroyed;
    };
    int destroyed = 0;
    {
        TComponent form(nullptr);
        auto& first = form.CreateOwned<TProbe>(destroyed);
        auto& second = form.CreateOwned<TProbe>(destroyed);
        EXPECT_EQ(first.Owner(), &form);
        first.SetName("VidAzove");
        // Lookup by name ignores case, as the duplicate check below does.
        EXPECT_EQ(form.FindComponent("vidazove"), &first);
        EXPECT_THROW(second.SetName("VIDAZOVE"), EComponentError);
        EXPECT_THROW(second.SetName("1bad"), EComponentError);
        EXPECT_THROW(second.SetName("has space"), EComponentError);
        second.SetName("Timer_1");
        EXPECT_EQ(form.ComponentCount(), 2);
        EXPECT_EQ(&form.Components(1), &second);
        EXPECT_THROW(form.Components(2), EListError);
    }
    // Both probes were destroyed along with their owner, with no delete of their own.
    EXPECT_EQ(destroyed, 2);
}

}  // namespace
}  // namespace platform
