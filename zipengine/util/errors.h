// The archiver's exception. Every failure that the engine detects itself is raised as an
// EZFException carrying the number of its raise site (the native error), which selects one of the
// engine's message texts. The message names the raising archiver and ends with the native error,
// so that a host that only shows the message still tells support where the failure arose:
//
//     throw EZFException(neArchiveNotOpen, this);
//         // "VidAzove: Archive is not open - Native error: 00013"
//     throw EZFException::CreateFmt(neArchiveFileNotFound, this, {fileName});
//         // "VidAzove: File "C:\x\a.zip" not found - Native error: 00012"
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/component.h"
#include "platform/exception.h"
#include "platform/format.h"

namespace zipengine {

// Native errors of the raise sites that the engine uses; every other number of 0 to 65 keeps its
// message in the tables below and may be raised by its plain number.
enum TZFNativeError : int {
    neInvalidCompressionMode = 5,    // CompressionMode set above 9
    neBackupItemNotFound = 7,        // update pass: an unchanged entry is missing from the backup
    neBlankFileNameAutoOpen = 9,     // OpenArchive() with no file-name part in FileName
    neBlankFileNameOpen = 10,        // OpenArchive(mode) with no file-name part in FileName
    neArchiveFileNotFound = 12,      // opening a missing archive file (argument: its name)
    neArchiveNotOpen = 13,           // an operation that needs an open archive
    neCannotDeleteMovedFile = 27,    // the source of a moved file stays (argument: its name)
    neInMemoryCreateOnly = 28,       // opening an existing archive while InMemory
    neBlankFileNameSave = 29,        // an in-memory archive switched to a file without FileName
    neReadOnlyArchive = 32,          // an update of an archive opened read only
    neCannotOpenSource = 33,         // a file to store cannot be opened (argument: its name)
    neInvalidCompressedSize = 34,    // the source ended early or the output took less (two sizes)
    neInvalidArchive = 35,           // the recovery scan finds no local header
    neZip64EndNotFound = 40,         // a Zip64 locator without its end record
    neZip64NeededAfterStore = 41,    // sizes need Zip64 but it is disabled (argument: source name)
    neZip64NeededBeforeStore = 43,   // offset or size needs Zip64 but it is disabled (source name)
    neRepairMultiVolume = 44,        // the recovery scan refused for a multi-volume archive
    neVolumeRequestCancelled = 45,   // a volume request or the disk-full event answered Cancel
    neStreamWrite = 46,              // the volume writer placed fewer bytes than given
    neStubExceedsVolume = 47,        // the SFX stub is larger than the first volume
    neNoEndRecord = 48,              // an archive without end record, TryRepair off
    neMultiVolumeInMemory = 51,      // an archive in memory with a spanning mode
    neMultiVolumeModification = 52,  // AddFiles outside a transaction on a multi-volume archive
    neDirectoryExceedsArchive = 57,  // the entries' compressed sizes exceed the archive's size
    neCannotDeleteMovedFolder = 60,  // the source folder of a move stays (argument: its name)
    neFileNameTooLong = 61,          // a stored name over 65,535 bytes (argument: it)
    neMultipleTransactions = 62,     // a second transaction on a multi-volume archive
    neCannotListFolder = 63,         // a folder to search cannot be read (argument: its name)
    neStoredNameTaken = 64,          // two files of one collection, one name (file, stored name)
    neBaseFolderNotFound = 65,       // BaseDir names no folder (argument: BaseDir)
    neCannotReadSource = 66,         // reading a file to store fails (argument: its name)
};

// One pair of NativeErrorMap.
struct TZFNativeErrorPair {
    int NativeError;
    int ErrorCode;
};

// The error code (index into MessageTable) of every native error 0 to 66, in ascending order of
// the native error.
extern const std::array<TZFNativeErrorPair, 67> NativeErrorMap;

// The message texts by error code; "%s" stands for a file name, "%d" for a size.
extern const std::array<std::string_view, 42> MessageTable;

class EZFException : public platform::Exception {
public:
    // Raises native error `nativeError` with its message text as it stands. `archiver` (may be
    // null) names the component in front of the text unless its Name is empty.
    EZFException(int nativeError, const platform::TComponent* archiver);

    // As the constructor, with the text's placeholders filled from args by platform::Format; the
    // arguments are inserted as they are (a "%s" inside a file name stays as it is). A list that
    // does not fit the text's placeholders raises EConvertError.
    static EZFException CreateFmt(int nativeError, const platform::TComponent* archiver,
                                  std::initializer_list<platform::FormatArg> args);

    // As CreateFmt, with the cause of the failure (the system's reason) after the text:
    //     "zipengine: Write to stream error: No space left on device - Native error: 00046"
    // An empty cause adds nothing.
    static EZFException CreateWithCause(int nativeError, const platform::TComponent* archiver,
                                        const std::string& cause,
                                        std::initializer_list<platform::FormatArg> args = {});

    std::string ClassName() const override { return "EZFException"; }

    // Why the operation failed, in the system's words ("Permission denied"); empty when the
    // engine found the fault itself.
    const std::string& Cause() const { return FCause; }

    // The index of the message in MessageTable; 0 ("Unknown error") for a number not in the map.
    int ErrorCode() const { return FErrorCode; }
    // The number given at the raise site.
    int NativeError() const { return FNativeError; }

private:
    EZFException(int nativeError, int errorCode, const platform::TComponent* archiver,
                 const std::initializer_list<platform::FormatArg>* args,
                 std::string cause = std::string());

    int FErrorCode;
    int FNativeError;
    std::string FCause;
};

// The cause of a platform failure for an EZFException: the system's reason when the system
// refused the operation, else the failure's own message.
std::string CauseOf(const platform::Exception& failure);

}  // namespace zipengine
