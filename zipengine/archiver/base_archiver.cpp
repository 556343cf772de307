#include "zipengine/archiver/base_archiver.h"

#include <algorithm>

#include "platform/exception.h"
#include "platform/format.h"
#include "zipengine/format/records.h"
#include "zipengine/util/errors.h"

namespace zipengine {

namespace {

constexpr double kVersion = 2.72;
// This build has no edition name; the version text keeps the space that would precede it.
constexpr const char* kEditionText = "";

// Switches the process-wide decimal separator for as long as it lives.
class DecimalSeparatorScope {
public:
    explicit DecimalSeparatorScope(char separator) : FSaved(platform::DecimalSeparator()) {
        platform::SetDecimalSeparator(separator);
    }
    ~DecimalSeparatorScope() { platform::SetDecimalSeparator(FSaved); }
    DecimalSeparatorScope(const DecimalSeparatorScope&) = delete;
    DecimalSeparatorScope& operator=(const DecimalSeparatorScope&) = delete;

private:
    char FSaved;
};

std::string WithBackslashes(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

uint16_t MethodForMode(uint8_t mode) {
    return mode != 0 ? kMethodDeflated : kMethodStored;
}

}  // namespace

TZFBaseArchiver::TZFBaseArchiver(platform::TComponent* owner)
    : TComponent(owner),
      FOptions(std::make_unique<TZFOptions>()),
      FFileMasks(std::make_unique<platform::TStringList>()),
      FExclusionMasks(std::make_unique<platform::TStringList>()),
      FNoCompressionMasks(std::make_unique<platform::TStringList>()),
      FSpanningOptions(std::make_unique<TZFSpanningOptions>()),
      FCurrentVolume(std::make_unique<TZFVolumeNumberInfo>()) {
    SetCompressionLevel(clFastest);
}

TZFBaseArchiver::~TZFBaseArchiver() = default;

void TZFBaseArchiver::SetCompressionLevel(TZFCompressionLevel level) {
    FCompressionLevel = level;
    switch (level) {
        case clNone:
            FCompressionMode = 0;
            break;
        case clFastest:
            FCompressionMode = 1;
            break;
        case clNormal:
            FCompressionMode = 6;
            break;
        case clMax:
            FCompressionMode = 9;
            break;
    }
    UpdateCurrentMethod();
}

void TZFBaseArchiver::SetCompressionMode(int mode) {
    if (mode < 0 || mode > 9) throw EZFException(neInvalidCompressionMode, this);
    FCompressionMode = static_cast<uint8_t>(mode);
    if (mode == 0) {
        FCompressionLevel = clNone;
    } else if (mode <= 3) {
        FCompressionLevel = clFastest;
    } else if (mode <= 6) {
        FCompressionLevel = clNormal;
    } else {
        FCompressionLevel = clMax;
    }
    UpdateCurrentMethod();
}

std::string TZFBaseArchiver::CurrentVersion() const {
    std::string number;
    {
        // Version texts are compared and shown the same on every locale.
        DecimalSeparatorScope dot('.');
        number = platform::FormatFixed(kVersion, 2);
    }
    return number + " " + kEditionText;
}

void TZFBaseArchiver::SetCurrentVersion(const std::string&) {}

void TZFBaseArchiver::SetSpanningMode(TZFSpanningMode mode) {
    if (FIsOpen) throw platform::Exception("Cannot set spanning mode on open archive");
    FSpanningMode = mode;
}

void TZFBaseArchiver::SetInMemory(bool value) {
    FInMemory = value;
}

void TZFBaseArchiver::UpdateCurrentMethod() {
    FCurrentMethod = MethodForMode(FCompressionMode);
}

void TZFBaseArchiver::DoOverallProgress(double progress, TZFProcessOperation operation,
                                        TZFProgressPhase progressPhase, bool& cancel) {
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
        OnFileProgress(this, WithBackslashes(fileName), progress, operation, progressPhase, cancel);
    } else {
        cancel = false;
    }
}

void TZFBaseArchiver::DoCopyTempFileProgress(double progress, TZFProgressPhase progressPhase,
                                             bool& cancel) {
    cancel = false;
    if (OnCopyTempFileProgress) OnCopyTempFileProgress(this, progress, progressPhase, cancel);
}

void TZFBaseArchiver::DoConfirmOverwrite(const std::string& sourceFileName,
                                         std::string& destFileName, bool& confirm) {
    // Without a handler the prompts layer gives the default answer.
    if (OnConfirmOverwrite) OnConfirmOverwrite(this, sourceFileName, destFileName, confirm);
}

void TZFBaseArchiver::DoConfirmProcessFile(const std::string& fileName,
                                           TZFProcessOperation operation, bool& confirm) {
    confirm = true;
    if (OnConfirmProcessFile) OnConfirmProcessFile(this, fileName, operation, confirm);
}

void TZFBaseArchiver::DoPassword(const std::string& fileName, std::string& newPassword,
                                 bool& skipFile) {
    // Without a handler the prompts layer gives the default answer.
    if (OnPassword) OnPassword(this, fileName, newPassword, skipFile);
}

void TZFBaseArchiver::DoProcessFileFailure(const std::string& fileName,
                                           TZFProcessOperation operation, int32_t nativeError,
                                           int32_t errorCode, const std::string& errorMessage,
                                           TZFAction& action) {
    action = fxaIgnore;
    // Without a handler the prompts layer gives the default answer.
    if (OnProcessFileFailure) {
        OnProcessFileFailure(this, fileName, operation, nativeError, errorCode, errorMessage,
                             action);
    }
}

void TZFBaseArchiver::DoRequestBlankVolume(int32_t volumeNumber, std::string& volumeFileName,
                                           bool& cancel) {
    volumeNumber = std::max(volumeNumber, 0);
    cancel = false;
    // The volume's name and the default answer come from the volume namer and the prompts
    // layer.
    if (OnRequestBlankVolume) OnRequestBlankVolume(this, volumeNumber + 1, volumeFileName, cancel);
}

void TZFBaseArchiver::DoRequestFirstVolume(std::string& volumeFileName, bool& cancel) {
    cancel = false;
    // The volume's name and the default answer come from the volume namer and the prompts
    // layer.
    if (OnRequestFirstVolume) OnRequestFirstVolume(this, volumeFileName, cancel);
}

void TZFBaseArchiver::DoRequestLastVolume(std::string& volumeFileName, bool& cancel) {
    cancel = false;
    // The volume's name and the default answer come from the volume namer and the prompts
    // layer.
    if (OnRequestLastVolume) OnRequestLastVolume(this, volumeFileName, cancel);
}

void TZFBaseArchiver::DoRequestMiddleVolume(int32_t volumeNumber, std::string& volumeFileName,
                                            bool& cancel) {
    cancel = false;
    // The volume's name and the default answer come from the volume namer and the prompts
    // layer.
    if (OnRequestMiddleVolume) {
        OnRequestMiddleVolume(this, volumeNumber + 1, volumeFileName, cancel);
    }
}

void TZFBaseArchiver::DoDiskFull(int32_t volumeNumber, const std::string& volumeFileName,
                                 bool& cancel) {
    cancel = false;
    // Without a handler the prompts layer gives the default answer.
    if (OnDiskFull) OnDiskFull(this, volumeNumber + 1, volumeFileName, cancel);
}

void TZFBaseArchiver::DoNotify() {}

void TZFBaseArchiver::DoStoreFile(std::string& fileName, uint32_t& fileAttr, std::string& comment,
                                  const std::string& originalFileName) {
    if (!OnStoreFile) return;
    fileName = WithBackslashes(std::move(fileName));
    OnStoreFile(this, fileName, fileAttr, comment, originalFileName);
    std::replace(fileName.begin(), fileName.end(), '\\', '/');
}

void TZFBaseArchiver::DoExtractFile(std::string& fileName, uint32_t& fileAttr,
                                    const std::string& comment) {
    fileName = WithBackslashes(std::move(fileName));
    if (OnExtractFile) OnExtractFile(this, fileName, fileAttr, comment);
}

void TZFBaseArchiver::DoAfterOpen() {
    if (AfterOpen) AfterOpen(this);
}

DEduReded::DEduReded(platform::TComponent* owner) : TZFBaseArchiver(owner) {
    // The base constructor ran before this class's override existed; give it its say.
    UpdateCurrentMethod();
    SetZip64Mode(zmDisabled);
}

void DEduReded::UpdateCurrentMethod() {
    SetCurrentMethod(MethodForMode(CompressionMode()));
}

}  // namespace zipengine
