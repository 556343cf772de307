/*
 * Copies every option value from another TZFOptions, and passes any other kind of source to the
 * base class's Assign.
 */
#include "zipengine/archiver/options.h"

namespace zipengine {

void TZFOptions::Assign(const platform::TPersistent& source) {
    const auto* options = dynamic_cast<const TZFOptions*>(&source);
    if (options == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    // Each field is copied one by one, so an option added to the class must be added here too, or
    // copies keep its default.
    FRecurse = options->FRecurse;
    FStorePath = options->FStorePath;
    FShareMode = options->FShareMode;
    FOverwriteMode = options->FOverwriteMode;
    FCreateDirs = options->FCreateDirs;
    FReplaceReadOnly = options->FReplaceReadOnly;
    FSetAttributes = options->FSetAttributes;
    FSearchAttr = options->FSearchAttr;
    FFlushBuffers = options->FFlushBuffers;
    FOEMFileNames = options->FOEMFileNames;
}

}  // namespace zipengine
