// Compressing one entry's data: the block loop, deflate through a pool of threads, the CRC-32
// and the traditional encryption. The events, the reads and the writes stay on the calling
// thread; only the blocks' CRCs and deflate run on the pool's workers.
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/exception.h"
#include "platform/random.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/archiver/block_pipeline.h"
#include "zipengine/archiver/compression_error.h"
#include "zipengine/archiver/deflate_pool.h"
#include "zipengine/directory/dir_item.h"
#include "zipengine/format/crc32.h"
#include "zipengine/format/encryption.h"
#include "zipengine/format/records.h"
#include "zipengine/util/errors.h"

namespace zipengine {

namespace {

constexpr int64_t kEncryptionHeaderSize = 12;
constexpr int kRandomHeaderBytes = 10;
constexpr int kMaxCompressionThreads = 256;
constexpr uint8_t kMaxDeflateLevel = 9;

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

// The CRC-32 of `size` bytes of source from its position (of fewer when it ends early).
uint32_t CrcOfSource(platform::TStream& source, int64_t size, uint8_t* buffer, int64_t bufferSize) {
    uint32_t crc = 0xFFFFFFFF;
    for (int64_t done = 0; done < size;) {
        const int64_t wanted = std::min(bufferSize, size - done);
        const int64_t got = ReadFully(source, buffer, wanted);
        crc = UpdateCrc32(crc, buffer, got);
        done += got;
        if (got < wanted) break;
    }
    return ~crc;
}

// Where one entry's blocks go, in order: encrypted when the entry is, counted, and with the
// CRC-32 of the data they came from.
class TEntryOutput {
public:
    enum class TResult { trNothing, trWritten, trFull };

    explicit TEntryOutput(platform::TStream& dest) : FDest(dest) {}

    // Starts the keys from password and writes the 12-byte encryption header that carries crc;
    // false when the medium takes fewer bytes.
    bool StartEncryption(const std::string& password, uint32_t crc) {
        FEncrypt = true;
        FKeys = InitKeys(password);
        uint8_t header[kEncryptionHeaderSize];
        platform::SystemRandomBytes(header, kRandomHeaderBytes);
        header[10] = static_cast<uint8_t>(crc >> 16);
        header[11] = static_cast<uint8_t>(crc >> 24);
        EncryptBuffer(kEncryptionHeaderSize, 0, header, FKeys);
        if (FDest.Write(header, kEncryptionHeaderSize) != kEncryptionHeaderSize) return false;
        FBytesWritten = kEncryptionHeaderSize;
        return true;
    }

    // Writes the oldest block in flight once it is compressed (waiting for it when `wait` is
    // set) and frees it; a block that failed raises its failure here, in data order.
    TResult WriteOldest(TZFBlockPipeline& pipeline, bool wait) {
        TDeflateBlock* block = pipeline.Oldest(wait);
        if (block == nullptr) return TResult::trNothing;
        if (block->Failure) std::rethrow_exception(block->Failure);
        const auto length = static_cast<int64_t>(block->OutputLength);
        uint8_t* bytes = block->Output();
        if (FEncrypt) EncryptBuffer(length, 0, bytes, FKeys);
        if (FDest.Write(bytes, length) < length) return TResult::trFull;
        FCrc = FBytesDone == 0 ? block->Crc
                               : static_cast<uint32_t>(crc32_combine(
                                     FCrc, block->Crc, static_cast<z_off_t>(block->Length)));
        FBytesDone += static_cast<int64_t>(block->Length);
        FBytesWritten += length;
        pipeline.ReleaseOldest();
        return TResult::trWritten;
    }

    // Source bytes whose output is written; bytes written, the encryption header included.
    int64_t BytesDone() const { return FBytesDone; }
    int64_t BytesWritten() const { return FBytesWritten; }
    uint32_t Crc() const { return FCrc; }

private:
    platform::TStream& FDest;
    bool FEncrypt = false;
    TEncryptionKeys FKeys{};
    int64_t FBytesDone = 0;
    int64_t FBytesWritten = 0;
    uint32_t FCrc = 0;
};

using TResult = TEntryOutput::TResult;

// Reads `size` bytes of source into the pipeline's blocks and writes what they make through
// output, in data order. Stops when `cancelled` answers true (asked as each read block of
// readBlockSize bytes begins), at a short read, and when the medium is full. Unless cancelled,
// every block that was read is written, so that the output's count tells how far the data
// went.
template <typename Cancelled>
void PumpBlocks(platform::TStream& source, int64_t size, int64_t readBlockSize,
                TZFBlockPipeline& pipeline, TEntryOutput& output, Cancelled cancelled) {
    int64_t submitted = 0;
    bool full = false;  // the medium took fewer bytes than offered
    while (submitted < size && !full) {
        if (submitted % readBlockSize == 0 && cancelled(submitted)) return;
        while (!pipeline.HasFreeBlock() && !full) {
            full = output.WriteOldest(pipeline, true) == TResult::trFull;
        }
        if (full) return;
        TDeflateBlock& block = pipeline.NextBlock();
        const int64_t length = std::min(static_cast<int64_t>(kDeflateBlockSize), size - submitted);
        if (ReadFully(source, block.Data(), length) < length) break;
        pipeline.Submit(block, static_cast<size_t>(length), submitted + length == size);
        submitted += length;
        // What is finished goes out at once, so that few blocks wait.
        TResult result;
        while ((result = output.WriteOldest(pipeline, false)) == TResult::trWritten) {
        }
        full = result == TResult::trFull;
    }
    while (!full) {
        const TResult result = output.WriteOldest(pipeline, true);
        if (result == TResult::trNothing) return;
        full = result == TResult::trFull;
    }
}

// Puts the sizes of a stored entry into its header, in Zip64 form where they do not fit (or
// always, with zmAlways); native error 41 when Zip64 is needed and disabled.
void SetEntrySizes(const TZFBaseArchiver& archiver, TDirItem& item, TCentralHeader& header,
                   int64_t size, int64_t compressedSize) {
    const bool always = archiver.Zip64Mode() == zmAlways;
    if (compressedSize >= int64_t{kMarked32} || always) {
        item.Zip64 = true;
        header.CompressedSize = kMarked32;
        item.Zip64CompressedSize = compressedSize;
    } else {
        header.CompressedSize = static_cast<uint32_t>(compressedSize);
    }
    if (size >= int64_t{kMarked32} || always) {
        item.Zip64 = true;
        header.UncompressedSize = kMarked32;
        item.Zip64UncompressedSize = size;
    } else {
        header.UncompressedSize = static_cast<uint32_t>(size);
    }
    if (item.Zip64 && archiver.Zip64Mode() == zmDisabled) {
        throw EZFException::CreateFmt(neZip64NeededAfterStore, &archiver, {item.SourceFileName});
    }
}

}  // namespace

int TZFBaseArchiver::CompressionThreads() const {
    return FCompressionThreads;
}

void TZFBaseArchiver::SetCompressionThreads(int threads) {
    if (threads < 0 || threads > kMaxCompressionThreads) {
        throw platform::Exception(
            "Invalid number of compression threads: " + std::to_string(threads) + " (0 to " +
            std::to_string(kMaxCompressionThreads) + ")");
    }
    FCompressionThreads = threads;
}

TZFDeflatePool& TZFBaseArchiver::DeflatePool() {
    const int threads = FCompressionThreads != 0 ? FCompressionThreads : AvailableCores();
    if (FDeflatePool == nullptr || FDeflatePool->Threads() != threads) {
        FDeflatePool.reset();
        FDeflatePool = std::make_unique<TZFDeflatePool>(threads);
    }
    return *FDeflatePool;
}

bool TZFBaseArchiver::CompressItemData(platform::TStream& source, platform::TStream& dest,
                                       TDirItem& item) {
    return CompressItemData(source, dest, item,
                            std::max<int64_t>(source.Size() - source.Position(), 0));
}

bool TZFBaseArchiver::CompressItemData(platform::TStream& source, platform::TStream& dest,
                                       TDirItem& item, int64_t size) {
    // zlib refuses a level above 9: the entry fails before anything of it is written.
    if (item.CompressionMode > kMaxDeflateLevel) throw ECompressionError();
    TCentralHeader header = item.Header;
    const auto operation = static_cast<TZFProcessOperation>(item.EntryAction);

    // A second entry at once (from an event handler) gets blocks of its own.
    std::optional<TZFDeflatePool> ownPool;
    TZFDeflatePool* pool = &DeflatePool();
    if (pool->InUse()) pool = &ownPool.emplace(1);

    TEntryOutput output(dest);
    uint32_t prePassCrc = 0;
    if (!item.Password.empty()) {
        // The header of the encrypted data carries the CRC, so it is known before any data.
        const int64_t start = source.Position();
        prePassCrc = CrcOfSource(source, size, pool->Block(0).Data(), kDeflateBlockSize);
        source.SetPosition(start);
        if (!output.StartEncryption(item.Password, prePassCrc)) {
            throw EZFException::CreateFmt(neInvalidCompressedSize, this, {size, int64_t{0}});
        }
    }

    // Progress as each read block begins, from this thread: the same events whatever the
    // number of threads.
    FPass.FileBytesTotal = static_cast<double>(size);
    auto cancelled = [&](int64_t done) {
        FPass.FileBytesDone = static_cast<double>(done);
        const double fileShare = FPass.FileBytesDone / FPass.FileBytesTotal;
        if (FileProgressCancelled(item.SourceFileName, fileShare * 100, operation, ppProcess)) {
            return true;
        }
        const double share =
            FPass.FilesTotal > 0 ? (fileShare + FPass.FilesDone) / FPass.FilesTotal : fileShare;
        FPass.OverallProgress = std::clamp(share * 100, FPass.OverallProgress, 100.0);
        return OverallProgressCancelled(FPass.OverallProgress, operation, ppProcess);
    };

    TZFBlockPipeline pipeline(*pool, item.CompressionMode, header.Method == kMethodDeflated, size);
    PumpBlocks(source, size, BlockBufferSize(item.CompressionMode), pipeline, output, cancelled);

    const int64_t bytesRead = output.BytesDone();
    if (bytesRead == size && !item.Password.empty() && output.Crc() != prePassCrc) {
        // The file changed between the two readings: the header holds a CRC that is not the
        // data's.
        throw EZFException::CreateFmt(neInvalidCompressedSize, this, {size, bytesRead});
    }
    if (bytesRead == size) {
        SetEntrySizes(*this, item, header, size, output.BytesWritten());
        header.Crc32 = output.Crc();
        if (size == 0) header.Method = kMethodStored;
        item.Header = header;
        return true;
    }
    if (FPass.Cancel) return false;
    throw EZFException::CreateFmt(neInvalidCompressedSize, this, {size, bytesRead});
}

}  // namespace zipengine
