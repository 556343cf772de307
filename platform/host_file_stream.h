// File streams on host files, with Windows share modes honoured between every open of our
// processes through open-file-description locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/stream.h"

namespace platform {

// Opens hostPath with a file mode (stream.h) as the stream of windowsName; raises EFOpenError,
// or EFCreateError with fmCreate, naming windowsName.
std::unique_ptr<TFileStream> OpenHostFile(const std::string& windowsName,
                                          const std::string& hostPath, uint16_t mode);

// True while any of our processes holds hostPath open.
bool IsHostFileOpen(const std::string& hostPath);

}  // namespace platform
