/*
 * Construction and reset of the directory manager: a new archive starts with an empty directory,
 * on its first volume, with the archiver's SFX stub copied in front when one is named.
 */
#include "zipengine/directory/dir_manager.h"

#include "zipengine/archiver/base_archiver.h"

namespace zipengine {

TZFDirManager::TZFDirManager(TZFBaseArchiver& archiver, bool created)
    : FArchiver(archiver), FCreated(created), FBackupDirectory(&archiver), FDirectory(&archiver) {
    Reset();
    if (created) {
        FArchiver.CurrentVolume().SetFirst();
        if (!FArchiver.SFXStub().empty()) CopyStub();
    }
}

TZFDirManager::~TZFDirManager() = default;

bool TZFDirManager::CustomStream() const {
    return FArchiver.ExternalStream();
}

void TZFDirManager::Reset() {
    // A count of 0 also releases every slot of the directory array.
    FDirectory.SetCount(0);
    FEndRecord = TEndOfCentralDir{};
}

}  // namespace zipengine
