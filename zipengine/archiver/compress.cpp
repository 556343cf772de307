// Compressing one entry's data: the block loop, deflate through zlib, the CRC-32 and the
// traditional encryption.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/exception.h"
#include "platform/random.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/archiver/compression_error.h"
#include "zipengine/directory/dir_item.h"
#include "zipengine/format/crc32.h"
#include "zipengine/format/encryption.h"
#include "zipengine/format/records.h"
#include "zipengine/util/errors.h"

namespace zipengine {

namespace {

constexpr int kWindowBits = 15;  // a zlib-wrapped stream: its wrapper is cut off by hand
constexpr int kMemLevel = 8;
constexpr int64_t kZlibHeaderSize = 2;
constexpr int64_t kZlibTrailerSize = 4;
constexpr int64_t kEncryptionHeaderSize = 12;
constexpr int kRandomHeaderBytes = 10;

voidpf ZeroedAlloc(voidpf, uInt items, uInt size) {
    return std::calloc(items, size);
}
void FreeZeroed(voidpf, voidpf address) {
    std::free(address);
}

// The deflate stream of one entry. deflateEnd runs exactly once, on whichever way the entry
// ends.
class TDeflater {
public:
    explicit TDeflater(int level) {
        FStream.zalloc = ZeroedAlloc;
        FStream.zfree = FreeZeroed;
        FStream.opaque = nullptr;
        if (deflateInit2(&FStream, level, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) !=
            Z_OK) {
            throw ECompressionError();
        }
        FOpen = true;
    }
    ~TDeflater() {
        if (FOpen) deflateEnd(&FStream);
    }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    z_stream& Stream() { return FStream; }
    // Ends the stream now and answers deflateEnd's result.
    int End() {
        FOpen = false;
        return deflateEnd(&FStream);
    }

private:
    z_stream FStream{};
    bool FOpen = false;
};

// Room for the deflated form of `length` bytes: enough for one call in every case seen, and
// CompressBlock grows it should deflate still ask for more.
size_t OutputCapacity(int64_t length) {
    return static_cast<size_t>((length + length / 10 + 12 + 255) & ~int64_t{255});
}

// Deflates one block of input into output, with a sync flush, or to the end of the stream for
// the last block; answers the bytes produced at the start of output.
int64_t CompressBlock(TDeflater& deflater, uint8_t* input, int64_t length, bool last,
                      std::vector<uint8_t>& output) {
    z_stream& stream = deflater.Stream();
    stream.next_in = input;
    stream.avail_in = static_cast<uInt>(length);
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    size_t produced = 0;
    for (;;) {
        stream.next_out = output.data() + produced;
        stream.avail_out = static_cast<uInt>(output.size() - produced);
        const int result = deflate(&stream, flush);
        if (result < 0) throw ECompressionError();
        produced = output.size() - stream.avail_out;
        if (last ? result == Z_STREAM_END : stream.avail_out != 0) break;
        output.resize(output.size() * 2);
    }
    return static_cast<int64_t>(produced);
}

// Reads until count bytes are in or the source ends; a failing read raises with its cause.
int64_t ReadFully(platform::TStream& source, uint8_t* buffer, int64_t count) {
    int64_t got = 0;
    while (got < count) {
        const int64_t n = source.Read(buffer + got, count - got);
        if (n <= 0) break;
        got += n;
    }
    return got;
}

}  // namespace

bool TZFBaseArchiver::CompressItemData(platform::TStream& source, platform::TStream& dest,
                                       TDirItem& item) {
    return CompressItemData(source, dest, item,
                            std::max<int64_t>(source.Size() - source.Position(), 0));
}

bool TZFBaseArchiver::CompressItemData(platform::TStream& source, platform::TStream& dest,
                                       TDirItem& item, int64_t size) {
    TCentralHeader header = item.Header;
    const int64_t start = source.Position();
    const int64_t blockSize = BlockBufferSize(item.CompressionMode);
    const bool encrypt = !item.Password.empty();
    const bool deflated = header.Method == kMethodDeflated;
    const auto operation = static_cast<TZFProcessOperation>(item.EntryAction);

    std::vector<uint8_t> input(static_cast<size_t>(std::min(size, blockSize)));
    std::vector<uint8_t> output(deflated ? OutputCapacity(std::min(size, blockSize)) : 0);
    TDeflater deflater(item.CompressionMode);

    int64_t bytesRead = 0;
    int64_t bytesWritten = 0;
    uint32_t crc = 0xFFFFFFFF;
    uint32_t prePassCrc = 0;
    TEncryptionKeys keys{};
    if (encrypt) {
        // The header of the encrypted data carries the CRC, so it is known before any data.
        for (int64_t done = 0; done < size;) {
            const int64_t wanted = std::min(blockSize, size - done);
            const int64_t got = ReadFully(source, input.data(), wanted);
            crc = UpdateCrc32(crc, input.data(), got);
            done += got;
            if (got < wanted) break;
        }
        prePassCrc = ~crc;
        crc = 0xFFFFFFFF;
        source.SetPosition(start);
        keys = InitKeys(item.Password);
        uint8_t encryptionHeader[kEncryptionHeaderSize];
        platform::SystemRandomBytes(encryptionHeader, kRandomHeaderBytes);
        encryptionHeader[10] = static_cast<uint8_t>(prePassCrc >> 16);
        encryptionHeader[11] = static_cast<uint8_t>(prePassCrc >> 24);
        EncryptBuffer(kEncryptionHeaderSize, 0, encryptionHeader, keys);
        if (dest.Write(encryptionHeader, kEncryptionHeaderSize) != kEncryptionHeaderSize) {
            throw EZFException::CreateFmt(neInvalidCompressedSize, this, {size, bytesRead});
        }
        bytesWritten = kEncryptionHeaderSize;
    }

    FPass.FileBytesTotal = static_cast<double>(size);
    while (bytesRead < size) {
        FPass.FileBytesDone = static_cast<double>(bytesRead);
        const double fileShare = FPass.FileBytesDone / FPass.FileBytesTotal;
        if (FileProgressCancelled(item.SourceFileName, fileShare * 100, operation, ppProcess)) {
            break;
        }
        const double share =
            FPass.FilesTotal > 0 ? (fileShare + FPass.FilesDone) / FPass.FilesTotal : fileShare;
        FPass.OverallProgress = std::clamp(share * 100, FPass.OverallProgress, 100.0);
        if (OverallProgressCancelled(FPass.OverallProgress, operation, ppProcess)) break;

        const int64_t length = std::min(blockSize, size - bytesRead);
        const bool last = length == size - bytesRead;
        if (ReadFully(source, input.data(), length) < length) break;
        crc = UpdateCrc32(crc, input.data(), length);

        uint8_t* out = input.data();
        int64_t outLength = length;
        if (deflated) {
            outLength = CompressBlock(deflater, input.data(), length, last, output);
            out = output.data();
            // What reaches the archive is raw deflate data: zlib's header and Adler-32 go.
            if (bytesRead == 0) {
                out += kZlibHeaderSize;
                outLength -= kZlibHeaderSize;
            }
            if (last) outLength -= kZlibTrailerSize;
            outLength = std::max<int64_t>(outLength, 0);
        }
        if (encrypt) EncryptBuffer(outLength, 0, out, keys);

        if (dest.Write(out, outLength) < outLength) break;  // the medium is full
        bytesRead += length;
        bytesWritten += outLength;
    }

    const int endResult = deflater.End();
    // A stream left before its end reports that as Z_DATA_ERROR; the short count says more.
    const bool leftEarly = bytesRead < size;
    if (!FPass.Cancel && endResult < 0 && !(leftEarly && endResult == Z_DATA_ERROR)) {
        throw ECompressionError();
    }

    if (!leftEarly && encrypt && ~crc != prePassCrc) {
        // The file changed between the two readings: the header holds a CRC that is not the
        // data's.
        throw EZFException::CreateFmt(neInvalidCompressedSize, this, {size, bytesRead});
    }
    if (!leftEarly) {
        const bool always = Zip64Mode() == zmAlways;
        if (bytesWritten >= int64_t{kMarked32} || always) {
            item.Zip64 = true;
            header.CompressedSize = kMarked32;
            item.Zip64CompressedSize = bytesWritten;
        } else {
            header.CompressedSize = static_cast<uint32_t>(bytesWritten);
        }
        if (size >= int64_t{kMarked32} || always) {
            item.Zip64 = true;
            header.UncompressedSize = kMarked32;
            item.Zip64UncompressedSize = size;
        } else {
            header.UncompressedSize = static_cast<uint32_t>(size);
        }
        header.Crc32 = ~crc;
        if (item.Zip64 && Zip64Mode() == zmDisabled) {
            throw EZFException::CreateFmt(neZip64NeededAfterStore, this, {item.SourceFileName});
        }
        if (size == 0) header.Method = kMethodStored;
        item.Header = header;
        return true;
    }
    if (FPass.Cancel) return false;
    throw EZFException::CreateFmt(neInvalidCompressedSize, this, {size, bytesRead});
}

}  // namespace zipengine
