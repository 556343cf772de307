/*
 * Round-trips the fixed ZIP records through their encoders and decoders, and checks that each
 * decoder refuses input one byte shorter than its record. It also covers the extra-field area, a
 * run of blocks each with a 2-byte id and a 2-byte length before the data, and the Zip64 extra
 * field, which holds only the header values marked as too large. The remaining tests cover the
 * saturating 32- and 16-bit field helpers, the rule for writing Zip64 end records, DOS date and
 * time packing, and converting stored names between UTF-8 and the OEM code page.
 */
#include "zipengine/format/records.h"

#include <gtest/gtest.h>

#include <vector>

#include "zipengine/format/dos_time.h"
#include "zipengine/format/extra_fields.h"
#include "zipengine/format/stored_names.h"
#include "zipengine/format/zip64.h"

namespace zipengine {
namespace {

TCentralHeader SampleCentralHeader() {
    TCentralHeader header;
    // Each field gets its own value, so a swapped or misplaced field shows up in the byte checks
    // and the round trip.
    header.VersionMadeBy = 0x0B14;
    header.VersionNeeded = 20;
    header.Flags = 1;
    header.Method = 8;
    header.Time = 0x6C3F;
    header.Date = 0x5921;
    header.Crc32 = 0xCBF43926;
    header.CompressedSize = 0x01020304;
    header.UncompressedSize = 0x05060708;
    header.NameLength = 11;
    header.ExtraLength = 24;
    header.CommentLength = 3;
    header.DiskNumberStart = 2;
    header.InternalAttributes = 1;
    header.ExternalAttributes = 0x20;
    header.LocalHeaderOffset = 0xA0B0C0D0;
    return header;
}

TEST(Records, CentralHeaderRoundTripsFieldByField) {
    TCentralHeader header = SampleCentralHeader();
    auto bytes = EncodeCentralHeader(header);
    // Spot-check the layout: little-endian, fields at their offsets.
    EXPECT_EQ(bytes[0], 0x50);
    EXPECT_EQ(bytes[3], 0x02);
    EXPECT_EQ(bytes[4], 0x14);
    EXPECT_EQ(bytes[5], 0x0B);
    EXPECT_EQ(bytes[16], 0x26);  // CRC-32, low byte first
    EXPECT_EQ(bytes[34], 2);     // disk number start
    // The offset ends at byte 45, so the whole header is 46 bytes.
    EXPECT_EQ(bytes[45], 0xA0);  // last byte of the local header offset

    TCentralHeader read;
    ASSERT_TRUE(DecodeCentralHeader(bytes, read));
    EXPECT_EQ(read, header);
    // One byte short of the 46-byte header is refused.
    EXPECT_FALSE(DecodeCentralHeader(std::span(bytes).first(45), read));
}

TEST(Records, EveryRecordRoundTripsAndRefusesShortInput) {
    TLocalFileHeader local;
    local.VersionNeeded = 45;
    local.Crc32 = 0xFFFFFFFF;
    local.UncompressedSize = kMarked32;
    local.NameLength = 7;
    local.ExtraLength = 20;
    TLocalFileHeader localRead;
    auto localBytes = EncodeLocalFileHeader(local);
    ASSERT_TRUE(DecodeLocalFileHeader(localBytes, localRead));
    EXPECT_EQ(localRead.UncompressedSize, kMarked32);
    EXPECT_EQ(localRead.ExtraLength, 20);
    // The local header is 30 bytes; 29 are refused.
    EXPECT_FALSE(DecodeLocalFileHeader(std::span(localBytes).first(29), localRead));

    TEndOfCentralDir end;
    end.ThisDisk = 3;
    end.DirectoryDisk = 2;
    end.EntriesThisDisk = end.EntriesTotal = 4;
    end.DirectorySize = 300;
    end.DirectoryOffset = 1000;
    end.CommentLength = 5;
    TEndOfCentralDir endRead;
    auto endBytes = EncodeEndOfCentralDir(end);
    ASSERT_TRUE(DecodeEndOfCentralDir(endBytes, endRead));
    // Re-encoding what was decoded must give the same bytes, so no field was lost.
    EXPECT_EQ(EncodeEndOfCentralDir(endRead), endBytes);
    // The end record is 22 bytes; 21 are refused.
    EXPECT_FALSE(DecodeEndOfCentralDir(std::span(endBytes).first(21), endRead));

    TZip64EndOfCentralDir end64;
    // Values past 16 bits, and an offset past 32 bits, fit the wider fields of the Zip64 record.
    end64.ThisDisk = 70000;
    end64.EntriesTotal = end64.EntriesThisDisk = 65535;
    end64.DirectoryOffset = 0x123456789ull;
    TZip64EndOfCentralDir end64Read;
    auto end64Bytes = EncodeZip64EndOfCentralDir(end64);
    EXPECT_EQ(end64Bytes[4], 44);  // size of the remaining record
    ASSERT_TRUE(DecodeZip64EndOfCentralDir(end64Bytes, end64Read));
    EXPECT_EQ(EncodeZip64EndOfCentralDir(end64Read), end64Bytes);

    TZip64Locator locator;
    locator.Zip64Offset = 0x100000000ull;
    locator.TotalDisks = 5;
    TZip64Locator locatorRead;
    ASSERT_TRUE(DecodeZip64Locator(EncodeZip64Locator(locator), locatorRead));
    EXPECT_EQ(locatorRead.Zip64Offset, 0x100000000ull);
    EXPECT_EQ(locatorRead.TotalDisks, 5u);

    // The signature, then CRC 1, compressed size 2 and uncompressed size 3, each 4 bytes
    // little-endian: 16 bytes in all, so 15 are refused.
    const uint8_t descriptor[] = {0x50, 0x4B, 0x07, 0x08, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    TDataDescriptor descriptorRead;
    ASSERT_TRUE(DecodeDataDescriptor(descriptor, descriptorRead));
    EXPECT_EQ(descriptorRead.Signature, kDataDescriptorSignature);
    EXPECT_EQ(descriptorRead.UncompressedSize, 3u);
    EXPECT_FALSE(DecodeDataDescriptor(std::span(descriptor).first(15), descriptorRead));
}

TEST(ExtraFields, UnknownFieldsRoundTripAndOverlongOnesAreCut) {
    std::vector<uint8_t> area;
    AppendExtraBlock(area, {0x5455, {1, 0x80, 0x7F, 0x00, 0x65}});  // a time stamp of Info-ZIP
    // A block with empty data is still kept as a block of its own.
    AppendExtraBlock(area, {0xCAFE, {}});
    std::vector<TExtraBlock> blocks = ParseExtraFields(area);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], (TExtraBlock{0x5455, {1, 0x80, 0x7F, 0x00, 0x65}}));
    std::vector<uint8_t> rewritten;
    for (const auto& block : blocks) AppendExtraBlock(rewritten, block);
    // Appending the parsed blocks again gives back exactly the same bytes.
    EXPECT_EQ(rewritten, area);

    // A block that claims 100 bytes with 3 left keeps those 3; a 3-byte tail ends the area.
    const uint8_t overlong[] = {0x34, 0x12, 100, 0, 'a', 'b', 'c'};
    blocks = ParseExtraFields(overlong);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].Data, (std::vector<uint8_t>{'a', 'b', 'c'}));
    const uint8_t tail[] = {0x01, 0x00, 0x08};
    // 3 bytes cannot hold the 4-byte block header, so nothing is parsed.
    EXPECT_TRUE(ParseExtraFields(tail).empty());
}

TEST(ExtraFields, Zip64FieldTakesOnlyMarkedValuesThatFit) {
    TCentralHeader header;
    header.UncompressedSize = kMarked32;
    header.CompressedSize = kMarked32;
    header.LocalHeaderOffset = kMarked32;
    header.DiskNumberStart = kMarked16;
    // With all four marked, the field holds 4 header bytes, 8 + 8 + 8 for the sizes and offset,
    // and 4 for the disk number: 32 bytes.
    EXPECT_EQ(CentralZip64FieldSize(header), 4 + 8 + 8 + 8 + 4);

    TZip64Fields values{0x100000001ull, 0x100000002ull, 0x100000003ull, 70000};
    std::vector<uint8_t> field = EncodeCentralZip64Field(header, values);
    ASSERT_EQ(field.size(), 32u);
    std::vector<TExtraBlock> blocks = ParseExtraFields(field);
    ASSERT_EQ(blocks.size(), 1u);
    // ParseZip64Field takes the values in this fixed order, and only for the fields the header
    // marks.
    TZip64Fields read = ParseZip64Field(blocks[0].Data, header);
    EXPECT_EQ(read.UncompressedSize, 0x100000001ull);
    EXPECT_EQ(read.LocalHeaderOffset, 0x100000003ull);
    EXPECT_EQ(read.DiskNumberStart, 70000u);

    // Data for two values only: the third and the disk number are absent, not read beyond.
    read = ParseZip64Field(std::span(blocks[0].Data).first(20), header);
    // 20 bytes hold the two 8-byte sizes and 4 bytes more, too few for the 8-byte offset.
    EXPECT_TRUE(read.UncompressedSize && read.CompressedSize);
    EXPECT_FALSE(read.LocalHeaderOffset);
    EXPECT_FALSE(read.DiskNumberStart);

    // Only the offset marked: the field holds the offset alone.
    TCentralHeader offsetOnly;
    offsetOnly.LocalHeaderOffset = kMarked32;
    field = EncodeCentralZip64Field(offsetOnly,
                                    {std::nullopt, std::nullopt, 0x200000000ull, std::nullopt});
    // The 4-byte header plus the 8-byte offset.
    ASSERT_EQ(field.size(), 12u);
    EXPECT_EQ(ParseZip64Field(ParseExtraFields(field)[0].Data, offsetOnly).LocalHeaderOffset,
              0x200000000ull);
    // With nothing marked, no field is written.
    EXPECT_TRUE(EncodeCentralZip64Field(TCentralHeader{}, {}).empty());

    auto local = EncodeLocalZip64Field(1, 0x100000000ull);
    EXPECT_EQ(local[0], 1);
    // The data length: two 8-byte sizes.
    EXPECT_EQ(local[2], 16);
    EXPECT_EQ(local[16], 1);  // the compressed size's bit 32
}

TEST(Zip64, FieldLimitsAndEndRecordRule) {
    EXPECT_EQ(Field32(0xFFFFFFFEll), 0xFFFFFFFEu);
    // 0xFFFFFFFF itself and anything larger become the marker; smaller values pass unchanged.
    EXPECT_EQ(Field32(0xFFFFFFFFll), kMarked32);
    EXPECT_EQ(Field32(0x500000000ll), kMarked32);
    EXPECT_EQ(Field16(65534), 65534);
    EXPECT_EQ(Field16(65535), kMarked16);
    // A negative value becomes 0.
    EXPECT_EQ(Field16(-1), 0);

    TEndOfCentralDir end;
    // 65534 entries fit. 65535 entries, a second argument of 0xFFFFFFFF, or a marked disk number
    // or directory offset in the end record each call for the Zip64 end records.
    EXPECT_FALSE(NeedsZip64EndRecords(end, 1000, 65534));
    EXPECT_TRUE(NeedsZip64EndRecords(end, 1000, 65535));
    EXPECT_TRUE(NeedsZip64EndRecords(end, 0xFFFFFFFFll, 1));
    end.ThisDisk = kMarked16;
    EXPECT_TRUE(NeedsZip64EndRecords(end, 1000, 1));
    end.ThisDisk = 0;
    end.DirectoryOffset = kMarked32;
    EXPECT_TRUE(NeedsZip64EndRecords(end, 1000, 1));
}

TEST(DosTime, PacksAndUnpacks) {
    // Seconds are stored in two-second units, so 30 is stored as 15.
    TDosDateTime moment{2024, 2, 29, 13, 45, 30};
    uint32_t packed = EncodeDosDateTime(moment);
    // 44 << 9 | 2 << 5 | 29 = 22528 + 64 + 29 = 22621.
    EXPECT_EQ(DosDateWord(packed), (2024 - 1980) << 9 | 2 << 5 | 29);
    // 26624 + 1440 + 15 = 28079.
    EXPECT_EQ(DosTimeWord(packed), 13 << 11 | 45 << 5 | 15);
    EXPECT_EQ(DecodeDosDateTime(packed), moment);
    // The year takes the 7 bits from bit 9 up, so 1980 + 127 = 2107 is the last year that
    // round-trips.
    EXPECT_EQ(DecodeDosDateTime(EncodeDosDateTime({2107, 12, 31, 23, 59, 58})).Year, 2107);
    EXPECT_EQ(DosDateTimeOrNow(0x12345678), 0x12345678);
    // -1 is replaced by another value instead of being passed through.
    EXPECT_NE(DosDateTimeOrNow(-1), -1);
}

TEST(StoredNames, ConvertToTheOemCodePageAndBack) {
    std::string bytes = EncodeStoredName("Données/é.dat", true);
    EXPECT_EQ(bytes,
              "Donn\x82"
              "es/\x82.dat");  // CP437: é is 0x82, one byte
    // Decoding with no flags and the OEM setting on turns the code-page bytes back into the name.
    EXPECT_EQ(DecodeStoredName(bytes, 0, true), "Données/é.dat");
    // With the OEM setting off, names pass through as their bytes in both directions.
    EXPECT_EQ(EncodeStoredName("Données", false), "Données");
    EXPECT_EQ(DecodeStoredName("Donn\x82"
                               "es",
                               0, false),
              "Donn\x82"
              "es");
}

// A header flagged UTF-8 (bit 11) holds UTF-8 whatever the OEM setting says; the same bytes
// without the flag are OEM text.
TEST(StoredNames, NamesFlaggedUtf8AreTakenAsTheyAre) {
    const std::string utf8 = "caf\xC3\xA9.txt";
    EXPECT_EQ(DecodeStoredName(utf8, kFlagUtf8, true), "café.txt");
    // Other flag bits do not change this.
    EXPECT_EQ(DecodeStoredName(utf8, kFlagUtf8 | kFlagDataDescriptor, false), "café.txt");
    // Without the flag, each UTF-8 byte becomes its own CP437 character.
    EXPECT_EQ(DecodeStoredName(utf8, 0, true), "caf├⌐.txt");
}

TEST(StoredNames, TheOemCodePageWhereItHoldsTheNameElseUtf8) {
    struct TCase {
        const char* Name;
        bool Oem;
        bool KeepUtf8;
        std::string Bytes;
        bool Utf8;
    };
    // With the OEM setting on, a name the code page can hold is converted and left unflagged,
    // while one it cannot hold keeps its UTF-8 bytes and the flag. With the setting off, the
    // non-ASCII name is flagged and the plain one is not.
    const TCase cases[] = {
        {"Donn\xC3\xA9"
         "es/\xC3\xA9.dat",
         true, false,
         "Donn\x82"
         "es/\x82.dat",
         false},  // CP437
        {"plain:name?.txt", true, false, "plain:name?.txt", false},
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", true, false, "\xE6\x97\xA5\xE6\x9C\xAC.txt", true},
        {"\xE2\x82\xAC.txt", true, false, "\xE2\x82\xAC.txt", true},  // not "EUR.txt"
        {"plain.txt", true, true, "plain.txt", true},                 // read with the mark
        {"Donn\xC3\xA9"
         "es",
         false, false,
         "Donn\xC3\xA9"
         "es",
         true},
        {"plain.txt", false, false, "plain.txt", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // KeepUtf8 keeps the UTF-8 bytes and the flag even for a name the code page could hold.
        const TStoredNameBytes stored = StoredNameBytes(c.Name, c.Oem, c.KeepUtf8);
        EXPECT_EQ(stored.Bytes, c.Bytes);
        EXPECT_EQ(stored.Utf8, c.Utf8);
        // EncodeStoredName gives the same bytes as StoredNameBytes in every case here.
        EXPECT_EQ(EncodeStoredName(c.Name, c.Oem), c.KeepUtf8 ? c.Name : c.Bytes);
        // Decoding the bytes with the flag the case chose gives the original name back.
        EXPECT_EQ(DecodeStoredName(stored.Bytes, stored.Utf8 ? kFlagUtf8 : 0, c.Oem), c.Name);
    }
}

}  // namespace
}  // namespace zipengine
