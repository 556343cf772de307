// The framework's exception hierarchy. Every error the system raises derives from Exception,
// whose ClassName() names the most derived class, because hosts show it to the user:
//
//     try { ... } catch (const platform::Exception& e) { Show(e.ClassName() + ": " + e.Message());
//     }
#pragma once

#include <exception>
#include <string>
#include <system_error>

namespace platform {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}

    const std::string& Message() const noexcept { return FMessage; }
    void SetMessage(std::string message) { FMessage = std::move(message); }

    // The name of the exception's own class, e.g. "EZFException".
    virtual std::string ClassName() const { return "Exception"; }

    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// Declares an exception class that only adds its own name to its base.
#define PLATFORM_DECLARE_EXCEPTION(NAME, BASE)                   \
    class NAME : public BASE {                                   \
    public:                                                      \
        using BASE::BASE;                                        \
        std::string ClassName() const override { return #NAME; } \
    }

// A failure of a stream or a file. When the operating system refused the operation,
// SystemError() is its error number (errno) and SystemReason() says why in the system's words:
//
//     catch (const platform::EStreamError& e) { Show(e.SystemReason()); }  // "Permission denied"
class EStreamError : public Exception {
public:
    explicit EStreamError(std::string message, int systemError = 0, std::string reason = "")
        : Exception(std::move(message)), FSystemError(systemError), FReason(std::move(reason)) {}
    std::string ClassName() const override { return "EStreamError"; }

    // errno of the refused operation; 0 when no system call failed (a stream that ended early,
    // a file that another open keeps from being shared).
    int SystemError() const noexcept { return FSystemError; }
    // Why, in a few words: the system's text for SystemError() ("No space left on device"), else
    // the reason the platform gave; empty when there is none.
    std::string SystemReason() const {
        return FSystemError != 0 ? std::generic_category().message(FSystemError) : FReason;
    }

private:
    int FSystemError;
    std::string FReason;
};

PLATFORM_DECLARE_EXCEPTION(EFCreateError, EStreamError);  // a file cannot be created
PLATFORM_DECLARE_EXCEPTION(EFOpenError, EStreamError);    // a file cannot be opened
PLATFORM_DECLARE_EXCEPTION(EReadError, EStreamError);     // fewer bytes read than asked
PLATFORM_DECLARE_EXCEPTION(EWriteError, EStreamError);    // fewer bytes written than given
PLATFORM_DECLARE_EXCEPTION(ERegistryException, Exception);
PLATFORM_DECLARE_EXCEPTION(EConvertError, Exception);    // bad format string, refused assignment
PLATFORM_DECLARE_EXCEPTION(EListError, Exception);       // list index out of range
PLATFORM_DECLARE_EXCEPTION(EComponentError, Exception);  // invalid or duplicate component name
PLATFORM_DECLARE_EXCEPTION(EThread, Exception);          // a worker thread misused

}  // namespace platform
