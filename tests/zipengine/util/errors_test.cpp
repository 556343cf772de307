/*
 * Checks that the error tables and EZFException agree: NativeErrorMap turns a native error number
 * into a message code, MessageTable holds the text for each code, and the exception looks up both
 * to build "name: text - Native error: number". kNativeErrorsByCode is a second, hand-grouped copy
 * of the mapping, and the first test checks the real tables against it. The remaining tests cover
 * the three ways to build the exception. The plain constructor leaves placeholders as they are,
 * CreateFmt fills them, and CreateWithCause also adds a system reason after the text.
 */
#include "zipengine/util/errors.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace zipengine {
namespace {

using platform::TComponent;

// The native errors behind each message, grouped by message as the engine's documentation lists
// them; an independent shape of NativeErrorMap, so a pair typed into the wrong place shows.
const std::vector<std::vector<int>> kNativeErrorsByCode = {
    {0},
    {1, 2, 3, 4, 7, 16, 21, 24},
    {5},
    {6},
    {8},
    {9, 10, 29},
    {11, 12, 15, 18, 30, 31, 38, 42, 53, 54},
    {13, 14},
    {17},
    {19, 23},
    {20},
    {22, 25},
    {33},
    {26},
    {27},
    {28},
    {32},
    {34},
    {35},
    {36},
    {37},
    {39},
    {40},
    {41, 43},
    {44, 45},
    {46},
    {47},
    {48, 57},
    {49},
    {50},
    {51},
    {52},
    {55},
    {56},
    {58, 59},
    {60},
    {61},
    {62},
    {63},
    {64},
    {65},
    {66},
};

// The size check ties one group to each message. The first loop proves the map is dense and
// ordered, so NativeErrorMap[n] is the entry for native error n. The second loop needs that to
// look entries up by number. For example, native 9 sits in the sixth group, so its ErrorCode must
// be 5.
TEST(NativeErrorMapTest, ListsEveryNativeErrorOnceInOrderWithItsCode) {
    ASSERT_EQ(kNativeErrorsByCode.size(), MessageTable.size());
    for (size_t i = 0; i < NativeErrorMap.size(); ++i) {
        EXPECT_EQ(NativeErrorMap[i].NativeError, static_cast<int>(i));
    }
    for (size_t code = 0; code < kNativeErrorsByCode.size(); ++code) {
        for (int native : kNativeErrorsByCode[code]) {
            SCOPED_TRACE(native);
            EXPECT_EQ(NativeErrorMap[native].ErrorCode, static_cast<int>(code));
            // Building the exception must reach the same code through the map, not just the table
            // entry.
            EXPECT_EQ(EZFException(native, nullptr).ErrorCode(), static_cast<int>(code));
        }
    }
}

TEST(MessageTableTest, PlaceholdersStandWhereTheRaiseSitesFillThem) {
    const std::set<int> fileNameCodes = {6, 9, 10, 12, 14, 19, 23, 35, 36, 38, 39, 40, 41};
    for (size_t code = 0; code < MessageTable.size(); ++code) {
        SCOPED_TRACE(code);
        std::string_view text = MessageTable[code];
        bool hasString = text.find("%s") != std::string_view::npos;
        bool hasNumber = text.find("%d") != std::string_view::npos;
        // Equality in both directions fails a message that gains a placeholder it shouldn't have
        // and one that loses a placeholder it needs.
        EXPECT_EQ(hasString, fileNameCodes.count(static_cast<int>(code)) == 1);
        EXPECT_EQ(hasNumber, code == 17);
    }
}

// Pairs a native error with the full text its message must equal.
struct TMessageCase {
    int NativeError;
    std::string_view Text;
};

// Texts whose exact characters are easy to get wrong.
constexpr TMessageCase kExactTexts[] = {
    {0, "Unknown error"},
    {37, "Archive is open. You should close it beore performing this operation."},
    {61, "File name is too long: \r\n\"%s\""},
    {36, "Cannot create output file. Probably file is locked by another process. FileName = '%s'."},
    {49,
     "MakeSFX is not allowed for splitted or spanned archives. Set SFXStub before archive "
     "creation instead of MakeSFX"},
    {52,
     "Multi-spanned archive is not allowed for modification. Use BeginUpdate/EndUpdate "
     "methods to add files several times"},
    {5, "Invalid compression mode. Mode must be in [0-9] range"},
};

TEST(MessageTableTest, KeepsTheTextsToTheCharacter) {
    for (const TMessageCase& c : kExactTexts) {
        SCOPED_TRACE(c.NativeError);
        // The lookup goes through the map, so a wrong map entry fails here as well as a wrong
        // text.
        EXPECT_EQ(MessageTable[NativeErrorMap[c.NativeError].ErrorCode], c.Text);
    }
}

// Native 12 maps to code 6 and is padded to "00012". The component's name leads the message,
// followed by a colon.
TEST(EZFExceptionTest, ComposesNameTextAndFiveDigitNumber) {
    TComponent archiver(nullptr);
    archiver.SetName("VidAzove");
    EZFException e = EZFException::CreateFmt(neArchiveFileNotFound, &archiver, {"C:\\x\\a.zip"});
    EXPECT_EQ(e.Message(), "VidAzove: File \"C:\\x\\a.zip\" not found - Native error: 00012");
    EXPECT_EQ(e.ErrorCode(), 6);
    EXPECT_EQ(e.NativeError(), 12);
    EXPECT_EQ(e.ClassName(), "EZFException");
    // what() must return the same characters as Message().
    EXPECT_STREQ(e.what(), e.Message().c_str());

    // The system's reason stands after the text, before the number.
    EZFException caused = EZFException::CreateWithCause(neCannotOpenSource, &archiver,
                                                        "Permission denied", {"a.dat"});
    EXPECT_EQ(caused.Message(),
              "VidAzove: Cannot open file \"a.dat\": Permission denied - Native error: 00033");
    EXPECT_EQ(caused.Cause(), "Permission denied");
    // An empty cause adds no ": " part, and a null component drops the name prefix.
    EXPECT_EQ(EZFException::CreateWithCause(neStreamWrite, nullptr, "").Message(),
              "Write to stream error - Native error: 00046");

    EXPECT_EQ(EZFException(neMultipleTransactions, &archiver).Message(),
              "VidAzove: Multiple transactions are not supported for multi-volume archives - "
              "Native error: 00062");
}

// A name prefix appears only when the component is non-null and its name is non-empty.
TEST(EZFExceptionTest, OmitsThePrefixWithoutANamedArchiver) {
    TComponent unnamed(nullptr);
    EXPECT_EQ(EZFException(1, nullptr).Message(), "Index out of bounds - Native error: 00001");
    EXPECT_EQ(EZFException(1, &unnamed).Message(), "Index out of bounds - Native error: 00001");
}

TEST(EZFExceptionTest, UnknownNumbersGiveTheUnknownError) {
    struct TCase {
        int NativeError;
        std::string Message;
    };
    // Numbers outside the map fall back to code 0 but keep their own value. Padding goes to at
    // least five digits and never cuts longer numbers. The sign comes before the zeros, so -5
    // gives "-00005".
    const TCase cases[] = {
        {67, "Unknown error - Native error: 00067"},
        {123456, "Unknown error - Native error: 123456"},
        {-5, "Unknown error - Native error: -00005"},  // sign first, never "000-5"
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.NativeError);
        EZFException e(c.NativeError, nullptr);
        EXPECT_EQ(e.ErrorCode(), 0);
        EXPECT_EQ(e.NativeError(), c.NativeError);
        EXPECT_EQ(e.Message(), c.Message);
    }
}

// Arguments are never read as format text, so "%s%d" inside a file name survives literally. Values
// beyond 32 bits, such as 5000000000, print in full.
TEST(EZFExceptionTest, ArgumentsAreInsertedAsTheyAre) {
    TComponent archiver(nullptr);
    archiver.SetName("Zip");
    EXPECT_EQ(EZFException::CreateFmt(neCannotOpenSource, &archiver, {"C:\\100%s%d.dat"}).Message(),
              "Zip: Cannot open file \"C:\\100%s%d.dat\" - Native error: 00033");
    EXPECT_EQ(EZFException::CreateFmt(neInvalidCompressedSize, nullptr,
                                      {int64_t{5000000000}, int64_t{12}})
                  .Message(),
              "Invalid compressed size, rfs.size = 5000000000, count = 12 - Native error: 00034");
}

TEST(EZFExceptionTest, PlainConstructorKeepsPlaceholdersAsTheyStand) {
    EXPECT_EQ(EZFException(neArchiveFileNotFound, nullptr).Message(),
              "File \"%s\" not found - Native error: 00012");
}

// Too few arguments, or strings where the message wants numbers, raise EConvertError instead of
// producing text.
TEST(EZFExceptionTest, ArgumentsThatDoNotFitRaiseConvertError) {
    EXPECT_THROW(EZFException::CreateFmt(neArchiveFileNotFound, nullptr, {}),
                 platform::EConvertError);
    EXPECT_THROW(EZFException::CreateFmt(neInvalidCompressedSize, nullptr, {"a", "b"}),
                 platform::EConvertError);
}

// Catching through the base class still reports the derived ClassName and the composed message.
TEST(EZFExceptionTest, IsCaughtAsTheFrameworkException) {
    try {
        throw EZFException(neStreamWrite, nullptr);
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.ClassName(), "EZFException");
        EXPECT_EQ(e.Message(), "Write to stream error - Native error: 00046");
        return;
    }
    FAIL() << "not caught";
}

}  // namespace
}  // namespace zipengine
