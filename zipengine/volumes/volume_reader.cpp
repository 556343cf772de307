// Opening the volumes of an existing archive and working out which mode it was written in.
#include <algorithm>
#include <cstdint>

#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/directory/dir_manager.h"
#include "zipengine/util/path_helpers.h"

namespace zipengine {

namespace {

// Keeps TryRepair off while volumes are probed, and restores it whatever happens.
class TRepairOff {
public:
    explicit TRepairOff(TZFBaseArchiver& archiver)
        : FArchiver(archiver), FSaved(archiver.TryRepair()) {
        archiver.SetTryRepair(false);
    }
    ~TRepairOff() { FArchiver.SetTryRepair(FSaved); }
    TRepairOff(const TRepairOff&) = delete;
    TRepairOff& operator=(const TRepairOff&) = delete;

private:
    TZFBaseArchiver& FArchiver;
    bool FSaved;
};

bool HasExe(const std::string& name) {
    return platform::AnsiLowerCase(name).find(".exe") != std::string::npos;
}

}  // namespace

void TZFBaseArchiver::OpenVolumes() {
    TRepairOff repairOff(*this);
    OpenLastVolumeUntilFound(true);
}

void TZFBaseArchiver::OpenLastVolumeUntilFound(bool missingOnRemovableMeansSpanning) {
    for (;;) {
        FDirManager.reset();
        CurrentVolume().Reset();
        TZFVolumeNumberInfo last;
        last.SetLast();
        if (missingOnRemovableMeansSpanning && !platform::FileExists(FileName()) &&
            IsRemovablePath(FileName())) {
            SetSpanningMode(smSpanning);
        }
        OpenVolume(last);
        FDirManager = std::make_unique<TZFDirManager>(*this, false);
        bool found = FDirManager->HasEndRecord();
        DetectSpanningMode();
        // Under spanning the last disk is asked for again until its end record is there.
        if (found || SpanningMode() == smNone) return;
    }
}

void TZFBaseArchiver::OpenSFXVolumes() {
    TRepairOff repairOff(*this);
    TZFVolumeNumberInfo last;
    last.SetLast();
    OpenVolume(last);
    FDirManager = std::make_unique<TZFDirManager>(*this, false);
    if (FDirManager->HasEndRecord()) {
        DetectSpanningMode();
        return;
    }
    // The executable holds the stub and the first part of a split archive; the last part is
    // the ".ZIP" volume beside it.
    FDirManager.reset();
    SetSpanningMode(smSplitting);
    std::string lastName = FileName();
    MakeVolumeFileName(lastName, -1, false);
    if (platform::FileExists(lastName)) {
        CurrentVolume().Reset();
        OpenVolume(last);
    }
    SetSpanningMode(smNone);
    OpenLastVolumeUntilFound(false);
}

void TZFBaseArchiver::DetectSpanningMode() {
    if (!FDirManager->EndRecordFound()) {
        SetSpanningMode(IsRemovablePath(FileName()) ? smSpanning : smNone);
        return;
    }
    // A field marked 0xFFFF defers to the Zip64 records.
    const auto thisDisk =
        static_cast<int32_t>(std::min<int64_t>(FDirManager->ThisDiskNumber(), INT32_MAX));
    if (thisDisk == 0) {
        SetSpanningMode(smNone);
        return;
    }
    SetSpanningMode(smSplitting);
    // Whether volume `number` is there under the naming in force or the other one, which then
    // stays in force.
    auto volumeExists = [&](int32_t number) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string probe = FileName();
            MakeVolumeFileName(probe, number, false);
            if (platform::FileExists(probe)) return true;
            SpanningOptions().SetAdvancedNaming(!SpanningOptions().AdvancedNaming());
        }
        return false;
    };
    if (volumeExists(thisDisk - 1)) return;
    if (HasExe(FileName())) {
        SetSpanningMode(smNone);
        return;
    }
    // A split set on a fixed drive that lacks its volume before the last is still a split set:
    // taken for spanned disks, it would have the user insert disks, under the names that spanned
    // disks carry, and the volume file that is missing would never be asked for.
    if (!IsRemovablePath(FileName()) && volumeExists(0)) return;
    SetSpanningMode(smSpanning);  // the disk before the last is elsewhere: ask for disks
}

}  // namespace zipengine
