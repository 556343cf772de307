// The archiver's event triggers: each calls the host's handler when one is set and otherwise
// gives the default answer, asking the user through the built-in prompts where that is the
// default.
#include <algorithm>
#include <string>

#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/gui.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/util/errors.h"
#include "zipengine/volumes/prompt_texts.h"

namespace zipengine {

namespace {

using platform::TModalResult;
using enum platform::TMsgDlgBtn;

// A new volume needs more than this many free bytes on its drive.
constexpr int64_t kMinVolumeFree = 65536;

// Hosts see names with "\" separators. DoStoreFile turns the handler's result back to "/".
std::string WithBackslashes(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// Every built-in prompt goes through here, so all of them share the caption from PromptTexts.
TModalResult Confirm(const std::string& text, const platform::TMsgDlgButtons& buttons) {
    return platform::MessageDlg(PromptTexts().Caption, text, platform::TMsgDlgType::mtConfirmation,
                                buttons);
}

// An OK/Cancel prompt; answers whether the user cancelled (a closed box counts as Cancel).
bool ConfirmCancelled(const std::string& text) {
    return Confirm(text, {mbOK, mbCancel}) != TModalResult::mrOk;
}

}  // namespace

void TZFBaseArchiver::DoOverallProgress(double progress, TZFProcessOperation operation,
                                        TZFProgressPhase progressPhase, bool& cancel) {
    // With a handler, cancel keeps whatever the caller passed in until the handler sets it.
    // Without one, nothing cancels.
    if (OnOverallProgress) {
        OnOverallProgress(this, progress, operation, progressPhase, cancel);
    } else {
        cancel = false;
    }
}

void TZFBaseArchiver::DoFileProgress(const std::string& fileName, double progress,
                                     TZFProcessOperation operation, TZFProgressPhase progressPhase,
                                     bool& cancel) {
    if (OnFileProgress) {
        // Only the handler's copy of the name gets "\" separators; fileName itself is left
        // unchanged.
        OnFileProgress(this, WithBackslashes(fileName), progress, operation, progressPhase, cancel);
    } else {
        cancel = false;
    }
}

void TZFBaseArchiver::DoCopyTempFileProgress(double progress, TZFProgressPhase progressPhase,
                                             bool& cancel) {
    // Unlike the other progress triggers, cancel is cleared before the handler runs, so a handler
    // that leaves it alone lets the copy go on.
    cancel = false;
    if (OnCopyTempFileProgress) OnCopyTempFileProgress(this, progress, progressPhase, cancel);
}

void TZFBaseArchiver::DoConfirmOverwrite(const std::string& sourceFileName,
                                         std::string& destFileName, bool& confirm) {
    // A handler answers alone: no box is shown, and the overwrite mode stays as it is.
    if (OnConfirmOverwrite) {
        OnConfirmOverwrite(this, sourceFileName, destFileName, confirm);
        return;
    }
    const TModalResult answer =
        Confirm(platform::Format(PromptTexts().SOverwriteFile, {destFileName, sourceFileName}),
                {mbYes, mbNo, mbNoToAll, mbYesToAll});
    // No, or a closed box, leaves confirm false. The two to-all answers also change the overwrite
    // mode, so later files are decided without asking.
    confirm = false;
    switch (answer) {
        case TModalResult::mrYes:
            confirm = true;
            break;
        case TModalResult::mrNoToAll:
            Options().SetOverwriteMode(omNever);
            break;
        case TModalResult::mrYesToAll:
            confirm = true;
            Options().SetOverwriteMode(omAlways);
            break;
        default:
            break;
    }
}

void TZFBaseArchiver::DoConfirmProcessFile(const std::string& fileName,
                                           TZFProcessOperation operation, bool& confirm) {
    // Every file is processed unless a handler clears confirm.
    confirm = true;
    if (OnConfirmProcessFile) OnConfirmProcessFile(this, fileName, operation, confirm);
}

void TZFBaseArchiver::DoPassword(const std::string& fileName, std::string& newPassword,
                                 bool& skipFile) {
    if (OnPassword) {
        OnPassword(this, fileName, newPassword, skipFile);
        return;
    }
    // The box edits a copy, so a cancelled box leaves newPassword as it was and only sets
    // skipFile.
    std::string value = newPassword;
    const bool ok = platform::InputQuery(platform::Format(PromptTexts().SPasswordFor, {fileName}),
                                         PromptTexts().SEnterPassword, value);
    if (ok) newPassword = value;
    skipFile = !ok;
}

void TZFBaseArchiver::DoProcessFileFailure(const std::string& fileName,
                                           TZFProcessOperation operation, int32_t nativeError,
                                           int32_t errorCode, const std::string& errorMessage,
                                           TZFAction& action) {
    // Ignore is the preset answer that a handler sees and may keep.
    action = fxaIgnore;
    // A handler's answer is final; the boxes below are only the default.
    if (OnProcessFileFailure) {
        OnProcessFileFailure(this, fileName, operation, nativeError, errorCode, errorMessage,
                             action);
        return;
    }
    TModalResult answer;
    if (nativeError == neVolumeRequestCancelled) {
        // The user has already said no to the volume; asking again would only repeat it.
        answer = TModalResult::mrAbort;
    } else if (nativeError == neFileNameTooLong) {
        // Retrying cannot make a name shorter, so this box offers only Abort and Ignore.
        answer = Confirm(errorMessage, {mbAbort, mbIgnore});
    } else {
        answer = Confirm(platform::Format(PromptTexts().SProcessingError, {errorMessage}),
                         {mbAbort, mbRetry, mbIgnore});
    }
    switch (answer) {
        case TModalResult::mrRetry:
            action = fxaRetry;
            break;
        case TModalResult::mrIgnore:
            action = fxaIgnore;
            break;
        // Abort, and a box closed without an answer, both end in fxaAbort.
        default:
            action = fxaAbort;
            break;
    }
}

void TZFBaseArchiver::DoRequestBlankVolume(int32_t volumeNumber, std::string& volumeFileName,
                                           bool& cancel) {
    // A negative number is taken as the first volume. The handler and the prompt get the number
    // 1-based, so 0 shows as disk #1.
    volumeNumber = std::max(volumeNumber, 0);
    MakeVolumeFileName(volumeFileName, volumeNumber, false);
    cancel = false;
    if (OnRequestBlankVolume) {
        OnRequestBlankVolume(this, volumeNumber + 1, volumeFileName, cancel);
    } else if (SpanningMode() == smSpanning) {
        cancel =
            ConfirmCancelled(platform::Format(PromptTexts().SInsertBlankDisk, {volumeNumber + 1}));
    }
}

void TZFBaseArchiver::DoRequestFirstVolume(std::string& volumeFileName, bool& cancel) {
    // The incoming name is kept so the name can be rebuilt from it after the disk has changed.
    const std::string requested = volumeFileName;
    MakeVolumeFileName(volumeFileName, 0, !OnRequestFirstVolume);
    cancel = false;
    if (OnRequestFirstVolume) {
        OnRequestFirstVolume(this, volumeFileName, cancel);
    } else if (SpanningMode() == smSpanning) {
        cancel = ConfirmCancelled(PromptTexts().SInsertFirstDisk);
        // Name it after the disk now in the drive, whichever naming wrote that disk.
        volumeFileName = requested;
        MakeVolumeFileName(volumeFileName, 0, true);
    } else {
        // When splitting, a missing first volume cancels the request, unless the archive is being
        // created.
        cancel = !platform::FileExists(volumeFileName) && OpenMode() != platform::fmCreate;
    }
}

void TZFBaseArchiver::DoRequestLastVolume(std::string& volumeFileName, bool& cancel) {
    MakeVolumeFileName(volumeFileName, -1, true);
    cancel = false;
    if (OnRequestLastVolume) {
        // A handler decides alone; no check for the file follows it.
        OnRequestLastVolume(this, volumeFileName, cancel);
    } else if (SpanningMode() == smSpanning) {
        bool first = true;
        do {
            // The first box asks for the last disk. Each later box names the volume file that was
            // not found, until that file appears or the user cancels.
            cancel = ConfirmCancelled(
                first ? PromptTexts().SInsertLastDisk
                      : platform::Format(PromptTexts().SFileNotOnDisk, {volumeFileName}));
            first = false;
        } while (!cancel && !platform::FileExists(volumeFileName));
    } else {
        cancel = !platform::FileExists(volumeFileName);
    }
}

void TZFBaseArchiver::DoRequestMiddleVolume(int32_t volumeNumber, std::string& volumeFileName,
                                            bool& cancel) {
    const std::string requested = volumeFileName;
    MakeVolumeFileName(volumeFileName, volumeNumber, !OnRequestMiddleVolume);
    cancel = false;
    if (OnRequestMiddleVolume) {
        OnRequestMiddleVolume(this, volumeNumber + 1, volumeFileName, cancel);
        return;
    }
    // Spanning asks for the disk. Splitting only checks that the volume file is there.
    if (SpanningMode() == smSpanning) {
        cancel = ConfirmCancelled(platform::Format(PromptTexts().SInsertDisk, {volumeNumber + 1}));
    } else {
        cancel = !platform::FileExists(volumeFileName);
    }
    // Without a handler, the name is rebuilt from the incoming one once the disk has been answered
    // for, whether or not the user cancelled.
    volumeFileName = requested;
    MakeVolumeFileName(volumeFileName, volumeNumber, true);
}

void TZFBaseArchiver::DoDiskFull(int32_t volumeNumber, const std::string& volumeFileName,
                                 bool& cancel) {
    cancel = false;
    if (OnDiskFull) {
        OnDiskFull(this, volumeNumber + 1, volumeFileName, cancel);
    } else if (SpanningMode() == smSpanning) {
        TZFVolumeNumberInfo volume;
        // The volume number decides whether GetVolumeSize applies the first-volume size.
        volume.SetNumber(volumeNumber);
        // A disk is refused with 65,536 bytes free or less whatever the volume's limit, so that
        // is the least a disk must offer (a volume without a limit asks no more).
        const int64_t required =
            std::max<int64_t>(SpanningOptions().GetVolumeSize(volume), kMinVolumeFree + 1);
        const int64_t available = FreeDiskSpace(volumeFileName);
        // For vsAutoDetect the limit is kNoLimit (-1), so the box asks for 65537 bytes. A custom
        // limit of 2097152 asks for 2097152.
        cancel = ConfirmCancelled(platform::Format(PromptTexts().SDiskFull, {required, available}));
    } else {
        // Splitting has no other disk to offer: the archive fails.
        cancel = true;
    }
}

// No host event is raised from this trigger.
void TZFBaseArchiver::DoNotify() {}

void TZFBaseArchiver::DoStoreFile(std::string& fileName, uint32_t& fileAttr, std::string& comment,
                                  const std::string& originalFileName) {
    // Without a handler, the name keeps its "/" separators untouched.
    if (!OnStoreFile) return;
    fileName = WithBackslashes(std::move(fileName));
    OnStoreFile(this, fileName, fileAttr, comment, originalFileName);
    // The stored name goes back to "/" separators whatever the handler wrote, so the handler may
    // use either separator.
    std::replace(fileName.begin(), fileName.end(), '\\', '/');
}

void TZFBaseArchiver::DoExtractFile(std::string& fileName, uint32_t& fileAttr,
                                    const std::string& comment) {
    // Unlike in DoStoreFile, the name is converted even without a handler, and it is left with "\"
    // separators for the caller.
    fileName = WithBackslashes(std::move(fileName));
    if (OnExtractFile) OnExtractFile(this, fileName, fileAttr, comment);
}

void TZFBaseArchiver::DoAfterOpen() {
    // Without a handler, nothing happens after an open.
    if (AfterOpen) AfterOpen(this);
}

}  // namespace zipengine
