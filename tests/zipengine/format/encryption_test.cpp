/*
 * Covers the traditional ZIP encryption helpers. InitKeys starts from three fixed keys and feeds
 * each password byte through UpdateKeys. EncryptBuffer encrypts a range of a buffer in place and
 * advances the keys it is given, so one call over a buffer and two calls over the same buffer
 * split in two give the same bytes. The last test builds a one-entry stored archive by hand around
 * encrypted data. Info-ZIP's unzip must extract it with the password and fail with a wrong one.
 */
#include "zipengine/format/encryption.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/temp_prefix.h"
#include "zipengine/format/crc32.h"

namespace zipengine {
namespace {

TEST(Encryption, KeysStartFromThePassword) {
    TEncryptionKeys empty = InitKeys("");
    // An empty password leaves the fixed starting keys unchanged.
    EXPECT_EQ(empty.Key0, 0x12345678u);
    EXPECT_EQ(empty.Key1, 0x23456789u);
    EXPECT_EQ(empty.Key2, 0x34567890u);

    // Starting from the same keys by hand shows that InitKeys is UpdateKeys applied to each
    // password byte in order.
    TEncryptionKeys byHand{0x12345678, 0x23456789, 0x34567890};
    for (char c : std::string("secret")) UpdateKeys(byHand, static_cast<uint8_t>(c));
    TEncryptionKeys keys = InitKeys("secret");
    EXPECT_EQ(keys.Key0, byHand.Key0);
    EXPECT_EQ(keys.Key1, byHand.Key1);
    EXPECT_EQ(keys.Key2, byHand.Key2);
}

TEST(Encryption, OneCallAndTwoCallsGiveTheSameBytes) {
    std::vector<uint8_t> plain(100);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 31 + 7);

    std::vector<uint8_t> once = plain;
    TEncryptionKeys keysOnce = InitKeys("pw");
    // The arguments are the length, the starting offset and the buffer; encryption happens in
    // place.
    EncryptBuffer(static_cast<int64_t>(once.size()), 0, once.data(), keysOnce);

    std::vector<uint8_t> twice = plain;
    TEncryptionKeys keysTwice = InitKeys("pw");
    EncryptBuffer(12, 0, twice.data(), keysTwice);
    // The second call starts at offset 12 and continues with the keys the first call advanced.
    EncryptBuffer(88, 12, twice.data(), keysTwice);
    EXPECT_EQ(once, twice);
    EXPECT_NE(once, plain);

    std::vector<uint8_t> untouched = plain;
    // A length of 0 changes nothing, even with keys that have already been used.
    EncryptBuffer(0, 5, untouched.data(), keysOnce);
    EXPECT_EQ(untouched, plain);
}

// Little-endian writers for the hand-made archive below.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

// One stored entry, encrypted with our keys, read back by Info-ZIP's unzip.
TEST(Encryption, InfoZipDecryptsAnEntryEncryptedWithOurKeys) {
    const std::string name = "secret.txt";
    const std::string content = "Tallyport data, encrypted the traditional way.\n";
    const uint32_t crc =
        ~UpdateCrc32(0xFFFFFFFF, content.data(), static_cast<int64_t>(content.size()));

    // The 12-byte header that comes before the encrypted data: ten arbitrary bytes, then the CRC's
    // two high bytes, which a reader checks after decrypting to tell a right password from a wrong
    // one.
    std::vector<uint8_t> data = {1,
                                 2,
                                 3,
                                 4,
                                 5,
                                 6,
                                 7,
                                 8,
                                 9,
                                 10,
                                 static_cast<uint8_t>(crc >> 16),
                                 static_cast<uint8_t>(crc >> 24)};
    data.insert(data.end(), content.begin(), content.end());
    TEncryptionKeys keys = InitKeys("s3cr3t");
    // Header and content are encrypted as one run, so the keys go on from the header into the
    // content.
    EncryptBuffer(static_cast<int64_t>(data.size()), 0, data.data(), keys);

    std::vector<uint8_t> zip;
    // Writes a local header, or, with central set, a central header, which adds version made by
    // and, after the name and extra lengths, the comment length, disk, attributes and local header
    // offset.
    auto header = [&](bool central) {
        Put32(zip, central ? 0x02014B50 : 0x04034B50);
        if (central) Put16(zip, 20);
        Put16(zip, 20);  // version needed
        Put16(zip, 1);   // encrypted
        Put16(zip, 0);   // stored
        // Modification time.
        Put16(zip, 0);
        Put16(zip, 0x5921);  // 2024-09-01
        Put32(zip, crc);
        // The compressed size counts the 12-byte header, so it is 12 more than the content size.
        Put32(zip, static_cast<uint32_t>(data.size()));
        Put32(zip, static_cast<uint32_t>(content.size()));
        Put16(zip, static_cast<uint16_t>(name.size()));
        Put16(zip, 0);
        if (central) {
            Put16(zip, 0);
            Put16(zip, 0);
            Put16(zip, 0);
            Put32(zip, 0x20);
            Put32(zip, 0);  // local header offset
        }
        zip.insert(zip.end(), name.begin(), name.end());
    };
    header(false);
    zip.insert(zip.end(), data.begin(), data.end());
    // The directory starts right after the local header, the name and the data.
    uint32_t directoryStart = static_cast<uint32_t>(zip.size());
    header(true);
    uint32_t directorySize = static_cast<uint32_t>(zip.size()) - directoryStart;
    // End record: signature, both 16-bit disk numbers as one zero 32-bit write, entries on this
    // disk and in total, directory size and offset, and a comment length of 0.
    Put32(zip, 0x06054B50);
    Put32(zip, 0);
    Put16(zip, 1);
    Put16(zip, 1);
    Put32(zip, directorySize);
    Put32(zip, directoryStart);
    Put16(zip, 0);

    testsupport::TempDir folder;
    std::string archive = folder.Path() + "/encrypted.zip";
    testsupport::WriteFile(archive, std::string(zip.begin(), zip.end()));
    // -p sends the extracted entry to stdout, and stderr is dropped, so the output holds only the
    // content.
    std::string command = "unzip -P s3cr3t -p '" + archive + "' " + name + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 256> buffer{};
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    // pclose returns unzip's exit status, and 0 means success.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(output, content);

    std::string wrong = "unzip -P wrong -p '" + archive + "' >/dev/null 2>&1";
    // With a wrong password unzip must exit non-zero.
    EXPECT_NE(std::system(wrong.c_str()), 0);
}

}  // namespace
}  // namespace zipengine
