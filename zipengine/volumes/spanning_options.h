// How a multi-volume archive names and sizes its volumes; owned by the archiver and handed out
// by SpanningOptions():
//
//     archiver.SetSpanningMode(smSplitting);
//     archiver.SpanningOptions().SetAdvancedNaming(false);       // x.Z01, x.Z02, ..., x.zip
//     archiver.SpanningOptions().SetVolumeSize(vsCustom);
//     archiver.SpanningOptions().SetCustomVolumeSize(2097152);   // at most 2 MiB per volume
#pragma once

#include <cstdint>
#include <string>

#include "platform/component.h"
#include "zipengine/archiver/types.h"
#include "zipengine/volumes/volume_info.h"

namespace zipengine {

class TZFSpanningOptions : public platform::TPersistent {
public:
    // The smallest custom volume size; smaller requests get this.
    static constexpr int64_t kMinCustomVolumeSize = 65536;
    // The limit that stands for "no limit": a volume is filled until its disk has no room.
    static constexpr int64_t kNoLimit = -1;

    std::string ClassName() const override { return "TZFSpanningOptions"; }

    // Copies the four values from another TZFSpanningOptions; any other source is refused with
    // EConvertError unless it knows how to assign itself to spanning options.
    void Assign(const platform::TPersistent& source) override;

    // Volume names with "_" and a 3-digit number instead of the classic names.
    bool AdvancedNaming() const { return FAdvancedNaming; }
    void SetAdvancedNaming(bool value) { FAdvancedNaming = value; }

    // Size limit of the first volume when above 0; otherwise the first volume takes VolumeSize.
    int64_t FirstVolumeSize() const { return FFirstVolumeSize; }
    void SetFirstVolumeSize(int64_t value) { FFirstVolumeSize = value; }

    // General size limit of every volume.
    TZFVolumeSize VolumeSize() const { return FVolumeSize; }
    void SetVolumeSize(TZFVolumeSize value) { FVolumeSize = value; }

    // The limit when VolumeSize is vsCustom; a value below kMinCustomVolumeSize (negative ones
    // included) stores kMinCustomVolumeSize.
    int64_t CustomVolumeSize() const { return FCustomVolumeSize; }
    void SetCustomVolumeSize(int64_t value);

    // The size limit in bytes of the volume that info names: FirstVolumeSize for the first
    // volume when that is above 0, else the limit of VolumeSize (kNoLimit for vsAutoDetect;
    // CustomVolumeSize, but never below kMinCustomVolumeSize, for vsCustom).
    int64_t GetVolumeSize(const TZFVolumeNumberInfo& info) const;

private:
    bool FAdvancedNaming = true;
    int64_t FFirstVolumeSize = 0;
    TZFVolumeSize FVolumeSize = vsAutoDetect;
    int64_t FCustomVolumeSize = 0;
};

}  // namespace zipengine
