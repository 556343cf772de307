#include "zipengine/directory/dir_array.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/stream.h"
#include "zipengine/util/errors.h"

namespace zipengine {
namespace {

// Appends an item named `name` the way the add pipeline does: grow by one, then name it.
int Append(TZFDirArray& array, const std::string& name) {
    array.SetCount(array.Count() + 1);
    int index = array.Count() - 1;
    array.Rename(index, name);
    return index;
}

int Found(TZFDirArray& array, const std::string& name) {
    int index = -2;
    bool found = array.FindName(name, index);
    EXPECT_EQ(found, index >= 0) << name;
    return index;
}

// An item that carries every field a reused slot must not pass on.
TDirItem FullItem(const std::string& name) {
    TDirItem item;
    item.Header.UncompressedSize = kMarked32;
    item.Header.CompressedSize = 1234;
    item.Header.ExternalAttributes = kFileAttrArchive;
    item.StoredName = name;
    item.PreviousStoredName = "old-" + name;
    item.Comment = "comment";
    item.ExtraFields = {{kZip64ExtraId, {1, 0, 0, 0, 1, 0, 0, 0}}, {0x5455, {7, 8, 9}}};
    item.Zip64 = true;
    item.Zip64UncompressedSize = 0x100000001;
    item.Pending = 1;
    item.Password = "secret";
    item.TakeSourceStream(std::make_unique<platform::TMemoryStream>(), 5);
    item.SourceFileName = "C:\\Data\\" + name;
    item.CompressionMode = 9;
    item.EntryAction = 3;
    return item;
}

// A stream that counts its destructions, to see when an item lets go of it.
class TCountedStream : public platform::TMemoryStream {
public:
    explicit TCountedStream(int& destroyed) : FDestroyed(destroyed) {}
    ~TCountedStream() override { ++FDestroyed; }

private:
    int& FDestroyed;
};

TEST(DirArray, GrowsInDoublingStepsUpToTenThousand) {
    TZFDirArray array;
    EXPECT_EQ(array.Capacity(), 0);
    // Each row grows the count just past the capacity before it.
    const struct {
        int count;
        int capacity;
    } steps[] = {{1, 1000},     {1000, 1000},   {1001, 3000},   {3001, 7000},
                 {7001, 15000}, {15001, 25000}, {25001, 35000}, {35001, 45000}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.count);
        array.SetCount(step.count);
        EXPECT_EQ(array.Count(), step.count);
        EXPECT_EQ(array.Capacity(), step.capacity);
    }

    // A count beyond the next step is allocated whole.
    TZFDirArray big;
    big.SetCount(5000);
    EXPECT_EQ(big.Capacity(), 5000);
    big.SetCount(5001);
    EXPECT_EQ(big.Capacity(), 7000);  // the step is 2000 by now
}

TEST(DirArray, SetCountDownKeepsCapacityAndItemsAndZeroReleasesAll) {
    TZFDirArray array;
    for (const char* name : {"a.dat", "b.dat", "c.dat"}) Append(array, name);
    array.ItemRef(1).ExtraFields = {{0x5455, {1, 2, 3}}};

    array.SetCount(2);
    EXPECT_EQ(array.Capacity(), 1000);
    EXPECT_EQ(array.GetItem(1).StoredName, "b.dat");
    EXPECT_EQ(array.GetItem(1).ExtraFields.size(), 1u);
    EXPECT_EQ(Found(array, "b.dat"), 1);
    EXPECT_EQ(Found(array, "c.dat"), -1);  // a dropped item is not found at an index past the end

    array.SetCount(0);
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.Capacity(), 0);
    EXPECT_EQ(array.NameIndex().Count(), 0);
    EXPECT_EQ(Found(array, "a.dat"), -1);
    EXPECT_EQ(Append(array, "d.dat"), 0);  // usable again, and named in step
    EXPECT_EQ(Found(array, "D.DAT"), 0);
}

TEST(DirArray, FindNameIgnoresCaseAlsoForAccentedLetters) {
    TZFDirArray array;
    Append(array, "Data/Résumé.dat");
    Append(array, "ÄRGER.TXT");
    EXPECT_EQ(Found(array, "DATA/RÉSUMÉ.DAT"), 0);
    EXPECT_EQ(Found(array, "data/résumé.DAT"), 0);
    EXPECT_EQ(Found(array, "ärger.txt"), 1);
    EXPECT_EQ(Found(array, "Data/Resume.dat"), -1);
    EXPECT_EQ(Found(array, "Data"), -1);  // exact after lower-casing: no prefix match
    EXPECT_EQ(array.NameIndex()[0], "data/résumé.dat");
}

TEST(DirArray, DeleteMovesLaterItemsDownWithTheirNames) {
    TZFDirArray array;
    for (const char* name : {"a.dat", "b.dat", "c.dat"}) Append(array, name);
    array.ItemRef(2).Comment = "third";

    array.Delete(0);
    ASSERT_EQ(array.Count(), 2);
    EXPECT_EQ(array.GetItem(0).StoredName, "b.dat");
    EXPECT_EQ(array.GetItem(1).StoredName, "c.dat");
    EXPECT_EQ(array.GetItem(1).Comment, "third");
    EXPECT_EQ(Found(array, "B.dat"), 0);
    EXPECT_EQ(Found(array, "C.dat"), 1);
    EXPECT_EQ(Found(array, "a.dat"), -1);

    array.Delete(1);
    array.Delete(0);
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.NameIndex().Count(), 0);
}

TEST(DirArray, IndexOutsideTheItemsIsRefusedAndChangesNothing) {
    platform::TComponent owner(nullptr);
    owner.SetName("VidAzove");
    TZFDirArray array(&owner);
    Append(array, "a.dat");
    Append(array, "b.dat");
    TDirItem replacement = FullItem("new.dat");

    const struct {
        const char* operation;
        int nativeError;
        std::function<void(int)> call;
    } cases[] = {
        {"SetItem", 1, [&](int i) { array.SetItem(i, replacement); }},
        {"GetItem", 2, [&](int i) { array.GetItem(i); }},
        {"ItemRef", 3, [&](int i) { array.ItemRef(i); }},
        {"Delete", 4, [&](int i) { array.Delete(i); }},
        {"Rename", 21, [&](int i) { array.Rename(i, "new.dat"); }},
    };
    for (const auto& c : cases) {
        for (int index : {-1, 2, 1000}) {
            SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(index));
            try {
                c.call(index);
                ADD_FAILURE() << "no exception";
            } catch (const EZFException& e) {
                EXPECT_EQ(e.NativeError(), c.nativeError);
                EXPECT_EQ(e.ErrorCode(), 1);
            }
            EXPECT_EQ(array.Count(), 2);
            EXPECT_EQ(array.GetItem(1).StoredName, "b.dat");
            EXPECT_EQ(array.NameIndex().Count(), 2);
            EXPECT_EQ(Found(array, "new.dat"), -1);
        }
    }

    try {
        array.ItemRef(2);
        ADD_FAILURE() << "no exception";
    } catch (const EZFException& e) {
        EXPECT_EQ(e.Message(), "VidAzove: Index out of bounds - Native error: 00003");
    }
    try {
        array.SetCount(-1);
        ADD_FAILURE() << "no exception";
    } catch (const EZFException& e) {
        EXPECT_EQ(e.ErrorCode(), 1);
        EXPECT_EQ(array.Count(), 2);
    }
}

TEST(DirArray, SetItemStoresACopyAndKeepsTheNameIndexInStep) {
    TZFDirArray array;
    array.SetCount(3);  // grown, nothing named yet

    // Naming must go in item order: item 2 cannot be entered before items 0 and 1.
    try {
        array.SetItem(2, FullItem("c.dat"));
        ADD_FAILURE() << "no exception";
    } catch (const EZFException& e) {
        EXPECT_EQ(e.NativeError(), 58);
        EXPECT_EQ(e.ErrorCode(), 34);
    }
    EXPECT_EQ(array.GetItem(2), TDirItem{});
    EXPECT_EQ(array.NameIndex().Count(), 0);

    array.SetItem(0, FullItem("a.dat"));
    array.SetItem(1, FullItem("b.dat"));
    TDirItem z = FullItem("Z.dat");
    array.SetItem(0, z);  // replaces the name at its position
    EXPECT_EQ(array.GetItem(0), z);
    EXPECT_EQ(Found(array, "z.DAT"), 0);
    EXPECT_EQ(Found(array, "a.dat"), -1);
    EXPECT_EQ(Found(array, "b.dat"), 1);
}

TEST(DirArray, RenameAppendsReplacesOrRefusesAnIndexOutOfStep) {
    TZFDirArray array;
    array.SetCount(2);
    array.Rename(0, "Read.dat");  // not in the index yet: appended at its position
    array.Rename(1, "Other.dat");
    EXPECT_EQ(Found(array, "read.dat"), 0);

    array.Rename(0, "Renamed.dat");
    EXPECT_EQ(array.GetItem(0).StoredName, "Renamed.dat");
    EXPECT_EQ(Found(array, "RENAMED.DAT"), 0);
    EXPECT_EQ(Found(array, "read.dat"), -1);
    EXPECT_EQ(array.NameIndex().Count(), 2);

    // A name changed behind the index's back leaves the index out of step at that item.
    array.ItemRef(1).StoredName = "renamed.dat";
    try {
        array.Rename(1, "third.dat");
        ADD_FAILURE() << "no exception";
    } catch (const EZFException& e) {
        EXPECT_EQ(e.NativeError(), 59);
        EXPECT_EQ(e.ErrorCode(), 34);
    }
    EXPECT_EQ(array.GetItem(1).StoredName, "renamed.dat");
    EXPECT_EQ(Found(array, "third.dat"), -1);
    EXPECT_EQ(Found(array, "other.dat"), 1);

    // An item that is neither named nor next in line cannot be entered either.
    array.SetCount(4);
    EXPECT_THROW(array.Rename(3, "fourth.dat"), EZFException);
    EXPECT_EQ(Found(array, "fourth.dat"), -1);
}

TEST(DirArray, EqualNamesFromAnArchiveKeepTheirOwnPositions) {
    // An archive may hold one name twice, or several entries without a name; the reader enters
    // them one after another and each must stay at its own position.
    TZFDirArray array;
    array.SetCount(4);
    array.Rename(0, "Same.dat");
    array.Rename(1, "");
    array.Rename(2, "SAME.DAT");
    array.Rename(3, "");
    EXPECT_EQ(array.NameIndex().Count(), 4);

    array.Rename(0, "first.dat");  // the lookup alone would find the later "same.dat" at 2
    EXPECT_EQ(Found(array, "first.dat"), 0);
    EXPECT_EQ(Found(array, "same.dat"), 2);

    array.Delete(1);  // the earlier empty name goes, not the later one
    EXPECT_EQ(array.NameIndex()[1], "same.dat");
    EXPECT_EQ(array.NameIndex()[2], "");
    array.Rename(2, "fourth.dat");
    EXPECT_EQ(Found(array, "fourth.dat"), 2);
}

TEST(DirArray, AssignGivesAnIndependentCopy) {
    TZFDirArray source;
    Append(source, "a.dat");
    Append(source, "b.dat");
    TDirItem b = FullItem("b.dat");
    source.SetItem(1, b);

    TZFDirArray copy;
    Append(copy, "stale.dat");
    copy.Assign(source);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(Found(copy, "stale.dat"), -1);
    EXPECT_EQ(Found(copy, "B.DAT"), 1);

    source.ItemRef(1).ExtraFields[1].Data[0] = 0;
    source.Clear();
    EXPECT_EQ(source.Count(), 0);
    EXPECT_EQ(Found(source, "b.dat"), -1);
    EXPECT_EQ(copy.GetItem(1), b);  // extra data, Zip64 values and all

    copy.Assign(copy);  // onto itself: unchanged
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(Found(copy, "a.dat"), 0);
}

TEST(DirArray, SlotGrownBackIntoStartsEmpty) {
    // After Delete the last vacated slot held the item that moved down; after SetCount down the
    // slots keep the dropped items. A new entry there must inherit nothing from either.
    const struct {
        const char* path;
        std::function<void(TZFDirArray&)> shrink;
    } paths[] = {
        {"Delete of the first", [](TZFDirArray& a) { a.Delete(0); }},
        {"SetCount down", [](TZFDirArray& a) { a.SetCount(1); }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.path);
        TZFDirArray array;
        Append(array, "a.dat");
        Append(array, "b.dat");
        array.SetItem(1, FullItem("b.dat"));
        array.SetItem(0, FullItem("a.dat"));
        path.shrink(array);

        int index = Append(array, "new.dat");
        ASSERT_EQ(index, 1);
        TDirItem expected;
        expected.StoredName = "new.dat";
        EXPECT_EQ(array.GetItem(1), expected);
        EXPECT_EQ(Found(array, "new.dat"), 1);
    }
}

TEST(DirArray, OwnedSourceStreamGoesWithTheLastItemThatHoldsIt) {
    int destroyed = 0;
    TCountedStream borrowed(destroyed);
    TZFDirArray array;
    Append(array, "borrowed.dat");
    Append(array, "owned.dat");
    array.ItemRef(0).BorrowSourceStream(borrowed, 10);
    array.ItemRef(1).TakeSourceStream(std::make_unique<TCountedStream>(destroyed), 20);
    EXPECT_FALSE(array.GetItem(0).OwnsSourceStream);
    EXPECT_TRUE(array.GetItem(1).OwnsSourceStream);

    TZFDirArray backup;
    backup.Assign(array);
    array.Delete(1);
    EXPECT_EQ(destroyed, 0);  // the backup's copy still holds it, as a rollback needs
    backup.Clear();
    EXPECT_EQ(destroyed, 1);  // the vacated slot let go of it too

    array.Delete(0);  // the borrowed stream is the caller's
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(array.Count(), 0);
}

TEST(DirItem, ResolvedValuesTakeZip64OnlyWhereTheFieldIsMarked) {
    TDirItem item;
    item.Header.UncompressedSize = kMarked32;
    item.Header.CompressedSize = 100;
    item.Header.LocalHeaderOffset = kMarked32;
    item.Header.DiskNumberStart = 3;
    item.Zip64UncompressedSize = 0x123456789;
    item.Zip64CompressedSize = 0x222222222;
    item.Zip64LocalHeaderOffset = 0x333333333;
    item.Zip64DiskNumberStart = 70000;
    EXPECT_EQ(item.UncompressedSize(), 0x123456789);
    EXPECT_EQ(item.CompressedSize(), 100);
    EXPECT_EQ(item.LocalHeaderOffset(), 0x333333333);
    EXPECT_EQ(item.DiskNumberStart(), 3u);
    item.Header.DiskNumberStart = kMarked16;
    EXPECT_EQ(item.DiskNumberStart(), 70000u);
    item.Header.CompressedSize = 0xFFFFFFFE;  // the largest plain value stays 32-bit
    EXPECT_EQ(item.CompressedSize(), 0xFFFFFFFE);

    EXPECT_FALSE(item.IsDirectory());
    item.Header.ExternalAttributes = kFileAttrDirectory | kFileAttrArchive;
    EXPECT_TRUE(item.IsDirectory());
}

}  // namespace
}  // namespace zipengine
