#include "zipengine/archiver/base_archiver.h"

#include <algorithm>

#include "platform/exception.h"
#include "platform/format.h"
#include "zipengine/archiver/deflate_pool.h"
#include "zipengine/directory/dir_manager.h"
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

TZFBaseArchiver::~TZFBaseArchiver() {
    // A host may leave an archive open (the utility does when the job fails): it is committed
    // and closed as CloseArchive would, which never raises.
    CloseArchive();
}

void TZFBaseArchiver::SetArchiveStream(std::unique_ptr<platform::TStream> stream) {
    FreeArchiveStream();
    FOwnedStream = std::move(stream);
    FArchiveStream = FOwnedStream.get();
    FExternalStream = false;
}

void TZFBaseArchiver::FreeArchiveStream() {
    FOwnedStream.reset();
    FArchiveStream = nullptr;
}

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

void TZFBaseArchiver::UpdateCurrentMethod() {
    FCurrentMethod = MethodForMode(FCompressionMode);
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
