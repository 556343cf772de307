// The archiver's general options, owned by the archiver and handed out by Options():
//
//     archiver.Options().SetRecurse(false);
//     archiver.Options().SetStorePath(spNoPath);
//     TZFOptions saved;
//     saved.Assign(archiver.Options());   // copies all ten values
#pragma once

#include <cstdint>
#include <string>

#include "platform/component.h"
#include "zipengine/archiver/types.h"

namespace zipengine {

class TZFOptions : public platform::TPersistent {
public:
    // Read-only, hidden, system, volume-id, directory, archive, normal, compressed and
    // not-content-indexed files: everything a search can find.
    static constexpr int32_t kDefaultSearchAttr = 0x28BF;

    std::string ClassName() const override { return "TZFOptions"; }

    // Copies all ten values from another TZFOptions; any other source is refused with
    // EConvertError unless it knows how to assign itself to options.
    void Assign(const platform::TPersistent& source) override;

    // Descend into subfolders when collecting files.
    bool Recurse() const { return FRecurse; }
    void SetRecurse(bool value) { FRecurse = value; }

    // Which part of a file's path is stored in the archive.
    TZFStorePathMode StorePath() const { return FStorePath; }
    void SetStorePath(TZFStorePathMode value) { FStorePath = value; }

    // Sharing mode for opening source files.
    TZFFileShareMode ShareMode() const { return FShareMode; }
    void SetShareMode(TZFFileShareMode value) { FShareMode = value; }

    // What to do when a file to add is already in the archive.
    TZFOverwriteMode OverwriteMode() const { return FOverwriteMode; }
    void SetOverwriteMode(TZFOverwriteMode value) { FOverwriteMode = value; }

    // Kept for hosts and form descriptions; the engine itself does not read these three.
    bool CreateDirs() const { return FCreateDirs; }
    void SetCreateDirs(bool value) { FCreateDirs = value; }
    bool ReplaceReadOnly() const { return FReplaceReadOnly; }
    void SetReplaceReadOnly(bool value) { FReplaceReadOnly = value; }
    bool SetAttributes() const { return FSetAttributes; }
    void SetSetAttributes(bool value) { FSetAttributes = value; }

    // Attribute mask of the file search.
    int32_t SearchAttr() const { return FSearchAttr; }
    void SetSearchAttr(int32_t value) { FSearchAttr = value; }

    // Flush written data to disk.
    bool FlushBuffers() const { return FFlushBuffers; }
    void SetFlushBuffers(bool value) { FFlushBuffers = value; }

    // Convert stored names between the ANSI and OEM code pages.
    bool OEMFileNames() const { return FOEMFileNames; }
    void SetOEMFileNames(bool value) { FOEMFileNames = value; }

private:
    bool FRecurse = true;
    TZFStorePathMode FStorePath = spRelativePath;
    TZFFileShareMode FShareMode = smShareDenyNone;
    TZFOverwriteMode FOverwriteMode = omAlways;
    bool FCreateDirs = true;
    bool FReplaceReadOnly = true;
    bool FSetAttributes = true;
    int32_t FSearchAttr = kDefaultSearchAttr;
    bool FFlushBuffers = true;
    bool FOEMFileNames = true;
};

}  // namespace zipengine
