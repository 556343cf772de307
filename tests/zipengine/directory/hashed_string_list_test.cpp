/*
 * Exercises a string list whose hash index is built only when needed. The first IndexOf builds
 * 1000 buckets. Later appends keep the index current while there are at most five strings per
 * bucket, and one more append drops it, so the next lookup rebuilds it with as many buckets as
 * strings. Lookups ignore case by default, including accented capitals, but do not fold accents.
 * Deleting, replacing and clearing all keep positions right. TZFStringHash is also checked
 * directly: equal keys behave like a stack, with the latest answering first.
 */
#include "zipengine/directory/hashed_string_list.h"

#include <gtest/gtest.h>

#include <string>

namespace zipengine {
namespace {

// Distinct names of a realistic shape for filling the list.
std::string NameOf(int i) {
    return "folder/file" + std::to_string(i) + ".dat";
}

TEST(HashedStringList, HashIsBuiltLazilyAndDroppedPastFivePerBucket) {
    TZFHashedStringList list;
    list.Add("first");
    // Adding alone builds no hash.
    EXPECT_EQ(list.ValueHash(), nullptr);
    EXPECT_EQ(list.IndexOf("FIRST"), 0);  // the first lookup builds a hash of 1000 buckets
    ASSERT_NE(list.ValueHash(), nullptr);
    EXPECT_EQ(list.ValueHash()->Size(), 1000u);

    // 5000 strings in 1000 buckets is exactly five per bucket, still within the limit.
    for (int i = 1; i < 5000; ++i) list.Add(NameOf(i));
    EXPECT_EQ(list.Count(), 5000);
    ASSERT_NE(list.ValueHash(), nullptr);  // kept up to date by the appends
    EXPECT_EQ(list.IndexOf(NameOf(4999)), 4999);

    list.Add(NameOf(5000));  // the 5001st string: more than five per bucket
    EXPECT_EQ(list.ValueHash(), nullptr);
    EXPECT_EQ(list.IndexOf(NameOf(5000)), 5000);
    // The rebuild sizes the hash to the count: 5001 buckets.
    EXPECT_EQ(list.ValueHash()->Size(), 5001u);
    // Samples every 499th position from 1 to 4991 in the rebuilt hash.
    for (int i = 1; i <= 5000; i += 499) EXPECT_EQ(list.IndexOf(NameOf(i)), i);
    EXPECT_EQ(list.IndexOf("never added"), -1);
}

TEST(HashedStringList, DeleteReplaceAndClearKeepLookupsRight) {
    TZFHashedStringList list;
    for (const char* name : {"a.dat", "b.dat", "c.dat"}) list.Add(name);
    EXPECT_EQ(list.IndexOf("c.dat"), 2);

    // Removing position 0 moves the rest down by one, so b.dat is now at 0.
    list.Delete(0);
    EXPECT_EQ(list.IndexOf("b.dat"), 0);
    EXPECT_EQ(list.IndexOf("a.dat"), -1);

    // After the delete, position 1 holds c.dat, which the new name replaces.
    list.SetString(1, "renamed.dat");
    EXPECT_EQ(list.IndexOf("c.dat"), -1);
    EXPECT_EQ(list.IndexOf("RENAMED.DAT"), 1);

    // Clear empties the list and its index, so positions start again at 0.
    list.Clear();
    EXPECT_EQ(list.IndexOf("b.dat"), -1);
    list.Add("b.dat");
    EXPECT_EQ(list.IndexOf("b.dat"), 0);
}

TEST(HashedStringList, AccentedNamesAndCaseSensitivity) {
    TZFHashedStringList list;
    list.Add("données/résumé.dat");
    list.Add("Ärger.txt");
    // Accented capitals match their lowercase forms in both directions.
    EXPECT_EQ(list.IndexOf("DONNÉES/RÉSUMÉ.DAT"), 0);
    EXPECT_EQ(list.IndexOf("ärger.TXT"), 1);
    // Accents are not stripped: e and é count as different letters.
    EXPECT_EQ(list.IndexOf("donnees/resume.dat"), -1);

    TZFHashedStringList exact;
    // Case sensitivity is set before anything is added.
    exact.SetCaseSensitive(true);
    exact.Add("Name");
    EXPECT_EQ(exact.IndexOf("Name"), 0);
    EXPECT_EQ(exact.IndexOf("NAME"), -1);
}

TEST(HashedStringList, EqualKeysFindTheLastAdded) {
    TZFHashedStringList list;
    list.Add("same");
    list.Add("SAME");
    EXPECT_EQ(list.IndexOf("same"), 1);  // a rebuild pushes higher positions last

    TZFStringHash hash(7);
    EXPECT_EQ(hash.HashOf(""), 0u);
    // The hash shifts the running value left by 2 and XORs in each character: 'a' is 97, 97 << 2 =
    // 388, and 388 XOR 98 ('b') = 486.
    EXPECT_EQ(hash.HashOf("ab"), ((uint32_t{'a'} << 2) ^ 'b'));
    hash.Add("k", 1);
    // A second Add with the same key shadows the earlier value. Remove takes away the latest,
    // uncovering the one beneath, and gives -1 once none is left.
    hash.Add("k", 2);
    EXPECT_EQ(hash.ValueOf("k"), 2);
    hash.Remove("k");
    EXPECT_EQ(hash.ValueOf("k"), 1);
    hash.Remove("k");
    EXPECT_EQ(hash.ValueOf("k"), -1);
}

}  // namespace
}  // namespace zipengine
