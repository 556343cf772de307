// The texts of the archiver's built-in prompts: the boxes that its triggers show when the host
// has not set a handler for the event. They are process-wide settings, so a host can translate
// them once before it uses any archiver; the placeholders are filled by platform::Format, which
// inserts file names and messages as they are:
//
//     zipengine::PromptTexts().SInsertBlankDisk = "Bitte leere Diskette #%d einlegen";
//     ...
//     zipengine::PromptTexts() = zipengine::TZFPromptTexts{};   // back to the built-in texts
//
// Set them on the thread that drives the archivers, while no prompt is showing.
#pragma once

#include <string>

namespace zipengine {

struct TZFPromptTexts {
    // The caption of every confirmation box.
    std::string Caption = "Confirm";
    // Destination name, then source name.
    std::string SOverwriteFile = "Overwrite file \"%s\" with \"%s\"";
    // The password box's caption (the file name) and its prompt.
    std::string SPasswordFor = "Password for \"%s\"";
    std::string SEnterPassword = "Enter password: ";
    // The 1-based volume number.
    std::string SInsertBlankDisk = "Please insert a blank disk #%d";
    std::string SInsertFirstDisk = "Please insert the first disk";
    std::string SInsertLastDisk = "Please insert the last disk";
    // The 1-based volume number.
    std::string SInsertDisk = "Please insert disk #%d";
    // Required bytes, then available bytes.
    std::string SDiskFull =
        "Disk is full. Required free space: %d bytes, but available only: %d bytes. Clean the "
        "disk or find another blank disk";
    // The failure's message.
    std::string SProcessingError = "%s. File processing error, possibly disk is full";
    // The volume file's name.
    std::string SFileNotOnDisk =
        "File '%s' not found on inserted disk. Please insert last disk with required file";
};

// The texts in force for every archiver of the process; built-in English until a host changes
// them.
inline TZFPromptTexts& PromptTexts() {
    static TZFPromptTexts texts;
    return texts;
}

}  // namespace zipengine
