// Names one volume of a multi-volume archive: by position (the first, the last) or by its
// 0-based number. The archiver keeps one for the volume that is open (CurrentVolume) and makes
// fresh ones to ask for another volume:
//
//     TZFVolumeNumberInfo wanted;
//     wanted.SetLast();                        // the last volume, whichever number it has
//     if (!archiver.CurrentVolume().SameVolume(wanted)) ...   // another volume must be opened
#pragma once

#include <cstdint>

namespace zipengine {

// How a volume was chosen.
enum TZFVolumeKind : uint8_t { vkFirst, vkLast, vkNumbered, vkUnknown };

static_assert(sizeof(TZFVolumeKind) == 1 && vkUnknown == 3);

// A plain value: copy it freely.
struct TZFVolumeNumberInfo {
    TZFVolumeKind Kind = vkUnknown;
    // 0-based volume number; -1 while unknown.
    int32_t Number = -1;
    // 0-based number of the archive's last volume once the directory reader knows it; else -1.
    int32_t LastNumber = -1;

    // Unknown kind, unknown number, unknown last number.
    void Reset();
    // Volume 0.
    void SetFirst();
    // The last volume: its number is LastNumber (-1 while that is unknown).
    void SetLast();
    // Volume number n.
    void SetNumber(int32_t n);

    // Number is 0.
    bool IsFirst() const;
    // Number is LastNumber when that is known; otherwise the volume was chosen as the last one.
    bool IsLast() const;
    // Whether other names the same volume, judged by position first (last, then first), then
    // by kind while this number is unknown, then by number.
    bool SameVolume(const TZFVolumeNumberInfo& other) const;
};

}  // namespace zipengine
