/*
 * Parses a leading run of decimal digits with an optional single k, m or g suffix in either case,
 * shifting the value left by 10, 20 or 30 bits.
 */
#include "cli/sizes.h"

#include <cctype>
#include <limits>

namespace zipengine::cli {

std::optional<int64_t> ParseSize(const std::string& text) {
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    // At most 18 digits always fit in int64_t, so stoll cannot throw. A sign or leading space
    // gives zero digits and is refused.
    if (digits == 0 || digits > 18) return std::nullopt;
    int64_t value = std::stoll(text.substr(0, digits));
    std::string suffix = text.substr(digits);
    int shift = 0;
    if (suffix.size() == 1) {
        switch (std::tolower(static_cast<unsigned char>(suffix[0]))) {
            case 'k':
                shift = 10;
                break;
            case 'm':
                shift = 20;
                break;
            case 'g':
                shift = 30;
                break;
            default:
                return std::nullopt;
        }
    } else if (!suffix.empty()) {
        return std::nullopt;
    }
    // A shift that would overflow is refused, so 9000000000g gives nothing while 2m gives 2097152.
    if (value > (std::numeric_limits<int64_t>::max() >> shift)) return std::nullopt;
    return value << shift;
}

}  // namespace zipengine::cli
