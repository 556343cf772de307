// Failures of the compression library. zlib's negative results come out as ECompressionError
// with the message "error"; they are not EZFException, so they bypass the per-file failure hook
// and end the update pass:
//
//     if (deflate(&stream, Z_SYNC_FLUSH) < 0) throw ECompressionError();
//     ...
//     catch (const EZlibError& e) { Show(e.ClassName() + ": " + e.Message()); }  // "error"
#pragma once

#include <string>

#include "platform/exception.h"

namespace zipengine {

// The base of every error of the compression library.
class EZlibError : public platform::Exception {
public:
    EZlibError() : platform::Exception("error") {}

    std::string ClassName() const override { return "EZlibError"; }
};

// A zlib call on the compressing side returned a negative result.
class ECompressionError : public EZlibError {
public:
    ECompressionError() = default;

    std::string ClassName() const override { return "ECompressionError"; }
};

}  // namespace zipengine
