// Read access to HKEY_LOCAL_MACHINE as Wine keeps it in $WINEPREFIX/system.reg (and to
// HKEY_CURRENT_USER, 0x80000001, in user.reg). Key and value names compare without regard to
// case; a key exists also when the file names it only as the parent of other keys; symbolic
// links within the hive are followed (System\CurrentControlSet is ControlSet001 when the file
// does not say otherwise). The file is parsed again whenever it changed; lines that do not
// parse are skipped. Without a prefix, or when the file cannot be read, the hive is empty.
// Other roots have no keys.
//
//     platform::TRegistry registry(platform::KEY_ALL_ACCESS);
//     registry.SetRootKey(platform::HKEY_LOCAL_MACHINE);
//     if (registry.OpenKey("\\SOFTWARE\\Vendor\\App", false)) {
//         std::string path = registry.ReadString("DataPath");
//         registry.CloseKey();
//     }
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

using HKEY = uint32_t;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

class TRegistry {
public:
    // Access rights beyond reading are accepted and not enforced. The root starts as
    // HKEY_CURRENT_USER, as in the framework.
    explicit TRegistry(uint32_t access = KEY_ALL_ACCESS);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return FRootKey; }
    // Changes the root and closes the open key.
    void SetRootKey(HKEY root);

    // Opens an existing key: from the root with a leading "\", else relative to the open key
    // (from the root when none is open). False without an exception when it is missing, and the
    // key open before stays open. The hive is read-only here: canCreate true still never
    // creates a key.
    bool OpenKey(const std::string& key, bool canCreate);

    // The string value (REG_SZ, REG_EXPAND_SZ; "" names the default value) of the open key, up
    // to its first NUL and unexpanded; empty when the value is missing or no key is open. A
    // value of another type raises ERegistryException "Invalid data type for 'NAME'".
    std::string ReadString(const std::string& name);

    // True when the open key has a value of that name, of any type.
    bool ValueExists(const std::string& name);
    // Closes the open key, if any.
    void CloseKey();

private:
    struct Key;
    uint32_t FAccess;
    HKEY FRootKey;
    std::unique_ptr<Key> FCurrentKey;
};

}  // namespace platform
