// The shapes of the archiver's events. A host assigns a handler to an archiver's OnXxx member;
// the archiver calls it synchronously on the thread that drives it, with itself as sender.
// Parameters the handler may change are references; volume numbers reach the host 1-based.
//
//     archiver.OnFileProgress = [](platform::TComponent*, const std::string& fileName,
//                                  double progress, TZFProcessOperation, TZFProgressPhase,
//                                  bool& cancel) {
//         ShowProgress(fileName, progress);
//         cancel = UserPressedStop();
//     };
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/component.h"
#include "zipengine/archiver/types.h"

namespace zipengine {

// A plain notification: only the sender.
using TNotifyEvent = std::function<void(platform::TComponent* sender)>;

// Progress of a whole operation, 0 to 100.
using TZFProgressEvent =
    std::function<void(platform::TComponent* sender, double progress, TZFProcessOperation operation,
                       TZFProgressPhase progressPhase, bool& cancel)>;

// Progress within one file, 0 to 100; the name uses "\" as separator.
using TZFFileProgressEvent = std::function<void(
    platform::TComponent* sender, const std::string& fileName, double progress,
    TZFProcessOperation operation, TZFProgressPhase progressPhase, bool& cancel)>;

// Progress of copying a finished entry into the archive, 0 to 100.
using TZFCopyTempFileProgressEvent = std::function<void(
    platform::TComponent* sender, double progress, TZFProgressPhase progressPhase, bool& cancel)>;

// Whether the archive's entry destFileName may be replaced by the file sourceFileName.
using TZFConfirmOverwriteEvent =
    std::function<void(platform::TComponent* sender, const std::string& sourceFileName,
                       std::string& destFileName, bool& confirm)>;

// Whether a file takes part in the operation.
using TZFConfirmProcessFileEvent =
    std::function<void(platform::TComponent* sender, const std::string& fileName,
                       TZFProcessOperation operation, bool& confirm)>;

// A password for fileName, or skip the file.
using TZFOnPasswordEvent =
    std::function<void(platform::TComponent* sender, const std::string& fileName,
                       std::string& newPassword, bool& skipFile)>;

// A file failed: nativeError and errorCode are those of the EZFException, errorMessage its
// message; the handler answers retry, ignore (leave the file out) or abort.
using TZFProcessFileFailureEvent = std::function<void(
    platform::TComponent* sender, const std::string& fileName, TZFProcessOperation operation,
    int32_t nativeError, int32_t errorCode, const std::string& errorMessage, TZFAction& action)>;

// A new volume (1-based volumeNumber) is about to be created under volumeFileName.
using TZFOnRequestBlankVolumeEvent = std::function<void(
    platform::TComponent* sender, int32_t volumeNumber, std::string& volumeFileName, bool& cancel)>;

// The first volume of an existing archive is needed.
using TZFOnRequestFirstVolumeEvent =
    std::function<void(platform::TComponent* sender, std::string& volumeFileName, bool& cancel)>;

// The last volume of an existing archive is needed.
using TZFOnRequestLastVolumeEvent =
    std::function<void(platform::TComponent* sender, std::string& volumeFileName, bool& cancel)>;

// A volume (1-based volumeNumber) between the first and the last is needed.
using TZFOnRequestMiddleVolumeEvent = std::function<void(
    platform::TComponent* sender, int32_t volumeNumber, std::string& volumeFileName, bool& cancel)>;

// The drive of a new volume (1-based volumeNumber) has too little room; cancel gives up.
using TZFOnDiskFullEvent = std::function<void(platform::TComponent* sender, int32_t volumeNumber,
                                              const std::string& volumeFileName, bool& cancel)>;

// A file is about to be stored: the handler may change its stored name ("\" separated),
// attributes and comment; originalFileName is the file on disk.
using TZFOnStoreFileEvent =
    std::function<void(platform::TComponent* sender, std::string& fileName, uint32_t& fileAttr,
                       std::string& comment, const std::string& originalFileName)>;

// An entry is about to be extracted: the handler may change the target name and attributes.
using TZFOnExtractFileEvent =
    std::function<void(platform::TComponent* sender, std::string& fileName, uint32_t& fileAttr,
                       const std::string& comment)>;

}  // namespace zipengine
