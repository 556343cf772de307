#include "platform/code_page.h"

#include <iconv.h>
#include <locale.h>

#include <cerrno>
#include <charconv>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/exception.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr int kDefaultOemCodePage = 437;
constexpr char kReplacement = '_';

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Converts all of `in`, appending to `out`; false (output undefined) when iconv refuses any of it.
bool Convert(iconv_t cd, std::string_view in, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* source = const_cast<char*>(in.data());
    size_t sourceLeft = in.size();
    char buffer[64];
    while (sourceLeft > 0) {
        char* target = buffer;
        size_t targetLeft = sizeof(buffer);
        size_t result = iconv(cd, &source, &sourceLeft, &target, &targetLeft);
        out.append(buffer, static_cast<size_t>(target - buffer));
        if (result == static_cast<size_t>(-1) && errno != E2BIG) return false;
    }
    char* target = buffer;
    size_t targetLeft = sizeof(buffer);
    if (iconv(cd, nullptr, nullptr, &target, &targetLeft) == static_cast<size_t>(-1)) return false;
    out.append(buffer, static_cast<size_t>(target - buffer));
    return true;
}

// Bytes that would change what a name means, or make it one Windows cannot hold.
bool IsUnsafeInName(std::string_view bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// Transliteration follows LC_CTYPE of the calling thread; a fixed C.UTF-8 makes it the same for
// every user (the plain C locale transliterates almost nothing).
locale_t TransliterationLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

// The three converters of one OEM code page, opened once per thread.
class Converters {
public:
    ~Converters() { Close(); }

    bool Open(int codePage) {
        if (codePage == FCodePage) return true;
        Close();
        std::string name = "CP" + std::to_string(codePage);
        FToOem = iconv_open(name.c_str(), "UTF-8");
        FToOemTranslit = iconv_open((name + "//TRANSLIT").c_str(), "UTF-8");
        FFromOem = iconv_open("UTF-8", name.c_str());
        if (FToOem == kNoConverter || FToOemTranslit == kNoConverter || FFromOem == kNoConverter) {
            Close();
            return false;
        }
        FCodePage = codePage;
        return true;
    }

    iconv_t ToOem() const { return FToOem; }
    iconv_t ToOemTranslit() const { return FToOemTranslit; }
    iconv_t FromOem() const { return FFromOem; }

private:
    void Close() {
        for (iconv_t* cd : {&FToOem, &FToOemTranslit, &FFromOem}) {
            if (*cd != kNoConverter) iconv_close(*cd);
            *cd = kNoConverter;
        }
        FCodePage = 0;
    }

    int FCodePage = 0;
    iconv_t FToOem = kNoConverter;
    iconv_t FToOemTranslit = kNoConverter;
    iconv_t FFromOem = kNoConverter;
};

// True when iconv knows the page and it keeps printable ASCII as it is, which the conversions
// rely on (no EBCDIC page can be the OEM code page).
bool IsUsableOemPage(int codePage) {
    static std::mutex mutex;
    static std::map<int, bool> known;
    std::lock_guard lock(mutex);
    auto found = known.find(codePage);
    if (found != known.end()) return found->second;
    std::string ascii;
    for (char c = 0x20; c < 0x7F; ++c) ascii += c;
    bool usable = false;
    iconv_t cd = iconv_open(("CP" + std::to_string(codePage)).c_str(), "UTF-8");
    if (cd != kNoConverter) {
        std::string converted;
        usable = Convert(cd, ascii, converted) && converted == ascii;
        iconv_close(cd);
    }
    known[codePage] = usable;
    return usable;
}

Converters& ConvertersFor(int codePage) {
    thread_local Converters converters;
    if (!converters.Open(codePage)) converters.Open(kDefaultOemCodePage);
    return converters;
}

// One character (not ASCII) of valid UTF-8 in the OEM page: exact, else transliterated, else "_".
void AppendOemChar(Converters& converters, std::string_view character, std::string& out) {
    std::string converted;
    if (Convert(converters.ToOem(), character, converted) && !converted.empty() &&
        !IsUnsafeInName(converted)) {
        out += converted;
        return;
    }
    converted.clear();
    locale_t locale = TransliterationLocale();
    locale_t previous = locale != locale_t{} ? uselocale(locale) : locale_t{};
    bool ok = Convert(converters.ToOemTranslit(), character, converted);
    if (previous != locale_t{}) uselocale(previous);
    // iconv puts "?" where it knows no transliteration.
    if (ok && !converted.empty() && !IsUnsafeInName(converted)) {
        out += converted;
    } else {
        out += kReplacement;
    }
}

}  // namespace

int OemCodePage() {
    int codePage = kDefaultOemCodePage;
    try {
        TRegistry registry(KEY_READ);
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (registry.OpenKey("\\System\\CurrentControlSet\\Control\\Nls\\CodePage", false)) {
            std::string text = registry.ReadString("OEMCP");
            int value = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (error == std::errc() && end == text.data() + text.size() && value > 0) {
                codePage = value;
            }
        }
    } catch (const ERegistryException&) {
        // A value of the wrong type names no code page.
    }
    return codePage == kDefaultOemCodePage || IsUsableOemPage(codePage) ? codePage
                                                                        : kDefaultOemCodePage;
}

void CharToOem(std::string& text) {
    Converters& converters = ConvertersFor(OemCodePage());
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t length = CharLength(text, i);
        auto first = static_cast<unsigned char>(text[i]);
        if (first < 0x80) {
            out += text[i];
        } else if (length == 1) {
            out += kReplacement;  // not UTF-8
        } else {
            AppendOemChar(converters, std::string_view(text).substr(i, length), out);
        }
        i += length;
    }
    text = std::move(out);
}

void OemToChar(std::string& text) {
    Converters& converters = ConvertersFor(OemCodePage());
    std::string out;
    out.reserve(text.size() * 2);
    iconv_t cd = converters.FromOem();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* source = text.data();
    size_t sourceLeft = text.size();
    char buffer[256];
    while (sourceLeft > 0) {
        char* target = buffer;
        size_t targetLeft = sizeof(buffer);
        size_t result = iconv(cd, &source, &sourceLeft, &target, &targetLeft);
        out.append(buffer, static_cast<size_t>(target - buffer));
        if (result == static_cast<size_t>(-1) && errno != E2BIG) {
            // A byte the page does not define, or a double-byte character cut off at the end.
            out += kReplacement;
            ++source;
            --sourceLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    text = std::move(out);
}

}  // namespace platform
