#include "app/form_main.h"

#include <algorithm>
#include <filesystem>

#include "app/job_texts.h"
#include "platform/exception.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/registry.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "zipengine/directory/dir_manager.h"

namespace tallyport {

namespace {

using platform::TMsgDlgBtn;
using platform::TMsgDlgType;

constexpr unsigned kStartDelayMs = 100;
constexpr int64_t kVolumeSize = 2097152;

// The box text for an exception caught during `what` ("on Registry access", "during zipping").
std::string ExceptionText(const platform::Exception& e, const std::string& what) {
    return "Exception \"" + e.ClassName() + ": " + e.Message() + "\" " + what + "!";
}

// The folder that holds `folder` (which ends with a delimiter), with its delimiter: the folder
// without its last component, or the folder itself when it is a root ("C:\", "\",
// "\\server\share\"). Empty for a relative folder of one component: the current folder.
std::string ParentFolder(const std::string& folder) {
    std::string trimmed = folder;
    while (!trimmed.empty() && platform::IsPathSeparator(trimmed.back())) trimmed.pop_back();
    std::string root = platform::ExtractFileDrive(folder);
    if (trimmed.size() <= root.size()) {
        return folder.size() > root.size() ? root + platform::PathDelim : root;
    }
    return platform::ExtractFilePath(trimmed);
}

// The program's icon: beside the executable in the build tree, or where `cmake --install` puts
// it; empty when neither is there.
std::string IconFile() {
    std::error_code ignored;
    std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
    for (const char* candidate :
         {"tallyport-zipper.png", "../share/icons/hicolor/48x48/apps/tallyport-zipper.png"}) {
        std::filesystem::path icon = folder / candidate;
        if (std::filesystem::exists(icon, ignored)) return icon.lexically_normal().string();
    }
    return {};
}

}  // namespace

TFormMain::TFormMain() : TComponent(nullptr) {
    SetName("FormMain");
    CreateComponents();
    FormCreate();
}

TFormMain::~TFormMain() = default;

platform::TMainWindowLayout TFormMain::WindowLayout() {
    platform::TMainWindowLayout layout;
    layout.Caption = kApplicationTitle;
    layout.IconFile = IconFile();
    // The panel has 4 pixels on either side and about as much room below it as the label's
    // text has above it.
    layout.ClientWidth = 292;
    layout.ClientHeight = 76;
    layout.LabelText = kWaitText;
    layout.LabelHeight = 24;
    layout.LabelFontHeight = 13;
    layout.Panel = {4, 36, 4 + 284, 36 + 32};
    layout.PanelBevelWidth = 2;
    // The gradient fills the panel's client area: inside the bevel on every side.
    layout.Gradient = {layout.Panel.Left + 2, layout.Panel.Top + 2, layout.Panel.Right - 2,
                       layout.Panel.Bottom - 2};
    return layout;
}

void TFormMain::CreateComponents() {
    using namespace zipengine;
    const platform::TMainWindowLayout layout = WindowLayout();
    FWindow = platform::Gui().CreateMainWindow(layout);
    FWindow->OnCloseQuery = [this] {
        bool canClose = true;
        FormCloseQuery(canClose);
        return canClose;
    };

    FWaitingGradient = std::make_unique<TWaitingGradient>(this);
    TWaitingGradient& gradient = *FWaitingGradient;
    gradient.BeginLoading();
    gradient.SetName("WaitingGradient");
    gradient.SetBounds(layout.Gradient.Left, layout.Gradient.Top, layout.Gradient.Width(),
                       layout.Gradient.Height());
    gradient.SetGradientWidth(32);
    gradient.SetStartColor(platform::TSystemColor::clBtnHighlight);
    gradient.SetEndColor(platform::TSystemColor::clActiveCaption);
    gradient.SetAlwaysRestart(true);
    gradient.SetVisible(false);
    gradient.SetPalette(
        [this](platform::TSystemColor color) { return FWindow->SystemColor(color); });
    gradient.OnInvalidate = [this] { FWindow->InvalidateGradient(); };
    gradient.OnVisibleChanged = [this](bool visible) { FWindow->SetGradientVisible(visible); };
    gradient.EndLoading();
    FWindow->SetGradientVisible(gradient.Visible());
    FWindow->OnPaintGradient = [this](platform::TPixelBuffer& canvas) {
        FWaitingGradient->Paint(canvas);
    };

    FTimer = std::make_unique<platform::TTimer>(platform::Gui());
    FTimer->SetEnabled(false);
    FTimer->SetInterval(kStartDelayMs);
    FTimer->OnTimer = [this] { TimerTick(); };

    FVidAzove = &CreateOwned<DEduReded>();
    DEduReded& zip = *FVidAzove;
    zip.BeginLoading();
    zip.SetName("VidAzove");
    zip.SetExtractCorruptedFiles(false);
    zip.SetCompressionLevel(clMax);
    zip.SetCompressionMode(9);
    zip.SetCurrentVersion("2.72 ");
    zip.SetSpanningMode(smSplitting);
    zip.SpanningOptions().SetAdvancedNaming(false);
    zip.SpanningOptions().SetVolumeSize(vsCustom);
    zip.SpanningOptions().SetCustomVolumeSize(kVolumeSize);
    zip.Options().SetRecurse(false);
    zip.Options().SetStorePath(spNoPath);
    zip.Options().SetFlushBuffers(true);
    zip.Options().SetOEMFileNames(true);
    zip.SetInMemory(false);
    zip.SetZip64Mode(zmDisabled);
    zip.OnFileProgress = [this](platform::TComponent* sender, const std::string& fileName,
                                double progress, TZFProcessOperation operation,
                                TZFProgressPhase phase, bool& cancel) {
        VidAzoveFileProgress(sender, fileName, progress, operation, phase, cancel);
    };
    zip.OnOverallProgress = [this](platform::TComponent* sender, double progress,
                                   TZFProcessOperation operation, TZFProgressPhase phase,
                                   bool& cancel) {
        VidAzoveOverallProgress(sender, progress, operation, phase, cancel);
    };
    zip.OnRequestBlankVolume = [this](platform::TComponent* sender, int32_t volumeNumber,
                                      std::string& volumeFileName, bool& cancel) {
        VidAzoveRequestBlankVolume(sender, volumeNumber, volumeFileName, cancel);
    };
    zip.EndLoading();
}

void TFormMain::Show() {
    FWindow->Show();
}

void TFormMain::FormCreate() {
    FVolumeCount = 0;
    FFinished = false;
    FFailed = false;
    FTimer->SetEnabled(true);
}

void TFormMain::TimerTick() {
    struct TJobEnd {
        TFormMain& Form;
        ~TJobEnd() {
            if (Form.OnJobEnd) Form.OnJobEnd();
        }
    } jobEnd{*this};

    FTimer->SetEnabled(false);
    if (FAbandoned) return;  // closed before the job began

    FDataFolder = ReadDataPath();
    if (FDataFolder.empty()) {
        ShowError(kDatabaseNotFound);
        return;
    }

    FWaitingGradient->SetVisible(true);
    FWaitingGradient->SetActive(true);
    FWindow->RepaintPanel();
    ZipData();

    if (FAbandoned) {
        RemoveOutput();
    } else if (FFailed) {
        ShowError(kZipFailed);
        RemoveOutput();
    } else {
        ShowSummary();
    }
    FFinished = true;
    FWindow->Close();
}

void TFormMain::Abandon() {
    if (FFinished) return;
    FAbandoned = true;
    FWindow->Close();
}

void TFormMain::FormCloseQuery(bool& canClose) {
    if (FFinished || FAbandoned) return;
    canClose = platform::MessageDlg(kAbandonQuestion, TMsgDlgType::mtConfirmation,
                                    {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) ==
               platform::TModalResult::mrYes;
    // A job that runs stops at its next progress event.
    if (canClose) FAbandoned = true;
}

std::string TFormMain::ReadDataPath() {
    std::string folder;
    try {
        platform::TRegistry registry(platform::KEY_ALL_ACCESS);
        registry.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        if (registry.OpenKey(kDataPathKey, false)) {
            folder = registry.ReadString(kDataPathValue);
            registry.CloseKey();
        }
    } catch (const platform::Exception& e) {
        ShowError(ExceptionText(e, "on Registry access"));
    }

    // A folder that was moved or deleted would give an empty archive reported as a success.
    if (!folder.empty()) {
        folder = platform::IncludeTrailingPathDelimiter(folder);
        if (!platform::DirectoryExists(folder)) folder.clear();
    }
    FArchiveFileName = (folder.empty() ? std::string() : ParentFolder(folder)) + kArchiveName;
    return folder;
}

void TFormMain::ZipData() {
    // Checked first: a folder without data keeps the output of an earlier run.
    if (!HasDataFiles()) {
        ShowNoDataFiles();
        FFailed = true;
        return;
    }
    DeleteOldOutput();

    FVidAzove->SetFileName(FArchiveFileName);
    FVidAzove->SetBaseDir(FDataFolder);
    for (const char* name : kFilesToPack) FVidAzove->FileMasks().Add(FDataFolder + name);
    FArchiveIsOurs = !platform::FileExists(FArchiveFileName);
    RunArchiver();
}

bool TFormMain::HasDataFiles() const {
    const uint32_t attr = static_cast<uint32_t>(FVidAzove->Options().SearchAttr()) &
                          platform::faAnyFile & ~platform::faDirectory;
    for (const char* name : kFilesToPack) {
        for (const auto& found : platform::FindFiles(FDataFolder + name, attr)) {
            if ((found.Attr & platform::faDirectory) == 0) return true;
        }
    }
    return false;
}

void TFormMain::ShowNoDataFiles() {
    ShowError(std::string(kNoDataFiles) + " \"" + FDataFolder + "\"!");
}

void TFormMain::DeleteOldOutput() {
    // Deletion failures are left to the volume layer, which reports a volume it cannot create.
    std::vector<std::string> stale{FArchiveFileName};
    for (int number = 1; number <= kLastStaleVolume; ++number) {
        stale.push_back(platform::ChangeFileExt(FArchiveFileName, VolumeExtension(number)));
    }
    for (const auto& name : stale) {
        if (platform::FileExists(name)) platform::DeleteFile(name);
    }
    // On Windows names that differ only in letter case are one file; here each is deleted.
    const std::string folder = platform::ExtractFilePath(FArchiveFileName);
    const std::string pattern = platform::ChangeFileExt(FArchiveFileName, ".*");
    for (const auto& found :
         platform::FindFiles(pattern, platform::faAnyFile & ~platform::faDirectory)) {
        bool isStale = std::any_of(stale.begin(), stale.end(), [&](const std::string& name) {
            return platform::SameText(found.Name, platform::ExtractFileName(name));
        });
        if (isStale) platform::DeleteFile(folder + found.Name);
    }
}

void TFormMain::RunArchiver() {
    try {
        FVidAzove->OpenArchive(platform::fmCreate);
        FVidAzove->AddFiles();
        if (FAbandoned) return;
        // The files may have gone since they were listed.
        if (FVidAzove->DirManager()->Directory().Count() == 0) {
            ShowNoDataFiles();
            FFailed = true;
            return;
        }
        FVidAzove->CloseArchive();
    } catch (const platform::Exception& e) {
        FFailed = true;
        if (FAbandoned) return;
        // An archiver may refuse to make an archive of nothing: the cause is the missing files.
        if (HasDataFiles()) {
            ShowError(ExceptionText(e, "during zipping"));
        } else {
            ShowNoDataFiles();
        }
    }
}

void TFormMain::RemoveOutput() {
    // Open volumes cannot be deleted.
    FVidAzove->CloseArchive();
    if (FArchiveIsOurs && platform::FileExists(FArchiveFileName)) {
        platform::DeleteFile(FArchiveFileName);
    }
    for (const auto& volume : FCreatedVolumes) {
        if (platform::FileExists(volume)) platform::DeleteFile(volume);
    }
}

std::string TFormMain::VolumeExtension(int number) {
    return ".z" + platform::Format("%.2d", {number});
}

void TFormMain::ShowSummary() {
    std::string text =
        std::string(kSummaryHead) + "\r\n\r\n" + kSummaryIndent + FArchiveFileName + "\r\n";
    for (int number = 1; number < FVolumeCount; ++number) {
        text += kSummaryIndent +
                platform::ChangeFileExt(FArchiveFileName, VolumeExtension(number)) + "\r\n";
    }
    text += std::string("\r\n") + kSummaryTail;
    platform::MessageDlg(text, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
}

void TFormMain::VidAzoveFileProgress(platform::TComponent*, const std::string&, double,
                                     zipengine::TZFProcessOperation, zipengine::TZFProgressPhase,
                                     bool& cancel) {
    platform::Gui().ProcessMessages();
    if (FAbandoned) cancel = true;
}

void TFormMain::VidAzoveOverallProgress(platform::TComponent*, double,
                                        zipengine::TZFProcessOperation, zipengine::TZFProgressPhase,
                                        bool& cancel) {
    platform::Gui().ProcessMessages();
    if (FAbandoned) cancel = true;
}

void TFormMain::VidAzoveRequestBlankVolume(platform::TComponent*, int32_t,
                                           std::string& volumeFileName, bool&) {
    ++FVolumeCount;
    // A file already there under the name is one of an earlier run that could not be deleted:
    // never this run's to remove.
    if (!platform::FileExists(volumeFileName) &&
        std::find(FCreatedVolumes.begin(), FCreatedVolumes.end(), volumeFileName) ==
            FCreatedVolumes.end()) {
        FCreatedVolumes.push_back(volumeFileName);
    }
}

void TFormMain::ShowError(const std::string& text) {
    platform::MessageDlg(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

}  // namespace tallyport
