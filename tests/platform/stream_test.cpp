/*
 * One shared scenario checks that memory and file streams agree on writing, seeking, short reads,
 * resizing and far positions. Further tests cover CopyFrom and LoadFromStream between memory
 * streams, and the exceptions OpenFileStream raises on a drive mapped into a temporary prefix.
 * File streams come from OpenFileStream with fmCreate, so each starts empty.
 */
#include "platform/stream.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/exception.h"
#include "platform/file_system.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

// Every stream kind must behave the same for the engine; run one scenario over each.
void ExerciseStream(TStream& stream) {
    EXPECT_EQ(stream.Size(), 0);
    stream.WriteBuffer("hello world", 11);
    EXPECT_EQ(stream.Position(), 11);
    stream.SetPosition(6);
    // An overwrite at 6 of 6 bytes runs one past the old end, so the size grows from 11 to 12.
    stream.WriteBuffer("WORLD!", 6);
    EXPECT_EQ(stream.Size(), 12);
    // From the end of 12, -6 gives 6; then +2 from the current position gives 8.
    EXPECT_EQ(stream.Seek(-6, TSeekOrigin::soEnd), 6);
    EXPECT_EQ(stream.Seek(2, TSeekOrigin::soCurrent), 8);
    stream.SetPosition(0);
    char buffer[16] = {};
    // Read returns the bytes it got (12 of 16), and 0 at the end; ReadBuffer raises EReadError
    // when it cannot fill the request.
    EXPECT_EQ(stream.Read(buffer, 16), 12);
    EXPECT_EQ(std::string(buffer, 12), "hello WORLD!");
    EXPECT_EQ(stream.Read(buffer, 1), 0);
    EXPECT_THROW(stream.ReadBuffer(buffer, 1), EReadError);

    stream.SetSize(5);
    EXPECT_EQ(stream.Size(), 5);
    // The position was past the new end, so it is pulled back to the size, 5.
    EXPECT_EQ(stream.Position(), 5);
    stream.SetSize(8);  // grows with zeros
    stream.SetPosition(0);
    stream.ReadBuffer(buffer, 8);
    EXPECT_EQ(std::string(buffer, 8), std::string("hello\0\0\0", 8));

    // Positions past 4 GiB work (sparse for files).
    const int64_t far = (int64_t{1} << 32) + 10;
    // Only non-memory streams take the far write.
    if (dynamic_cast<TMemoryStream*>(&stream) == nullptr) {
        stream.SetPosition(far);
        stream.WriteBuffer("z", 1);
        EXPECT_EQ(stream.Size(), far + 1);
    }
}

TEST(Streams, MemoryStreamBehavesLikeAStream) {
    TMemoryStream stream;
    ExerciseStream(stream);
}

TEST(Streams, FileStreamBehavesLikeAStream) {
    testsupport::TempWinePrefix prefix;
    prefix.MapNewDrive('C');
    auto file = OpenFileStream("C:\\stream.bin", fmCreate);
    EXPECT_EQ(file->FileName(), "C:\\stream.bin");
    ExerciseStream(*file);
    file->Flush();
}

TEST(Streams, CopyAndLoad) {
    TMemoryStream source;
    std::string data(3'000'000, 'x');
    // Multiplying by 7 makes each byte depend on its offset, so a chunk copied to the wrong place
    // fails the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    source.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));

    TMemoryStream copy;
    source.SetPosition(0);
    EXPECT_EQ(copy.CopyFrom(source, source.Size()), static_cast<int64_t>(data.size()));
    EXPECT_EQ(std::string(copy.Bytes().begin(), copy.Bytes().end()), data);

    // A count of 0 copies nothing, wherever the source stands.
    for (int64_t at : {int64_t{0}, int64_t{10}, source.Size()}) {
        source.SetPosition(at);
        TMemoryStream none;
        EXPECT_EQ(none.CopyFrom(source, 0), 0);
        EXPECT_EQ(none.Size(), 0);
        EXPECT_EQ(source.Position(), at);
    }

    source.SetPosition(10);
    TMemoryStream part;
    // The copy takes bytes 10 to 14 and leaves the source at 15.
    part.CopyFrom(source, 5);
    EXPECT_EQ(std::string(part.Bytes().begin(), part.Bytes().end()), data.substr(10, 5));
    TMemoryStream tooShort;
    // From position 15 only 2,999,985 bytes remain, fewer than asked for, so CopyFrom raises
    // EReadError.
    EXPECT_THROW(tooShort.CopyFrom(source, static_cast<int64_t>(data.size())), EReadError);

    TMemoryStream loaded;
    // The source sits at its end after being written, yet all 5 bytes are loaded, and the loaded
    // stream starts at position 0.
    loaded.LoadFromStream(part);
    EXPECT_EQ(loaded.Size(), 5);
    EXPECT_EQ(loaded.Position(), 0);
}

TEST(Streams, OpeningFailuresNameTheFile) {
    testsupport::TempWinePrefix prefix;
    prefix.MapNewDrive('C');
    try {
        OpenFileStream("C:\\missing.dat", fmOpenRead);
        FAIL() << "opened a missing file";
    } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message().find("C:\\missing.dat"), std::string::npos) << e.Message();
        EXPECT_EQ(e.ClassName(), "EFOpenError");
    }
    // A missing folder and an unmapped drive both fail a create; a drive root cannot be opened as
    // a file.
    EXPECT_THROW(OpenFileStream("C:\\NoFolder\\new.dat", fmCreate), EFCreateError);
    EXPECT_THROW(OpenFileStream("Q:\\new.dat", fmCreate), EFCreateError);
    EXPECT_THROW(OpenFileStream("C:\\", fmOpenRead), EFOpenError);
}

}  // namespace
}  // namespace platform
