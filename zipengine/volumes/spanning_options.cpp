/*
 * Holds how a multi-volume archive sizes and names its volumes, and works out the byte limit for
 * any one volume. Assign copies all four settings between instances. GetVolumeSize gives the first
 * volume its own size when one is set, and otherwise the preset or custom size that VolumeSize
 * selects.
 */
#include "zipengine/volumes/spanning_options.h"

#include <algorithm>

namespace zipengine {

void TZFSpanningOptions::Assign(const platform::TPersistent& source) {
    // Any other kind of source goes to the base class, which refuses it unless the source can
    // assign itself.
    const auto* options = dynamic_cast<const TZFSpanningOptions*>(&source);
    if (options == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    FAdvancedNaming = options->FAdvancedNaming;
    FFirstVolumeSize = options->FFirstVolumeSize;
    FVolumeSize = options->FVolumeSize;
    FCustomVolumeSize = options->FCustomVolumeSize;
}

void TZFSpanningOptions::SetCustomVolumeSize(int64_t value) {
    // The value is clamped from below: 100 stores 65536, while 1000000 stays 1000000.
    FCustomVolumeSize = std::max(value, kMinCustomVolumeSize);
}

int64_t TZFSpanningOptions::GetVolumeSize(const TZFVolumeNumberInfo& info) const {
    if (info.IsFirst() && FFirstVolumeSize > 0) return FFirstVolumeSize;
    switch (FVolumeSize) {
        case vsAutoDetect:
            return kNoLimit;
        case vsCustom:
            // CustomVolumeSize starts at 0 until it is assigned; a limit of 0 would leave no
            // room in any volume and make the writer start empty volumes without end.
            return std::max(FCustomVolumeSize, kMinCustomVolumeSize);
        case vs1_44MB:
            return 1457664;
        case vs100MB:
            return 104857600;
        case vs200MB:
            return 209715200;
        case vs250MB:
            return 262144000;
        case vs600MB:
            return 629145600;
        case vs650MB:
            return 681574400;
        case vs700MB:
            return 734003200;
        case vs4700MB:
            return 4928307200;
    }
    // Reached only for a TZFVolumeSize value that no case above names.
    return kNoLimit;
}

}  // namespace zipengine
