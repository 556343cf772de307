// Read access to HKEY_LOCAL_MACHINE as Wine keeps it in $WINEPREFIX/system.reg. Key and value
// names compare without regard to case. Without a prefix the hive is empty.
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
    // Access rights beyond reading are accepted and not enforced.
    explicit TRegistry(uint32_t access = KEY_ALL_ACCESS);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return FRootKey; }
    void SetRootKey(HKEY root);

    // Opens an existing key (a leading "\" is allowed); false without an exception when it is
    // missing. The hive is read-only here: canCreate true still never creates a key.
    bool OpenKey(const std::string& key, bool canCreate);

    // The string value (REG_SZ, REG_EXPAND_SZ) of the open key; empty when the value is
    // missing. A value of another type raises ERegistryException
    // "Invalid data type for 'NAME'".
    std::string ReadString(const std::string& name);

    bool ValueExists(const std::string& name);
    void CloseKey();

private:
    struct Key;
    uint32_t FAccess;
    HKEY FRootKey;
    std::unique_ptr<Key> FCurrentKey;
};

}  // namespace platform
