// The archiver's enumerations. Each is stored in one byte and its members count from 0 in the
// order written here, because the ordinals are what a form description stores and what the
// engine's records and tables are indexed by:
//
//     archiver.SetCompressionLevel(clMax);
//     archiver.SetSpanningMode(smSplitting);
//     archiver.SpanningOptions().SetVolumeSize(vsCustom);
//
// The enumerations are unscoped so that members read as the component's documentation names
// them; every member carries its type's prefix, so no two members share a name.
#pragma once

#include <cstdint>

namespace zipengine {

// How hard new entries are compressed; each level stands for a CompressionMode.
enum TZFCompressionLevel : uint8_t { clNone, clFastest, clNormal, clMax };

// The operation that an event or a directory entry is about.
enum TZFProcessOperation : uint8_t {
    poAdd,
    poMove,
    poDelete,
    poUpdate,
    poExtract,
    poTest,
    poRename,
    poChangeAttr,
    poChangeComment,
    poMakeSFX
};

// Where a progress event stands: once at the start, once per data block, once at the end.
enum TZFProgressPhase : uint8_t { ppStart, ppProcess, ppEnd };

// The failure hook's answer: repeat the file, leave it out, or stop the whole pass.
enum TZFAction : uint8_t { fxaRetry, fxaIgnore, fxaAbort };

// What to do when a file to add is already in the archive.
enum TZFOverwriteMode : uint8_t { omPrompt, omAlways, omNever, omIfNewer, omIfOlder };

// How source files are shared with other processes while they are read.
enum TZFFileShareMode : uint8_t {
    smShareCompat,
    smShareExclusive,
    smShareDenyWrite,
    smShareDenyRead,
    smShareDenyNone
};

// Which part of a file's path goes into the archive.
enum TZFStorePathMode : uint8_t { spNoPath, spRelativePath, spFullPath, spFullPathWithDrive };

// When the Zip64 extensions are written.
enum TZip64Mode : uint8_t { zmDisabled, zmAuto, zmAlways };

// One file, numbered volume files side by side, or one volume per removable disk.
enum TZFSpanningMode : uint8_t { smNone, smSpanning, smSplitting };

// The size limit of each volume of a multi-volume archive (bytes: TZFSpanningOptions).
enum TZFVolumeSize : uint8_t {
    vsAutoDetect,
    vsCustom,
    vs1_44MB,
    vs100MB,
    vs200MB,
    vs250MB,
    vs600MB,
    vs650MB,
    vs700MB,
    vs4700MB
};

static_assert(sizeof(TZFCompressionLevel) == 1 && sizeof(TZFProcessOperation) == 1 &&
              sizeof(TZFProgressPhase) == 1 && sizeof(TZFAction) == 1 &&
              sizeof(TZFOverwriteMode) == 1 && sizeof(TZFFileShareMode) == 1 &&
              sizeof(TZFStorePathMode) == 1 && sizeof(TZip64Mode) == 1 &&
              sizeof(TZFSpanningMode) == 1 && sizeof(TZFVolumeSize) == 1);
static_assert(clMax == 3 && poUpdate == 3 && poRename == 6 && poChangeAttr == 7 &&
              poChangeComment == 8 && poMakeSFX == 9 && fxaAbort == 2 && omIfOlder == 4 &&
              smShareDenyNone == 4 && spFullPathWithDrive == 3 && zmAlways == 2 &&
              smSplitting == 2 && vsCustom == 1 && vs4700MB == 9);

}  // namespace zipengine
