// Sets (or, with nullptr, removes) an environment variable for the lifetime of the object and
// then restores it as it was.
//
//     testsupport::TScopedEnv user("USER", "alice");
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

class TScopedEnv {
public:
    TScopedEnv(const char* name, const char* value) : FName(name) {
        if (const char* old = std::getenv(name)) FOld = old;
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
    ~TScopedEnv() { FOld ? setenv(FName.c_str(), FOld->c_str(), 1) : unsetenv(FName.c_str()); }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    std::string FName;
    std::optional<std::string> FOld;
};

}  // namespace testsupport
