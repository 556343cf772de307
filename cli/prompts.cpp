#include "cli/prompts.h"

#include <string>

#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/gui.h"
#include "zipengine/util/errors.h"
#include "zipengine/volumes/prompt_texts.h"

namespace zipengine::cli {

namespace {

using platform::TModalResult;
using enum platform::TMsgDlgBtn;

TModalResult Confirm(const std::string& text, const platform::TMsgDlgButtons& buttons) {
    return platform::MessageDlg(PromptTexts().Caption, text, platform::TMsgDlgType::mtConfirmation,
                                buttons);
}

// One volume request: `which` names the volume for the user ("volume 3", "the last volume"),
// diskPrompt is the engine's own text for a spanned disk. Answers whether to cancel.
bool RequestVolume(TZFBaseArchiver& archiver, TReporter& reporter, const std::string& which,
                   const std::string& diskPrompt, const std::string& volumeFileName) {
    const std::string host = reporter.HostName(volumeFileName);
    if (archiver.SpanningMode() == smSpanning) {
        return Confirm(diskPrompt + " (" + host + ")", {mbOK, mbCancel}) != TModalResult::mrOk;
    }
    if (platform::FileExists(volumeFileName)) return false;
    reporter.Error(which + " of " + reporter.HostName(archiver.FileName()) +
                   " is missing: " + host);
    return true;
}

TZFAction AskAboutFailure(TReporter& reporter, int32_t nativeError,
                          const std::string& errorMessage) {
    // The user has already said no to a volume; asking again would only repeat it.
    if (nativeError == neVolumeRequestCancelled) return fxaAbort;
    const std::string message = reporter.InHostTerms(errorMessage);
    // Trying again cannot change a name; a folder that cannot be read, or a file that cannot
    // be opened or read, has nothing to do with a full disk (its message says what it is).
    const bool retryHelps = nativeError != neFileNameTooLong && nativeError != neStoredNameTaken;
    const bool plain = !retryHelps || nativeError == neCannotListFolder ||
                       nativeError == neCannotOpenSource || nativeError == neCannotReadSource;
    const std::string text =
        plain ? message : platform::Format(PromptTexts().SProcessingError, {message});
    TModalResult answer = retryHelps ? Confirm(text, {mbAbort, mbRetry, mbIgnore})
                                     : Confirm(text, {mbAbort, mbIgnore});
    switch (answer) {
        case TModalResult::mrRetry:
            return fxaRetry;
        case TModalResult::mrIgnore:
            return fxaIgnore;
        default:
            return fxaAbort;
    }
}

}  // namespace

void AttachPrompts(TZFBaseArchiver& archiver, TReporter& reporter) {
    archiver.OnRequestFirstVolume = [&](platform::TComponent*, std::string& name, bool& cancel) {
        cancel =
            RequestVolume(archiver, reporter, "volume 1", PromptTexts().SInsertFirstDisk, name);
    };
    archiver.OnRequestMiddleVolume = [&](platform::TComponent*, int32_t number, std::string& name,
                                         bool& cancel) {
        cancel = RequestVolume(archiver, reporter, "volume " + std::to_string(number),
                               platform::Format(PromptTexts().SInsertDisk, {number}), name);
    };
    archiver.OnRequestLastVolume = [&](platform::TComponent*, std::string& name, bool& cancel) {
        cancel = RequestVolume(archiver, reporter, "the last volume", PromptTexts().SInsertLastDisk,
                               name);
    };
    archiver.OnProcessFileFailure = [&](platform::TComponent*, const std::string& fileName,
                                        TZFProcessOperation operation, int32_t nativeError, int32_t,
                                        const std::string& errorMessage, TZFAction& action) {
        // Files added are named by their Windows names; entries of the archive by stored names.
        if (operation == poAdd || operation == poMove) reporter.Learn(fileName);
        action = AskAboutFailure(reporter, nativeError, errorMessage);
    };
}

}  // namespace zipengine::cli
