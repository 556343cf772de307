/*
 * Records how a volume was chosen and compares two such values, matching by position (last, then
 * first) before number, so a last volume whose number is still unknown still matches another
 * chosen as last.
 */
#include "zipengine/volumes/volume_info.h"

namespace zipengine {

void TZFVolumeNumberInfo::Reset() {
    Kind = vkUnknown;
    Number = -1;
    LastNumber = -1;
}

void TZFVolumeNumberInfo::SetFirst() {
    Number = 0;
    Kind = vkFirst;
}

void TZFVolumeNumberInfo::SetLast() {
    // While LastNumber is -1 this leaves Number at -1 too, so IsLast then relies on Kind.
    Number = LastNumber;
    Kind = vkLast;
}

void TZFVolumeNumberInfo::SetNumber(int32_t n) {
    Kind = vkNumbered;
    Number = n;
}

bool TZFVolumeNumberInfo::IsFirst() const {
    return Number == 0;
}

bool TZFVolumeNumberInfo::IsLast() const {
    if (LastNumber == -1) return Kind == vkLast;
    return Number == LastNumber;
}

bool TZFVolumeNumberInfo::SameVolume(const TZFVolumeNumberInfo& other) const {
    if (IsLast()) return other.IsLast();
    if (IsFirst()) return other.IsFirst();
    // Both numbers unknown, e.g. two values just Reset: they match by kind, vkUnknown equals
    // vkUnknown.
    if (Number < 0) return Kind == other.Kind;
    return Number == other.Number;
}

}  // namespace zipengine
