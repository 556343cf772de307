/*
 * Parses Wine's text registry files into an in-memory tree of keys and values, and serves
 * TRegistry lookups from that tree. LoadHive stats the file and reuses its cached tree while the
 * file's identity, size and time are unchanged; otherwise it reparses through ParseHive. ParseHive
 * drives ParseEscaped, ParseValueLine and the hex and UTF-16 decoders. Key and value names are
 * upper-cased both when stored and when looked up, so case never matters. An open key holds a
 * shared_ptr to its hive, so a reparse does not free nodes a TRegistry still points into. FindKey
 * follows link keys by rewriting the path and walking again from the root.
 */
#include "platform/registry.h"

#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/exception.h"
#include "platform/text.h"
#include "platform/wine_prefix.h"

namespace platform {

namespace {

// The root the header calls HKEY_CURRENT_USER; LoadHive maps it to user.reg.
constexpr HKEY kCurrentUser = 0x80000001;

constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegLink = 6;
constexpr uint32_t kRegMultiSz = 7;

// String types keep their data in Value::text, and hex data of these types is decoded from
// UTF-16LE when parsed.
bool IsTextType(uint32_t type) {
    return type == kRegSz || type == kRegExpandSz || type == kRegLink || type == kRegMultiSz;
}

// A DWORD or binary value keeps only its type. That is enough for ValueExists and for ReadString
// to reject it.
struct Value {
    uint32_t type = 0;
    std::string text;  // UTF-8, for the string types only
};

// A key may exist only as a path component created for a deeper section, with no values of its
// own. isLink marks a key whose SYMBOLICLINKVALUE FindKey follows.
struct KeyNode {
    std::map<std::string, std::unique_ptr<KeyNode>> children;  // by upper-cased name
    std::map<std::string, Value> values;                       // by upper-cased name
    bool isLink = false;
};

struct Hive {
    KeyNode root;
};

// Collects decoded text as UTF-8: raw bytes of the file pass through, escaped UTF-16 code units
// (surrogate pairs included) are encoded.
class Utf8Builder {
public:
    // A raw byte first ends any pending high surrogate, which becomes U+FFFD, so output keeps the
    // input's order.
    void AddByte(char byte) {
        FlushSurrogate();
        FText += byte;
    }

    // A high surrogate waits for a following low one. A low one without a high one, or a high one
    // followed by anything else, becomes U+FFFD. Example: D83D then DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600.
    void AddUnit(uint32_t unit) {
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            FlushSurrogate();
            FHighSurrogate = unit;
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (FHighSurrogate == 0) {
                Encode(0xFFFD);
            } else {
                Encode(0x10000 + ((FHighSurrogate - 0xD800) << 10) + (unit - 0xDC00));
                FHighSurrogate = 0;
            }
            return;
        }
        FlushSurrogate();
        Encode(unit);
    }

    // A dangling high surrogate at the end is emitted as U+FFFD, so the text never ends mid-pair.
    std::string Take() {
        FlushSurrogate();
        return std::move(FText);
    }

private:
    void FlushSurrogate() {
        if (FHighSurrogate != 0) Encode(0xFFFD);
        FHighSurrogate = 0;
    }

    // Plain UTF-8 of one code point in 1 to 4 bytes by magnitude; for example, 0xE9 becomes C3 A9.
    void Encode(uint32_t c) {
        if (c < 0x80) {
            FText += static_cast<char>(c);
        } else if (c < 0x800) {
            FText += static_cast<char>(0xC0 | (c >> 6));
            FText += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            FText += static_cast<char>(0xE0 | (c >> 12));
            FText += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            FText += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            FText += static_cast<char>(0xF0 | (c >> 18));
            FText += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            FText += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            FText += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    std::string FText;
    uint32_t FHighSurrogate = 0;
};

// Callers use -1 to stop scanning digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes Wine's escaped text from line[pos] up to the unescaped `terminator`; pos ends after
// it. False when the terminator is missing.
bool ParseEscaped(std::string_view line, size_t& pos, char terminator, std::string& out) {
    Utf8Builder text;
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == terminator) {
            out = text.Take();
            return true;
        }
        // A backslash as the last character has nothing to escape and is kept as a literal byte.
        if (c != '\\' || pos >= line.size()) {
            text.AddByte(c);
            continue;
        }
        char e = line[pos++];
        switch (e) {
            case 'a':
                text.AddByte('\a');
                break;
            case 'b':
                text.AddByte('\b');
                break;
            case 'e':
                text.AddByte('\x1B');
                break;
            case 'f':
                text.AddByte('\f');
                break;
            case 'n':
                text.AddByte('\n');
                break;
            case 'r':
                text.AddByte('\r');
                break;
            case 't':
                text.AddByte('\t');
                break;
            case 'v':
                text.AddByte('\v');
                break;
            // \x takes one to four hex digits as one UTF-16 code unit, so \x263a gives U+263A.
            // Without digits, the x stands for itself.
            case 'x': {
                uint32_t unit = 0;
                int digits = 0;
                for (; digits < 4 && pos < line.size() && HexDigit(line[pos]) >= 0; ++digits) {
                    unit = unit * 16 + static_cast<uint32_t>(HexDigit(line[pos++]));
                }
                if (digits == 0) {
                    text.AddByte('x');
                } else {
                    text.AddUnit(unit);
                }
                break;
            }
            default:
                // Octal escape of up to three digits in all: \101 is 1*64 + 0*8 + 1 = 65, 'A'. \0
                // yields a NUL byte.
                if (e >= '0' && e <= '7') {
                    uint32_t unit = static_cast<uint32_t>(e - '0');
                    for (int i = 0;
                         i < 2 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++i) {
                        unit = unit * 8 + static_cast<uint32_t>(line[pos++] - '0');
                    }
                    text.AddUnit(unit);
                } else {
                    text.AddByte(e);  // \\, \", \[, \] and anything unknown stand for themselves
                }
        }
    }
    // The line ended without the terminator, and out is left unchanged.
    return false;
}

// Parses the comma-separated bytes of hex data; false on anything else.
bool ParseHexBytes(std::string_view data, std::string& bytes) {
    // Each byte is one or two hex digits, so "1,ab" gives 0x01 0xAB. Spaces or tabs may surround
    // commas, and a trailing comma passes because the loop ends when nothing follows. Empty data
    // yields no bytes and true. "abc" fails because 'c' follows a full byte instead of a comma.
    size_t pos = 0;
    auto skipSpace = [&] {
        while (pos < data.size() && (data[pos] == ' ' || data[pos] == '\t')) ++pos;
    };
    skipSpace();
    while (pos < data.size()) {
        int high = HexDigit(data[pos]);
        if (high < 0) return false;
        int value = high;
        if (++pos < data.size() && HexDigit(data[pos]) >= 0)
            value = value * 16 + HexDigit(data[pos++]);
        bytes += static_cast<char>(value);
        skipSpace();
        if (pos < data.size()) {
            if (data[pos] != ',') return false;
            ++pos;
            skipSpace();
        }
    }
    return true;
}

// Bytes pair little-endian into UTF-16 units, so 41 00 becomes 0x0041, "A". An odd last byte is
// dropped.
std::string Utf16LeToUtf8(std::string_view bytes) {
    Utf8Builder text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.AddUnit(static_cast<uint8_t>(bytes[i]) | uint32_t{static_cast<uint8_t>(bytes[i + 1])}
                                                          << 8);
    }
    return text.Take();
}

std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) components.push_back(AnsiUpperCase(path.substr(start, end - start)));
        start = end + 1;
    }
    return components;
}

// Strips carriage returns as well, so files with CRLF line ends parse like LF ones.
std::string_view Trim(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Parses `"Name"=data` or `@=data`; false when the line is not a well-formed value.
bool ParseValueLine(std::string_view line, std::string& name, Value& value) {
    size_t pos = 0;
    // Callers pass a nonempty line. '@' names the default value, which is stored under the empty
    // name.
    if (line[0] == '@') {
        name.clear();
        pos = 1;
    } else if (line[0] != '"' || !ParseEscaped(line, ++pos, '"', name)) {
        return false;
    }
    // Whitespace is allowed around '='.
    std::string_view rest = Trim(line.substr(pos));
    if (rest.empty() || rest[0] != '=') return false;
    rest = Trim(rest.substr(1));

    // On a match, rest moves past the colon, and type changes only when (N) is given, so the
    // caller's default stands otherwise: "hex(2):" sets 2, "hex:" keeps kRegBinary. (N) is limited
    // to eight hex digits.
    auto parseType = [&](std::string_view prefix, uint32_t& type) {
        // "prefix:" or "prefix(N):" with N in hexadecimal, as Wine writes it.
        if (rest.substr(0, prefix.size()) != prefix) return false;
        size_t p = prefix.size();
        if (p < rest.size() && rest[p] == '(') {
            uint32_t n = 0;
            size_t digits = 0;
            for (++p; p < rest.size() && HexDigit(rest[p]) >= 0 && digits < 8; ++p, ++digits) {
                n = n * 16 + static_cast<uint32_t>(HexDigit(rest[p]));
            }
            if (digits == 0 || p >= rest.size() || rest[p] != ')') return false;
            ++p;
            type = n;
        }
        if (p >= rest.size() || rest[p] != ':') return false;
        rest = rest.substr(p + 1);
        return true;
    };

    // A quoted value is REG_SZ. str(N): keeps the quoted form with type N. dword: is only checked
    // for one to eight hex digits and keeps no text. Anything else must be hex data.
    uint32_t type = kRegSz;
    if (!rest.empty() && rest[0] == '"') {
        value.type = kRegSz;
    } else if (parseType("str", type)) {
        value.type = type;
        if (rest.empty() || rest[0] != '"') return false;
    } else if (rest.substr(0, 6) == "dword:") {
        std::string_view digits = Trim(rest.substr(6));
        if (digits.empty() || digits.size() > 8) return false;
        for (char c : digits) {
            if (HexDigit(c) < 0) return false;
        }
        value.type = kRegDword;
        return true;
    } else {
        type = kRegBinary;
        std::string bytes;
        // hex data of a string type, such as hex(2) or hex(7), is UTF-16LE text and is decoded
        // here so ReadString can return it.
        if (!parseType("hex", type) || !ParseHexBytes(rest, bytes)) return false;
        value.type = type;
        if (IsTextType(type)) value.text = Utf16LeToUtf8(bytes);
        return true;
    }
    // Skips the opening quote. The closing quote must be present, or the whole value is rejected.
    size_t p = 1;
    return ParseEscaped(rest, p, '"', value.text);
}

// Creates each missing component on the way, which is why a key named only as a parent still
// exists.
KeyNode* CreateKey(KeyNode& root, const std::vector<std::string>& path) {
    KeyNode* node = &root;
    for (const std::string& component : path) {
        auto& child = node->children[component];
        if (!child) child = std::make_unique<KeyNode>();
        node = child.get();
    }
    return node;
}

// Reads a hive in Wine's text format. Lines that do not parse are skipped, and so are the
// values of a section whose header does not parse.
std::shared_ptr<Hive> ParseHive(std::istream& in) {
    auto hive = std::make_shared<Hive>();
    KeyNode* current = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view text = Trim(line);
        if (text.empty() || text[0] == ';') continue;
        // A header selects the key for the values that follow. An unparsable header sets current
        // to null, so its values are dropped rather than attached to the previous key.
        if (text[0] == '[') {
            size_t pos = 1;
            std::string path;
            current = ParseEscaped(text, pos, ']', path) ? CreateKey(hive->root, SplitPath(path))
                                                         : nullptr;
            continue;
        }
        if (text[0] == '#') {
            // #link marks the current key as symbolic; other '#' lines are skipped.
            if (current != nullptr && text == "#link") current->isLink = true;
            continue;
        }
        if (text[0] != '"' && text[0] != '@') continue;

        // Long hex data goes on over lines that end with a backslash.
        std::string joined(text);
        // Only lines containing =hex are continued, so a quoted string ending in a backslash is
        // left alone. At end of file, the joined text is parsed as it stands.
        while (joined.back() == '\\' && joined.find("=hex") != std::string::npos) {
            joined.pop_back();
            if (!std::getline(in, line)) break;
            joined += Trim(line);
        }
        std::string name;
        Value value;
        if (current != nullptr && ParseValueLine(joined, name, value)) {
            // A later line with the same name, in any case, replaces the earlier value.
            current->values[AnsiUpperCase(name)] = std::move(value);
        }
    }

    // Newer Wine keeps System\CurrentControlSet as a volatile link that is not saved; it always
    // points at ControlSet001.
    if (auto system = hive->root.children.find("SYSTEM"); system != hive->root.children.end()) {
        auto& children = system->second->children;
        if (!children.count("CURRENTCONTROLSET") && children.count("CONTROLSET001")) {
            auto link = std::make_unique<KeyNode>();
            link->isLink = true;
            // Same shape as a link read from the file, so FindKey follows it the same way.
            link->values["SYMBOLICLINKVALUE"] = {kRegLink,
                                                 "\\Registry\\Machine\\System\\ControlSet001"};
            children["CURRENTCONTROLSET"] = std::move(link);
        }
    }
    return hive;
}

// Identity and time of the file as last parsed. racy marks a copy read too soon after a
// modification, which forces a reparse on the next call.
struct CachedHive {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool racy = true;
    std::shared_ptr<const Hive> hive;
};

// One shared empty tree for every failure, so LoadHive never returns null.
std::shared_ptr<const Hive> EmptyHive() {
    static const auto empty = std::make_shared<const Hive>();
    return empty;
}

// The hive of `root`, parsed again only when its file changed.
std::shared_ptr<const Hive> LoadHive(HKEY root) {
    // Only the two file-backed roots have hives; any other HKEY gets the empty hive.
    const char* fileName = root == HKEY_LOCAL_MACHINE ? "/system.reg"
                           : root == kCurrentUser     ? "/user.reg"
                                                      : nullptr;
    std::optional<std::string> prefix = WinePrefix();
    if (fileName == nullptr || !prefix) return EmptyHive();
    std::string path = *prefix + fileName;
    struct stat st {};
    // A missing or non-regular file, such as a directory, reads as an empty hive, and nothing is
    // cached for it.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return EmptyHive();

    // The mutex guards the map and its entries. A hive already returned stays alive through its
    // shared_ptr even after its entry is replaced.
    static std::mutex mutex;
    static std::map<HKEY, CachedHive> cache;  // one file per root: the prefix in use
    std::lock_guard lock(mutex);
    CachedHive& cached = cache[root];
    // Reused only when every field matches. A file replaced by rename (new inode) or edited in
    // place (size or time) is reparsed, even if the prefix path stays the same.
    if (cached.hive && !cached.racy && cached.path == path && cached.device == st.st_dev &&
        cached.inode == st.st_ino && cached.size == st.st_size &&
        cached.modified.tv_sec == st.st_mtim.tv_sec &&
        cached.modified.tv_nsec == st.st_mtim.tv_nsec) {
        return cached.hive;
    }
    // File times come from a coarse clock: a file changed within moments of being read may
    // change again without a new time or size, so such a copy is never trusted.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Example: a file modified at second 100 and read at 101 is racy and is parsed again next
    // time. Read at 102 or later, it is kept.
    bool racy = now.tv_sec - st.st_mtim.tv_sec < 2;
    std::ifstream in(path, std::ios::binary);
    if (!in) return EmptyHive();
    // The entry is replaced whole; a TRegistry key still holding the old hive keeps that hive
    // alive.
    cached = {path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, racy, ParseHive(in)};
    return cached.hive;
}

// Bounds the number of link hops, so a cycle of links ends in nullptr instead of looping.
constexpr int kMaxLinkDepth = 16;

// The key at `path` (upper-cased components), following symbolic links within the hive.
const KeyNode* FindKey(const Hive& hive, std::vector<std::string> path) {
    static const std::vector<std::string> machinePrefix = {"REGISTRY", "MACHINE"};
    // Each pass walks path from the root. At a link, the target's path is spliced in front of the
    // remaining components and a new pass starts. Example: SYSTEM, CURRENTCONTROLSET, SERVICES
    // becomes SYSTEM, CONTROLSET001, SERVICES after one hop. An empty path yields the root itself.
    for (int depth = 0; depth <= kMaxLinkDepth; ++depth) {
        const KeyNode* node = &hive.root;
        bool redirected = false;
        for (size_t i = 0; i < path.size() && !redirected; ++i) {
            auto child = node->children.find(path[i]);
            if (child == node->children.end()) return nullptr;
            node = child->second.get();
            if (!node->isLink) continue;
            auto target = node->values.find("SYMBOLICLINKVALUE");
            // A link key without a REG_LINK target is walked through as a plain key.
            if (target == node->values.end() || target->second.type != kRegLink) continue;
            std::vector<std::string> resolved = SplitPath(target->second.text);
            // Only targets starting with \Registry\Machine are followed, by dropping those two
            // components; any other target ends the lookup.
            if (resolved.size() < 2 || resolved[0] != machinePrefix[0] ||
                resolved[1] != machinePrefix[1]) {
                return nullptr;  // a link into another hive
            }
            resolved.erase(resolved.begin(), resolved.begin() + 2);
            resolved.insert(resolved.end(), path.begin() + static_cast<ptrdiff_t>(i) + 1,
                            path.end());
            path = std::move(resolved);
            redirected = true;
        }
        if (!redirected) return node;
    }
    return nullptr;  // a loop of links
}

}  // namespace

// hive keeps the parsed tree alive while node points into it. path is the unresolved path as
// requested, kept so relative OpenKey calls can extend it.
struct TRegistry::Key {
    std::shared_ptr<const Hive> hive;
    const KeyNode* node;
    std::vector<std::string> path;
};

// FAccess is only stored; nothing here checks it.
TRegistry::TRegistry(uint32_t access) : FAccess(access), FRootKey(kCurrentUser) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY root) {
    CloseKey();
    FRootKey = root;
}

// On failure FCurrentKey is untouched, so the previous key stays open. On success, the hive loaded
// now replaces the one the old key held, so each open sees the file's latest content.
bool TRegistry::OpenKey(const std::string& key, bool /*canCreate*/) {
    // Without a leading "\" the key is relative to the open one, as in the framework.
    bool relative = key.empty() || key[0] != '\\';
    std::vector<std::string> path;
    // Example: with SOFTWARE open, "Wine" opens SOFTWARE\WINE. With nothing open, path starts
    // empty, so a relative key starts from the root, and "\" alone opens the root.
    if (relative && FCurrentKey) path = FCurrentKey->path;
    for (std::string& component : SplitPath(key)) path.push_back(std::move(component));

    std::shared_ptr<const Hive> hive = LoadHive(FRootKey);
    const KeyNode* node = FindKey(*hive, path);
    if (node == nullptr) return false;
    FCurrentKey = std::make_unique<Key>(Key{std::move(hive), node, std::move(path)});
    return true;
}

std::string TRegistry::ReadString(const std::string& name) {
    if (!FCurrentKey) return {};
    // The default value is stored under the empty name, so ReadString("") finds it.
    auto value = FCurrentKey->node->values.find(AnsiUpperCase(name));
    if (value == FCurrentKey->node->values.end()) return {};
    if (value->second.type != kRegSz && value->second.type != kRegExpandSz) {
        throw ERegistryException("Invalid data type for '" + name + "'");
    }
    const std::string& text = value->second.text;
    // Cuts at the first NUL, such as the terminator that hex(2) data ending in 00,00 decodes to.
    return text.substr(0, text.find('\0'));
}

bool TRegistry::ValueExists(const std::string& name) {
    return FCurrentKey && FCurrentKey->node->values.count(AnsiUpperCase(name)) > 0;
}

void TRegistry::CloseKey() {
    FCurrentKey.reset();
}

}  // namespace platform
